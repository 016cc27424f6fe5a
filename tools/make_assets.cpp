// make_assets <dir>: draws the eight battle images and writes them as PNG
// files into <dir>. Everything is procedural and seeded, so a second run
// reproduces the same bytes; assets/ holds the committed output.
//
// Random numbers come straight from std::mt19937 words (no library
// distributions, whose algorithms differ between standard libraries).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "imaging/png.h"

namespace velmora {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Gamma of the pixel values as stored: ordinary display (sRGB) values.
constexpr uint32_t DisplayGamma = 45455;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Mix(Rgb a, Rgb b, double t) { return a * (1.0 - t) + b * t; }

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
double Mix(double a, double b, double t) { return a + (b - a) * t; }
double SmoothStep(double edge0, double edge1, double v) {
  const double t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

struct Vec2 {
  double x = 0, y = 0;
};

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

// A channel in 0..1 to a byte, rounding to nearest.
uint32_t ToByte(double v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0)); }

uint32_t Pack(Rgb c, double alpha) {
  return ToByte(alpha) << 24 | ToByte(c.r) << 16 | ToByte(c.g) << 8 | ToByte(c.b);
}

Image Blank(int32_t width, int32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return image;
}

// Uniform double in [0, 1) from the top 53 bits of two generator words.
double Uniform(std::mt19937& rng) {
  const uint64_t hi = rng() >> 5;  // 27 bits
  const uint64_t lo = rng() >> 6;  // 26 bits
  return static_cast<double>(hi << 26 | lo) * (1.0 / 9007199254740992.0);
}

// Smooth value noise on a square lattice of random values, summed over a few
// octaves. It tears the flame into tongues and gives it its turbulence.
struct ValueNoise {
  static constexpr int Size = 64;
  std::vector<double> lattice;

  explicit ValueNoise(uint32_t seed) : lattice(Size * Size) {
    std::mt19937 rng(seed);
    for (double& v : lattice) v = Uniform(rng);
  }

  double At(int x, int y) const {
    const int wx = ((x % Size) + Size) % Size;
    const int wy = ((y % Size) + Size) % Size;
    return lattice[static_cast<size_t>(wy * Size + wx)];
  }

  double Sample(double x, double y) const {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = SmoothStep(0.0, 1.0, x - fx), ty = SmoothStep(0.0, 1.0, y - fy);
    const double top = Mix(At(ix, iy), At(ix + 1, iy), tx);
    const double bottom = Mix(At(ix, iy + 1), At(ix + 1, iy + 1), tx);
    return Mix(top, bottom, ty);
  }

  // Octaves at doubling frequency and halving weight, normalised to 0..1.
  // Each octave is turned and shifted against the last, so the lattice's
  // rows and columns do not show.
  double Fractal(double x, double y, int octaves) const {
    const double c = std::cos(0.7), s = std::sin(0.7);
    double sum = 0.0, weight = 1.0, total = 0.0;
    for (int i = 0; i < octaves; ++i) {
      sum += weight * Sample(x + 17.3 * i, y + 9.1 * i);
      total += weight;
      weight *= 0.5;
      const double tx = 2.0 * (c * x - s * y), ty = 2.0 * (s * x + c * y);
      x = tx, y = ty;
    }
    return sum / total;
  }
};

// ---------------------------------------------------------------------------
// Starfield: 1920x1080, grey only. Faint stars are tiny points (a 0.7-pixel
// aperture, so most spill a little into a neighbour); a few hundred bright
// ones are soft discs about three pixels across.

