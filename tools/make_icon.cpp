// make_icon <out.ico>: draws Velmora's icon, a red battle ship seen from
// above with its front up (a round hull, three lobes on its upper side, a
// blue window in the tall middle one, a spiral on each side lobe), at 16,
// 24, 32, 48, 64 and 256 pixels, and writes them as one Windows icon file. The small sizes are
// 32-bit bitmaps with a mask, the 256-pixel one a PNG. Nothing is random, so
// every run writes the same bytes; platform/win32/velmora.ico holds the
// committed output.
//
//   cmake --build <build dir> --target make_icon
//   <build dir>/tools/make_icon platform/win32/velmora.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/png.h"

namespace velmora {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Signed distance (negative inside, roughly in icon units) to an ellipse
// turned by `turn` radians about its centre.
double Ellipse(double x, double y, double cx, double cy, double rx, double ry, double turn) {
  const double c = std::cos(turn), s = std::sin(turn);
  const double dx = (x - cx) * c + (y - cy) * s;
  const double dy = -(x - cx) * s + (y - cy) * c;
  const double k = std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
  return (k - 1.0) * std::min(rx, ry);
}

// A lens (two circles' overlap) from `tip` toward `base`, `width` across:
// pointed at both ends, like the hull's side lobes.
double Lens(double x, double y, double tipX, double tipY, double baseX, double baseY,
            double width) {
  const double ax = baseX - tipX, ay = baseY - tipY;
  const double length = std::sqrt(ax * ax + ay * ay);
  // Local frame: v along the axis from the lens's middle, u across it.
  const double mx = (tipX + baseX) / 2, my = (tipY + baseY) / 2;
  const double v = ((x - mx) * ax + (y - my) * ay) / length;
  const double u = ((x - mx) * -ay + (y - my) * ax) / length;
  const double c = (length * length / 4 - width * width / 4) / width;
  const double r = c + width / 2;
  const double left = std::sqrt((u + c) * (u + c) + v * v) - r;
  const double right = std::sqrt((u - c) * (u - c) + v * v) - r;
  return std::max(left, right);
}

// Union with rounded joins, so the notches between the lobes are smooth.
double SmoothUnion(double a, double b, double k) {
  const double h = Clamp01(0.5 + 0.5 * (b - a) / k);
  return b + (a - b) * h - k * h * (1.0 - h);
}

// The hull in unit coordinates (0..1 across, y down), mirrored about x = 0.5:
// a round body, a tall middle lobe with a round tip, and two pointed side
// lobes leaning outward.
double Hull(double x, double y) {
  const double mx = 0.5 - std::fabs(x - 0.5);
  const double body = std::max(Ellipse(mx, y, 0.5, 0.54, 0.40, 0.42, 0.0), 0.48 - y);
  const double middle = Ellipse(mx, y, 0.5, 0.37, 0.105, 0.32, 0.0);
  const double side = Lens(mx, y, 0.12, 0.05, 0.22, 0.66, 0.25);
  return SmoothUnion(SmoothUnion(body, middle, 0.05), side, 0.05);
}

// Distance to a small spiral on the left side lobe (mirrored on the right).
double Spiral(double x, double y) {
  constexpr double Pi = 3.14159265358979323846;
  const double mx = 0.5 - std::fabs(x - 0.5);
  const double dx = mx - 0.19, dy = y - 0.34;
  const double r = std::sqrt(dx * dx + dy * dy);
  double phi = std::atan2(dy, dx);
  if (phi < 0) phi += 2 * Pi;
  constexpr double Pitch = 0.0068, Turns = 4.0 * Pi;
  double best = 1.0;
  for (int k = 0; k < 3; ++k) {
    const double theta = phi + 2 * Pi * k;
    if (theta <= Turns) best = std::min(best, std::fabs(r - Pitch * theta));
  }
  return best;
}

// The colour of a point inside the hull.
Rgb Shade(double x, double y) {
  const Rgb hull{0.80, 0.16, 0.13};
  // Lit from the upper left; darker toward the stern.
  const double light = 0.80 - 0.45 * (x - 0.5) - 0.35 * (y - 0.5);
  Rgb colour = Mix(Rgb{0, 0, 0}, hull, Clamp01(light));
  // A pale spiral inlay on each side lobe.
  colour = Mix(colour, Rgb{0.95, 0.88, 0.70}, 0.75 * Clamp01(1.0 - Spiral(x, y) / 0.011));
  // A dark rim just inside the outline.
  const double edge = -Hull(x, y);
  colour = Mix(Rgb{0.15, 0.03, 0.02}, colour, Clamp01(edge / 0.03));
  // The window: a blue oval with a dark frame and a glint.
  const double window = Ellipse(x, y, 0.5, 0.22, 0.055, 0.095, 0.0);
  if (window < 0.015) {
    if (window > 0.0) return Rgb{0.05, 0.06, 0.10};
    Rgb glass = Mix(Rgb{0.50, 0.80, 1.0}, Rgb{0.05, 0.20, 0.65}, Clamp01((y - 0.13) / 0.18));
    const double glint = std::hypot((x - 0.485) / 0.018, (y - 0.17) / 0.03);
    return Mix(glass, Rgb{1, 1, 1}, 0.85 * Clamp01(1.5 - glint));
  }
  return colour;
}

uint32_t Byte(double v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0)); }

