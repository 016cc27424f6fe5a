// Quad set-up: the corners snapped, the quad's bounds on the target, and
// the texture mapping laid on it.
#include "raster/quad.h"

#include "base/float_math.h"

namespace velmora::software {

namespace {

constexpr float MaxCoordinate = 2097152.0f;  // 2^21 pixels

// Nearest integer, halves up, held within the coordinate limit; for the
// per-pixel texture steps.
int64_t RoundHeld(double v) {
  if (!(v > -CoordinateLimit)) return -static_cast<int64_t>(CoordinateLimit);
  if (v > CoordinateLimit) return static_cast<int64_t>(CoordinateLimit);
  const double below = __builtin_floor(v);
  return static_cast<int64_t>(below) + (v - below >= 0.5 ? 1 : 0);
}

// Snaps the corners to 1/256 pixel, in drawing order; false when one lies
// out of range (or is not a number).
bool SnapCorners(const float cornerX[4], const float cornerY[4], int64_t px[4], int64_t py[4]) {
  static constexpr int Ring[4] = {0, 1, 3, 2};
  for (int k = 0; k < 4; ++k) {
    const float fx = cornerX[Ring[k]];
    const float fy = cornerY[Ring[k]];
    if (!(fx >= -MaxCoordinate && fx <= MaxCoordinate && fy >= -MaxCoordinate &&
          fy <= MaxCoordinate)) {
      return false;
    }
    px[k] = RoundToInt(fx * 256.0f);
    py[k] = RoundToInt(fy * 256.0f);
  }
  return true;
}

}  // namespace

bool SetUpQuad(const Target& target, const float cornerX[4], const float cornerY[4],
               QuadSetup& quad) {
  int64_t* const px = quad.px;
  int64_t* const py = quad.py;
  if (!SnapCorners(cornerX, cornerY, px, py)) return false;
  quad.e1x = px[1] - px[0];
  quad.e1y = py[1] - py[0];
  quad.e2x = px[3] - px[0];
  quad.e2y = py[3] - py[0];
  quad.det = quad.e1x * quad.e2y - quad.e1y * quad.e2x;
  if (quad.det <= 0) return false;

  int64_t minY = py[0];
  int64_t maxY = py[0];
  int64_t minX = px[0];
  int64_t maxX = px[0];
  for (int k = 1; k < 4; ++k) {
    minY = py[k] < minY ? py[k] : minY;
    maxY = py[k] > maxY ? py[k] : maxY;
    minX = px[k] < minX ? px[k] : minX;
    maxX = px[k] > maxX ? px[k] : maxX;
  }
  // Rows and columns whose pixel centres lie in [min, max).
  quad.firstRow = ClampI64(CeilDiv(minY - HalfSubPixel, SubPixel), 0, target.height);
  quad.endRow = ClampI64(CeilDiv(maxY - HalfSubPixel, SubPixel), 0, target.height);
  quad.firstColumn = ClampI64(CeilDiv(minX - HalfSubPixel, SubPixel), 0, target.width);
  quad.endColumn = ClampI64(CeilDiv(maxX - HalfSubPixel, SubPixel), 0, target.width);
  return quad.firstRow < quad.endRow && quad.firstColumn < quad.endColumn;
}

bool StrictlyConvex(const QuadSetup& quad) {
  const int64_t* const px = quad.px;
  const int64_t* const py = quad.py;
  for (int k = 0; k < 4; ++k) {
    const int before = (k + 3) % 4;
    const int after = (k + 1) % 4;
    const int64_t turn =
        (px[k] - px[before]) * (py[after] - py[k]) - (py[k] - py[before]) * (px[after] - px[k]);
    if (turn <= 0) return false;
  }
  return true;
}

TextureMapping MapTexture(const QuadSetup& quad, const Texture& t) {
  TextureMapping m;
  m.x0 = quad.px[0];
  m.y0 = quad.py[0];
  m.e1x = quad.e1x;
  m.e1y = quad.e1y;
  m.e2x = quad.e2x;
  m.e2y = quad.e2y;
  m.det = static_cast<double>(quad.det);
  m.uScale = static_cast<double>(TexelOne) * t.width;
  m.vScale = static_cast<double>(TexelOne) * t.height;
  // Per pixel to the right: s grows by 256*e2y/det, t by -256*e1y/det.
  m.du = RoundHeld(static_cast<double>(SubPixel * m.e2y) * m.uScale / m.det);
  m.dv = RoundHeld(static_cast<double>(-SubPixel * m.e1y) * m.vScale / m.det);
  m.lowU = -HalfTexel;
  m.highU = static_cast<int64_t>(t.width) * TexelOne + HalfTexel;
  m.lowV = -HalfTexel;
  m.highV = static_cast<int64_t>(t.height) * TexelOne + HalfTexel;
  return m;
}

// Whether every covered pixel's lookups stay within the stored border, so
// that its rows need not check; for strictly convex quads, whose covered
// pixel centres lie within the corners' hull. The mapping is affine, so
// they map within the hull of the corners' images; a drawn lookup strays
// from the exact mapping by at most a unit (the row's start rounded down)
// and half a unit a pixel (the rounded step), here allowed a unit a column.
// Other quads are checked row by row.
bool LookupsStayInside(const QuadSetup& quad, const TextureMapping& mapping) {
  const int64_t* const px = quad.px;
  const int64_t* const py = quad.py;
  const double stray = 4.0 + static_cast<double>(quad.endColumn - quad.firstColumn);
  for (int k = 0; k < 4; ++k) {
    const int64_t cx = px[k] - mapping.x0;
    const int64_t cy = py[k] - mapping.y0;
    const double u =
        static_cast<double>(cx * mapping.e2y - cy * mapping.e2x) * mapping.uScale / mapping.det;
    const double v =
        static_cast<double>(mapping.e1x * cy - mapping.e1y * cx) * mapping.vScale / mapping.det;
    if (!(u - stray >= static_cast<double>(mapping.lowU) &&
          u + stray < static_cast<double>(mapping.highU) &&
          v - stray >= static_cast<double>(mapping.lowV) &&
          v + stray < static_cast<double>(mapping.highV))) {
      return false;
    }
  }
  return true;
}

}  // namespace velmora::software