Image DrawStarfield() {
  constexpr int W = 1920, H = 1080;
  constexpr int FaintStars = 13650;
  constexpr int BrightStars = 350;
  std::vector<double> sky(static_cast<size_t>(W) * H, 0.0);
  auto add = [&](int x, int y, double v) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    sky[static_cast<size_t>(y) * W + static_cast<size_t>(x)] += v;
  };
  std::mt19937 rng(0x5741A5u);

  for (int i = 0; i < FaintStars; ++i) {
    const double cx = Uniform(rng) * W, cy = Uniform(rng) * H;
    // Mostly very dim, now and then a clearer one.
    const double flux = 0.14 + 0.55 * std::pow(Uniform(rng), 3.0);
    // Area of a small square aperture that falls into each pixel.
    constexpr double Half = 0.35;
    const int x0 = static_cast<int>(std::floor(cx - Half));
    const int y0 = static_cast<int>(std::floor(cy - Half));
    for (int y = y0; y <= y0 + 1; ++y) {
      const double oy = std::min(cy + Half, y + 1.0) - std::max(cy - Half, double(y));
      if (oy <= 0.0) continue;
      for (int x = x0; x <= x0 + 1; ++x) {
        const double ox = std::min(cx + Half, x + 1.0) - std::max(cx - Half, double(x));
        if (ox <= 0.0) continue;
        add(x, y, flux * ox * oy / (4.0 * Half * Half));
      }
    }
  }
  for (int i = 0; i < BrightStars; ++i) {
    const double cx = Uniform(rng) * W, cy = Uniform(rng) * H;
    const double peak = 0.7 + 0.3 * Uniform(rng);
    const double sigma = 0.7 + 0.2 * Uniform(rng);
    const int px = static_cast<int>(std::floor(cx)), py = static_cast<int>(std::floor(cy));
    for (int y = py - 3; y <= py + 3; ++y) {
      for (int x = px - 3; x <= px + 3; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        add(x, y, peak * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)));
      }
    }
  }

  Image image = Blank(W, H);
  for (size_t i = 0; i < sky.size(); ++i) {
    const uint32_t v = ToByte(sky[i]);
    image.pixels[i] = 0xFF000000u | v << 16 | v << 8 | v;
  }
  return image;
}

// ---------------------------------------------------------------------------
// Explosion particle: 64x64 flame cloud on black, fully opaque.

Rgb FlameColour(double heat) {
  // Black, deep red, orange, yellow: the ramp of a cooling flame.
  static const std::array<std::pair<double, Rgb>, 5> ramp = {{
      {0.00, {0.00, 0.00, 0.00}},
      {0.18, {0.45, 0.03, 0.00}},
      {0.40, {0.88, 0.18, 0.02}},
      {0.65, {1.00, 0.50, 0.06}},
      {1.00, {1.00, 0.90, 0.38}},
  }};
  heat = Clamp01(heat);
  for (size_t i = 1; i < ramp.size(); ++i) {
    if (heat <= ramp[i].first) {
      const double t = (heat - ramp[i - 1].first) / (ramp[i].first - ramp[i - 1].first);
      return Mix(ramp[i - 1].second, ramp[i].second, t);
    }
  }
  return ramp.back().second;
}