// Supersampled: alpha is the covered share, colour the mean of covered samples.
Image Draw(int32_t size) {
  const int sub = size <= 64 ? 8 : 4;
  Image image;
  image.width = size;
  image.height = size;
  image.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgb sum{0, 0, 0};
      int hits = 0;
      for (int sy = 0; sy < sub; ++sy) {
        for (int sx = 0; sx < sub; ++sx) {
          const double x = (px + (sx + 0.5) / sub) / size;
          const double y = (py + (sy + 0.5) / sub) / size;
          if (Hull(x, y) > 0.0) continue;
          const Rgb c = Shade(x, y);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
          ++hits;
        }
      }
      if (hits == 0) continue;
      const double n = hits;
      image.pixels[static_cast<size_t>(py * size + px)] = Byte(n / (sub * sub)) << 24 |
                                                          Byte(sum.r / n) << 16 |
                                                          Byte(sum.g / n) << 8 | Byte(sum.b / n);
    }
  }
  return image;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

// A 32-bit icon bitmap: header, BGRA rows bottom-up, then the AND mask.
std::vector<uint8_t> IconBitmap(const Image& image) {
  const uint32_t size = static_cast<uint32_t>(image.width);
  const uint32_t maskStride = ((size + 31) / 32) * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, size);
  Put32(out, size * 2);  // colour and mask rows together
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, size * size * 4 + maskStride * size);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (uint32_t row = size; row-- > 0;) {
    for (uint32_t x = 0; x < size; ++x) Put32(out, image.pixels[row * size + x]);
  }
  for (uint32_t row = size; row-- > 0;) {
    std::vector<uint8_t> mask(maskStride, 0);
    for (uint32_t x = 0; x < size; ++x) {
      if ((image.pixels[row * size + x] >> 24) == 0)
        mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon <out.ico>\n");
    return 2;
  }
  const int32_t sizes[] = {16, 24, 32, 48, 64, 256};
  std::vector<std::vector<uint8_t>> entries;
  for (int32_t size : sizes) {
    const Image image = Draw(size);
    std::vector<uint8_t> data;
    if (size < 256) {
      data = IconBitmap(image);
    } else if (!EncodePng(image, true, data)) {
      std::fprintf(stderr, "make_icon: cannot encode the %d-pixel image\n", size);
      return 1;
    }
    entries.push_back(data);
  }
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);  // icon
  Put16(file, static_cast<uint32_t>(entries.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t size = static_cast<uint32_t>(sizes[i]);
    file.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
    file.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, static_cast<uint32_t>(entries[i].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(entries[i].size());
  }
  for (const std::vector<uint8_t>& entry : entries)
    file.insert(file.end(), entry.begin(), entry.end());
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size()) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    if (out != nullptr) std::fclose(out);
    return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