Image DrawParticle() {
  constexpr int Size = 64;
  constexpr double Middle = Size / 2.0;
  // The cloud is a heap of soft round puffs about the middle; where many
  // overlap it burns yellow, toward its rim it cools through orange to red.
  struct Puff {
    double x, y, radius, weight;
  };
  std::mt19937 rng(0xF1A3E0u);
  std::vector<Puff> puffs;
  double sumX = 0.0, sumY = 0.0, sumW = 0.0;
  for (int i = 0; i < 24; ++i) {
    const double angle = 2.0 * Pi * Uniform(rng);
    const double dist = 12.0 * std::sqrt(Uniform(rng));
    Puff puff{dist * std::cos(angle), dist * std::sin(angle), 2.5 + 3.5 * Uniform(rng),
              0.5 + 0.5 * Uniform(rng)};
    puffs.push_back(puff);
    sumX += puff.x * puff.weight;
    sumY += puff.y * puff.weight;
    sumW += puff.weight;
  }
  // Centre the heap on the image.
  for (Puff& puff : puffs) {
    puff.x += Middle - sumX / sumW;
    puff.y += Middle - sumY / sumW;
  }
  const ValueNoise noise(0xF1A3E1u);
  Image image = Blank(Size, Size);
  for (int y = 0; y < Size; ++y) {
    for (int x = 0; x < Size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // A warp of the puffs' space draws their rims out into tongues.
      const double wx = px + 18.0 * (noise.Fractal(px / 9.0 + 40.0, py / 9.0, 3) - 0.5);
      const double wy = py + 18.0 * (noise.Fractal(px / 9.0, py / 9.0 + 40.0, 3) - 0.5);
      double density = 0.0;
      for (const Puff& puff : puffs) {
        const double dx = wx - puff.x, dy = wy - puff.y;
        density += puff.weight * std::exp(-(dx * dx + dy * dy) / (2.0 * puff.radius * puff.radius));
      }
      // Fine turbulence tears the rim into ragged tongues.
      density *= 0.35 + 1.30 * noise.Fractal(px / 3.5, py / 3.5, 4);
      double heat = 1.0 - std::exp(-0.65 * density);
      // Nothing at all near the border, so the square never shows.
      const double r = Length(px - Middle, py - Middle) / Middle;
      heat *= 1.0 - SmoothStep(0.72, 0.90, r);
      image.pixels[static_cast<size_t>(y * Size + x)] = Pack(FlameColour(heat), 1.0);
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Ships: 96x96, one silhouette, coloured five ways.

// Signed distances in pixels, negative inside.
double EllipseDistance(Vec2 p, Vec2 centre, double rx, double ry) {
  // Scaled circle distance: exact on the axes, close enough elsewhere for
  // shapes this round.
  const double dx = (p.x - centre.x) / rx, dy = (p.y - centre.y) / ry;
  const double k = Length(dx, dy);
  const double grad = Length(dx / rx, dy / ry);
  return grad > 0.0 ? (k - 1.0) * k / grad : -std::min(rx, ry);
}

constexpr double ShipCentreX = 48.0;

// Mirror to the left half; the hull is symmetric.
Vec2 LeftHalf(Vec2 p) { return {ShipCentreX - std::fabs(p.x - ShipCentreX), p.y}; }

const Vec2 WindowCentre{ShipCentreX, 19.0};
constexpr double WindowRx = 5.0, WindowRy = 8.0;
const Vec2 SpiralCentre{18.5, 30.0};  // left lobe; the right one mirrors it

struct Cubic {
  Vec2 a, b, c, d;
};

// The left half of the outline, from the tip of the central lobe round to
// the middle of the lower side; the right half mirrors it.
constexpr int OutlineCurves = 6;
const Cubic Outline[OutlineCurves] = {
    {{48.0, 4.0}, {43.0, 4.0}, {39.0, 12.0}, {38.5, 24.0}},    // central lobe, round tip
    {{38.5, 24.0}, {38.2, 31.0}, {37.6, 37.5}, {36.2, 41.6}},  // down into the notch
    {{36.2, 41.6}, {35.6, 43.4}, {34.0, 43.4}, {33.4, 41.6}},  // its rounded bottom
    {{33.4, 41.6}, {32.0, 33.0}, {24.0, 14.0}, {13.0, 5.5}},   // side lobe, up to its point
    {{13.0, 5.5}, {9.5, 14.0}, {7.0, 28.0}, {8.0, 42.0}},      // side lobe, out to the shoulder
    {{8.0, 42.0}, {9.0, 70.0}, {24.0, 92.0}, {48.0, 92.0}},    // the lower side, one curve
};

Vec2 CubicPoint(const Cubic& c, double t) {
  const double u = 1.0 - t;
  const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * c.a.x + w1 * c.b.x + w2 * c.c.x + w3 * c.d.x,
          w0 * c.a.y + w1 * c.b.y + w2 * c.c.y + w3 * c.d.y};
}

// The outline as a polyline, fine enough that its corners never show.
const std::vector<Vec2>& OutlinePoints() {
  static const std::vector<Vec2> points = [] {
    constexpr int Steps = 48;
    std::vector<Vec2> out;
    for (const Cubic& c : Outline) {
      for (int i = 0; i < Steps; ++i) out.push_back(CubicPoint(c, i / double(Steps)));
    }
    out.push_back(Outline[OutlineCurves - 1].d);
    return out;
  }();
  return points;
}

// Signed distance to the hull outline in pixels, negative inside.
double HullDistance(Vec2 p) {
  const Vec2 q = LeftHalf(p);
  const std::vector<Vec2>& pts = OutlinePoints();
  double best = 1e9;
  bool inside = false;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const Vec2 a = pts[i], b = pts[i + 1];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double t = Clamp01(((q.x - a.x) * ex + (q.y - a.y) * ey) / (ex * ex + ey * ey));
    best = std::min(best, Length(q.x - a.x - t * ex, q.y - a.y - t * ey));
    // Crossings of a ray toward -x; the mirror axis closing the half lies
    // at x = 48, never to the left of q, so it is never crossed.
    if ((a.y > q.y) != (b.y > q.y)) {
      const double cx = a.x + (q.y - a.y) * ex / ey;
      if (cx < q.x) inside = !inside;
    }
  }
  return inside ? -best : best;
}

// Distance to an Archimedean spiral r = pitch * angle of a little over two
// turns, curling one way on the left lobe and mirrored on the right.
double SpiralDistance(Vec2 p) {
  const Vec2 q = LeftHalf(p);
  const double dx = q.x - SpiralCentre.x, dy = q.y - SpiralCentre.y;
  const double r = Length(dx, dy);
  double phi = std::atan2(dy, dx);
  if (phi < 0) phi += 2 * Pi;
  constexpr double Pitch = 0.62;
  constexpr double MaxAngle = 4.3 * Pi;
  double best = 1e9;
  for (int k = 0; k < 4; ++k) {
    const double theta = phi + 2 * Pi * k;
    if (theta > MaxAngle) break;
    best = std::min(best, std::fabs(r - Pitch * theta));
  }
  // The open end of the spiral: distance to its last point.
  const double endR = Pitch * MaxAngle;
  const double ex = SpiralCentre.x + endR * std::cos(MaxAngle);
  const double ey = SpiralCentre.y + endR * std::sin(MaxAngle);
  if (r > endR) best = std::min(best, Length(q.x - ex, q.y - ey));
  return best;
}

struct ShipPaint {
  Rgb hull;
};

// The hull's shape on a fine grid, with a blurred copy of it that serves as
// a height field: high in the middle of every lobe, falling off smoothly
// toward the outline, with no ridges where lobes meet.
struct ShipRelief {
  static constexpr int Size = 96;
  static constexpr int Sub = 6;  // grid points per pixel, each way
  static constexpr int Grid = Size * Sub;
  std::vector<uint8_t> inside;
  std::vector<double> height;

  ShipRelief() : inside(Grid * Grid), height(Grid * Grid) {
    for (int y = 0; y < Grid; ++y) {
      for (int x = 0; x < Grid; ++x) {
        const Vec2 p{(x + 0.5) / Sub, (y + 0.5) / Sub};
        inside[static_cast<size_t>(y * Grid + x)] = HullDistance(p) <= 0.0 ? 1 : 0;
      }
    }
    // Fine blur rounds every lobe; a broad one domes the body as a whole.
    const std::vector<double> fine = Blur(inside, 4.0 * Sub);
    const std::vector<double> broad = Blur(inside, 12.0 * Sub);
    for (size_t i = 0; i < height.size(); ++i) height[i] = fine[i] + 0.7 * broad[i];
  }

  // Separable Gaussian blur of the mask, zero outside the grid.
  static std::vector<double> Blur(const std::vector<uint8_t>& mask, double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
      total += kernel[static_cast<size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    }
    for (double& k : kernel) k /= total;
    std::vector<double> rows(Grid * Grid, 0.0), out(Grid * Grid, 0.0);
    for (int y = 0; y < Grid; ++y) {
      for (int x = 0; x < Grid; ++x) {
        double sum = 0.0;
        for (int i = std::max(-radius, -x); i <= std::min(radius, Grid - 1 - x); ++i) {
          sum +=
              kernel[static_cast<size_t>(i + radius)] * mask[static_cast<size_t>(y * Grid + x + i)];
        }
        rows[static_cast<size_t>(y * Grid + x)] = sum;
      }
    }
    for (int y = 0; y < Grid; ++y) {
      for (int x = 0; x < Grid; ++x) {
        double sum = 0.0;
        for (int i = std::max(-radius, -y); i <= std::min(radius, Grid - 1 - y); ++i) {
          sum += kernel[static_cast<size_t>(i + radius)] *
                 rows[static_cast<size_t>((y + i) * Grid + x)];
        }
        out[static_cast<size_t>(y * Grid + x)] = sum;
      }
    }
    return out;
  }

  bool Inside(int gx, int gy) const { return inside[static_cast<size_t>(gy * Grid + gx)] != 0; }

  // Height slope per pixel at a grid point, by central differences.
  Vec2 Slope(int gx, int gy) const {
    auto at = [&](int x, int y) {
      x = std::clamp(x, 0, Grid - 1);
      y = std::clamp(y, 0, Grid - 1);
      return height[static_cast<size_t>(y * Grid + x)];
    };
    return {(at(gx + 1, gy) - at(gx - 1, gy)) * Sub / 2.0,
            (at(gx, gy + 1) - at(gx, gy - 1)) * Sub / 2.0};
  }
};

Rgb ShadeShip(Vec2 p, Vec2 slope, const ShipPaint& paint) {
  // Surface normal from the relief, steepened so the rim turns well away.
  constexpr double Relief = 11.0;
  double nx = -Relief * slope.x, ny = -Relief * slope.y, nz = 1.0;
  const double nl = Length(Length(nx, ny), nz);
  nx /= nl, ny /= nl, nz /= nl;

  // Light from above left and in front.
  const double lx = -0.45, ly = -0.60, lz = 0.66;
  const double ll = Length(Length(lx, ly), lz);
  const double diffuse = std::max(0.0, (nx * lx + ny * ly + nz * lz) / ll);
  const double hxv = lx / ll, hyv = ly / ll, hzv = lz / ll + 1.0;
  const double hl = Length(Length(hxv, hyv), hzv);
  const double shine = std::pow(std::max(0.0, (nx * hxv + ny * hyv + nz * hzv) / hl), 24.0);

  Rgb base = paint.hull;
  // A slight fall-off toward the stern keeps the body from looking flat.
  base = base * (1.05 - 0.20 * Clamp01((p.y - 20.0) / 70.0));

  // Spiral ornaments: a pale inlay on each side lobe.
  const double spiral = SpiralDistance(p);
  const double inlay = 1.0 - SmoothStep(0.55, 1.15, spiral);
  base = Mix(base, Mix(base, {0.95, 0.90, 0.75}, 0.65), inlay);

  Rgb lit = base * (0.28 + 0.85 * diffuse) + Rgb{1, 1, 1} * (0.35 * shine);

  // Dark rim just inside the outline for a crisp edge.
  const double d = HullDistance(p);
  const double rim = 1.0 - SmoothStep(0.6, 1.8, -d);
  lit = lit * (1.0 - 0.45 * rim);

  // Window: a glossy blue oval with a dark frame near the central tip.
  const double w = EllipseDistance(p, WindowCentre, WindowRx, WindowRy);
  if (w < 1.2) {
    const Rgb frame{0.06, 0.07, 0.10};
    if (w > 0.0) {
      lit = Mix(lit, frame, 0.85);
    } else {
      const double gy = Clamp01((p.y - (WindowCentre.y - WindowRy)) / (2 * WindowRy));
      Rgb glass = Mix(Rgb{0.55, 0.85, 1.0}, Rgb{0.04, 0.30, 0.78}, gy);
      const double glint = 1.0 - SmoothStep(0.8, 2.2,
                                            Length((p.x - (WindowCentre.x - 1.8)) / 1.0,
                                                   (p.y - (WindowCentre.y - 3.8)) / 1.6));
      glass = Mix(glass, Rgb{1, 1, 1}, 0.85 * glint);
      lit = glass;
    }
  }
  return lit;
}

Image DrawShip(const ShipRelief& relief, const ShipPaint& paint) {
  constexpr int Size = ShipRelief::Size;
  constexpr int Sub = ShipRelief::Sub;
  Image image = Blank(Size, Size);
  std::vector<Rgb> colour(Size * Size);
  std::vector<double> alpha(Size * Size, 0.0);
  for (int y = 0; y < Size; ++y) {
    for (int x = 0; x < Size; ++x) {
      Rgb sum;
      int hits = 0;
      for (int sy = 0; sy < Sub; ++sy) {
        for (int sx = 0; sx < Sub; ++sx) {
          const int gx = x * Sub + sx, gy = y * Sub + sy;
          if (!relief.Inside(gx, gy)) continue;
          const Vec2 p{(gx + 0.5) / Sub, (gy + 0.5) / Sub};
          sum = sum + ShadeShip(p, relief.Slope(gx, gy), paint);
          ++hits;
        }
      }
      const size_t i = static_cast<size_t>(y * Size + x);
      alpha[i] = hits / double(Sub * Sub);
      if (hits > 0) colour[i] = sum * (1.0 / hits);
    }
  }
  // Transparent pixels take the colour of the nearest covered one, so
  // bilinear sampling at the outline blends toward the hull, not toward black.
  for (int y = 0; y < Size; ++y) {
    for (int x = 0; x < Size; ++x) {
      const size_t i = static_cast<size_t>(y * Size + x);
      Rgb c = colour[i];
      if (alpha[i] == 0.0) {
        c = {};
        int bestDist = 1 << 30;
        for (int oy = -2; oy <= 2; ++oy) {
          for (int ox = -2; ox <= 2; ++ox) {
            const int nx = x + ox, ny = y + oy;
            if (nx < 0 || ny < 0 || nx >= Size || ny >= Size) continue;
            const size_t j = static_cast<size_t>(ny * Size + nx);
            const int dist = ox * ox + oy * oy;
            if (alpha[j] > 0.0 && dist < bestDist) {
              bestDist = dist;
              c = colour[j];
            }
          }
        }
      }
      image.pixels[i] = Pack(c, alpha[i]);
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Shot: 32x32, white-hot core in a red glow that fades to nothing.

Image DrawShot() {
  constexpr int Size = 32;
  Image image = Blank(Size, Size);
  for (int y = 0; y < Size; ++y) {
    for (int x = 0; x < Size; ++x) {
      const double dx = x + 0.5 - Size / 2.0, dy = y + 0.5 - Size / 2.0;
      const double r = Length(dx, dy);
      // Solid core to r 4, glow out to about r 9.5, nothing past 11.
      const double glow = std::exp(-std::pow(std::max(0.0, r - 3.5) / 3.2, 2.0));
      const double alpha = glow * (1.0 - SmoothStep(8.5, 11.0, r));
      const double hot = 1.0 - SmoothStep(1.5, 4.5, r);
      Rgb c = Mix(Rgb{1.0, 0.12, 0.06}, Rgb{1.0, 0.48, 0.30}, SmoothStep(5.5, 3.0, r));
      c = Mix(c, Rgb{1.0, 1.0, 1.0}, hot);
      image.pixels[static_cast<size_t>(y * Size + x)] = Pack(c, alpha);
    }
  }
  return image;
}

bool Write(const std::string& dir, const char* name, const Image& image, bool withAlpha,
           bool srgb) {
  const std::string path = dir + "/" + name;
  PngTags tags;
  tags.gamma = DisplayGamma;
  tags.srgb = srgb;
  if (!WritePngFile(path, image, withAlpha, tags)) {
    std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets <output directory>\n");
    return 2;
  }
  const std::string dir = argv[1];
  static const std::array<ShipPaint, 5> paints = {{
      {{0.62, 0.47, 0.45}},  // 1 greyish rose-brown
      {{0.46, 0.58, 0.44}},  // 2 greyish green
      {{0.80, 0.16, 0.13}},  // 3 red
      {{0.22, 0.38, 0.82}},  // 4 blue
      {{0.58, 0.58, 0.60}},  // 5 grey
  }};
  bool ok = Write(dir, "background.png", DrawStarfield(), false, false);
  ok = Write(dir, "particle.png", DrawParticle(), true, true) && ok;
  const ShipRelief relief;
  for (size_t i = 0; i < paints.size(); ++i) {
    const std::string name = "ship" + std::to_string(i + 1) + ".png";
    ok = Write(dir, name.c_str(), DrawShip(relief, paints[i]), true, false) && ok;
  }
  ok = Write(dir, "shot.png", DrawShot(), true, false) && ok;
  return ok ? 0 : 1;
}
