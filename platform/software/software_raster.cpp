// Textured quads: the quad set up in fixed point (snapped corners, edges,
// texture mapping), the spans chosen for its blend and the processor, and
// its rows stepped down, each drawn as one span.
#include "platform/software/software_raster.h"

#include "base/float_math.h"
#include "base/quad_draw.h"
#include "platform/software/software_spans.h"

#if VELMORA_HAVE_AVX2
#include <immintrin.h>
#elif VELMORA_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace velmora::software {

namespace {

constexpr int64_t SubPixel = 256;            // corner coordinates in 1/256 pixel
constexpr int64_t HalfSubPixel = 128;        // a pixel centre's offset
constexpr float MaxCoordinate = 2097152.0f;  // 2^21 pixels

int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  const int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
  const int64_t q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

double FloorD(double v) { return __builtin_floor(v); }

// Texture coordinates and steps are held within +-2^30 (1/65536 texel);
// only quads far too thin to show anything ever reach that.
constexpr double CoordinateLimit = 1073741824.0;

#if !VELMORA_HAVE_SSE2
// floor(v), held within the coordinate limit (v is never NaN here).
int64_t FloorHeld(double v) {
  const double held =
      v < -CoordinateLimit ? -CoordinateLimit : (v > CoordinateLimit ? CoordinateLimit : v);
  const int32_t truncated = static_cast<int32_t>(held);
  return truncated - (static_cast<double>(truncated) > held ? 1 : 0);
}
#endif

// Nearest integer, halves up, held within the coordinate limit; for the
// per-pixel texture steps.
int64_t RoundHeld(double v) {
  if (!(v > -CoordinateLimit)) return -static_cast<int64_t>(CoordinateLimit);
  if (v > CoordinateLimit) return static_cast<int64_t>(CoordinateLimit);
  const double below = FloorD(v);
  return static_cast<int64_t>(below) + (v - below >= 0.5 ? 1 : 0);
}

// --- quad set-up ------------------------------------------------------------

// A quad in the raster's terms.
struct QuadSetup {
  // Corners in 1/256 pixel, in drawing order round the quad: top-left,
  // top-right, bottom-right, bottom-left (clockwise on screen).
  int64_t px[4];
  int64_t py[4];
  // The top and left sides from the top-left corner, which the texture
  // mapping follows, and their cross product (positive).
  int64_t e1x, e1y, e2x, e2y;
  int64_t det;
  // Rows and columns whose pixel centres lie within the corners' bounding
  // box, inside the target.
  int64_t firstRow, endRow, firstColumn, endColumn;
};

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

// The quad on the target; false when it has no area there, is turned
// inside out, or lies out of range.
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

// One edge's bound on the pixels of a row: ceil(n / d), stepped row by row
// without division (n grows by `step` per row, d > 0).
struct EdgeBound {
  int64_t bound;      // ceil(n / d)
  int64_t remainder;  // bound * d - n, in [0, d)
  int64_t d;
  int64_t stepWhole;  // floor(step / d)
  int64_t stepRest;   // step - stepWhole * d, in [0, d)

  void Start(int64_t n, int64_t divisor, int64_t step) {
    d = divisor;
    bound = CeilDiv(n, d);
    remainder = bound * d - n;
    stepWhole = FloorDiv(step, d);
    stepRest = step - stepWhole * d;
  }
  // An edge that stays at `at` and so never narrows a row.
  void Idle(int64_t at) {
    bound = at;
    remainder = 0;
    d = 1;
    stepWhole = 0;
    stepRest = 0;
  }
  void Next() {  // without a branch: the carry comes irregularly
    remainder -= stepRest;
    const int64_t carry = remainder >> 63;  // -1 when it went below zero
    remainder += d & carry;
    bound += stepWhole - carry;
  }
};

// The bounds a quad's edges put on its rows. Edges going down bound a row
// on the right (a centre on them is outside), edges going up bound it on
// the left (a centre on them is inside). Horizontal edges are the row
// range's own ends: top in, bottom out.

// Starts edge k (from corner k to the next) at `row`: 1 when it bounds
// rows on the right, -1 on the left, 0 when it is level.
int StartEdge(const QuadSetup& quad, int k, int64_t row, EdgeBound& edge) {
  const int64_t x0 = quad.px[k];
  const int64_t y0 = quad.py[k];
  const int64_t dx = quad.px[(k + 1) % 4] - x0;
  const int64_t dy = quad.py[(k + 1) % 4] - y0;
  const int64_t rowY = row * SubPixel + HalfSubPixel;
  if (dy < 0) {
    // Inside when a*(cx - x0) + dx*(cy - y0) >= 0 with a = -dy:
    // column i >= ceil((-dx*(cy - y0) - a*(128 - x0)) / (256 a)).
    const int64_t a = -dy;
    edge.Start(-dx * (rowY - y0) - a * (HalfSubPixel - x0), SubPixel * a, -dx * SubPixel);
    return -1;
  }
  if (dy > 0) {
    // Inside when dx*(cy - y0) - dy*(cx - x0) > 0:
    // column i < ceil((dx*(cy - y0) - dy*(128 - x0)) / (256 dy)).
    edge.Start(dx * (rowY - y0) - dy * (HalfSubPixel - x0), SubPixel * dy, dx * SubPixel);
    return 1;
  }
  return 0;
}

// Every edge of a quad stepped on every row, for quads that are not
// convex. A quad has at most three edges of either kind; idle edges fill
// the rest so that the row loop runs a fixed count and keeps them in
// registers.
struct QuadEdges {
  static constexpr int Slots = 3;
  EdgeBound left[Slots];
  EdgeBound right[Slots];

  explicit QuadEdges(const QuadSetup& quad) {
    int leftCount = 0;
    int rightCount = 0;
    for (int k = 0; k < 4; ++k) {
      EdgeBound edge;
      const int side = StartEdge(quad, k, quad.firstRow, edge);
      if (side < 0) left[leftCount++] = edge;
      if (side > 0) right[rightCount++] = edge;
    }
    for (; leftCount < Slots; ++leftCount) left[leftCount].Idle(quad.firstColumn);
    for (; rightCount < Slots; ++rightCount) right[rightCount].Idle(quad.endColumn);
  }

  // The columns [from, to) of the current row within [firstColumn,
  // endColumn); then on to the next row.
  void Row(int64_t firstColumn, int64_t endColumn, int64_t& from, int64_t& to) {
    from = firstColumn;
    to = endColumn;
    for (int k = 0; k < Slots; ++k) {
      if (left[k].bound > from) from = left[k].bound;
      left[k].Next();
    }
    for (int k = 0; k < Slots; ++k) {
      if (right[k].bound < to) to = right[k].bound;
      right[k].Next();
    }
  }
};

// Whether the quad is strictly convex: it turns the same way, clockwise on
// screen, at every corner.
bool StrictlyConvex(const QuadSetup& quad) {
  const int64_t* const px = quad.px;
  const int64_t* const py = quad.py;
  for (int k = 0; k < 4; ++k) {
    const int before = (k + 3) % 4;
    const int after = (k + 1) % 4;
    const int64_t turn = (px[k] - px[before]) * (py[after] - py[k]) -
                         (py[k] - py[before]) * (px[after] - px[k]);
    if (turn <= 0) return false;
  }
  return true;
}

// The rows of a strictly convex quad, one edge a side at a time. Each side
// is a chain of edges that follow each other down the rows, and on any row
// the edge beside it on its side bounds the row at least as tightly as the
// others' lines, so stepping that one edge gives what stepping all would.
struct ConvexWalk {
  // An edge and the rows [begin, end) whose centres lie within its height.
  struct Run {
    int64_t begin;
    int64_t end;
    int edge;
  };
  Run left[4];
  Run right[4];
  int leftCount = 0;
  int rightCount = 0;

  explicit ConvexWalk(const QuadSetup& quad) {
    // The first row whose centre lies at or below y.
    const auto rowAt = [](int64_t y) { return CeilDiv(y - HalfSubPixel, SubPixel); };
    for (int k = 0; k < 4; ++k) {
      const int64_t top = quad.py[k];
      const int64_t bottom = quad.py[(k + 1) % 4];
      if (bottom < top) left[leftCount++] = Run{rowAt(bottom), rowAt(top), k};
      if (bottom > top) right[rightCount++] = Run{rowAt(top), rowAt(bottom), k};
    }
  }

  // The run holding `row`; nullptr when none does (never so in a convex
  // quad, whose runs tile its rows).
  static const Run* Holding(const Run* runs, int count, int64_t row) {
    for (int k = 0; k < count; ++k) {
      if (runs[k].begin <= row && row < runs[k].end) return &runs[k];
    }
    return nullptr;
  }

  // Calls row(r, from, to) for each row r of the quad with its columns
  // [from, to) within [firstColumn, endColumn).
  template <typename RowFunction>
  void EachRow(const QuadSetup& quad, RowFunction&& row) const {
    EdgeBound leftEdge;
    EdgeBound rightEdge;
    int64_t leftEnd = quad.firstRow;
    int64_t rightEnd = quad.firstRow;
    const int64_t firstColumn = quad.firstColumn;
    const int64_t endColumn = quad.endColumn;
    for (int64_t r = quad.firstRow; r < quad.endRow;) {
      if (r >= leftEnd) {
        const Run* run = Holding(left, leftCount, r);
        if (run == nullptr) return;
        StartEdge(quad, run->edge, r, leftEdge);
        leftEnd = run->end;
      }
      if (r >= rightEnd) {
        const Run* run = Holding(right, rightCount, r);
        if (run == nullptr) return;
        StartEdge(quad, run->edge, r, rightEdge);
        rightEnd = run->end;
      }
      int64_t stop = leftEnd < rightEnd ? leftEnd : rightEnd;
      stop = stop < quad.endRow ? stop : quad.endRow;
      for (; r < stop; ++r) {
        const int64_t from = leftEdge.bound > firstColumn ? leftEdge.bound : firstColumn;
        const int64_t to = rightEdge.bound < endColumn ? rightEdge.bound : endColumn;
        leftEdge.Next();
        rightEdge.Next();
        row(r, from, to);
      }
    }
  }
};

// The texture mapping of a quad: the image laid edge to edge on it, from
// the top-left corner along the top and left sides.
struct TextureMapping {
  int64_t x0, y0;              // the top-left corner
  int64_t e1x, e1y, e2x, e2y;  // the top and left sides
  double det;
  double uScale;  // the image's size in 1/65536 texel
  double vScale;
  int64_t du;  // the steps per pixel to the right, rounded to nearest
  int64_t dv;
  // Lookups in [low, high) stay within the stored border.
  int64_t lowU, highU, lowV, highV;

  // Texture coordinates at the centre of pixel (column, row), rounded down.
  void At(int64_t column, int64_t row, int64_t& u, int64_t& v) const {
    const int64_t cx = column * SubPixel + HalfSubPixel - x0;
    const int64_t cy = row * SubPixel + HalfSubPixel - y0;
    const int64_t sNumber = cx * e2y - cy * e2x;
    const int64_t tNumber = e1x * cy - e1y * cx;
#if VELMORA_HAVE_SSE2
    // Both coordinates side by side: one multiplication, one division and
    // one floor for the two, each lane rounding as its scalar form would.
    const __m128d scaled =
        _mm_div_pd(_mm_mul_pd(_mm_set_pd(static_cast<double>(tNumber), static_cast<double>(sNumber)),
                              _mm_set_pd(vScale, uScale)),
                   _mm_set1_pd(det));
    const __m128d held = _mm_min_pd(_mm_max_pd(scaled, _mm_set1_pd(-CoordinateLimit)),
                                    _mm_set1_pd(CoordinateLimit));
    const __m128i truncated = _mm_cvttpd_epi32(held);
    // Less one where truncating went up (the all-ones of the comparison).
    const __m128i above =
        _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), held));
    const __m128i floored = _mm_add_epi32(truncated, _mm_shuffle_epi32(above, 0x08));
    u = _mm_cvtsi128_si32(floored);
    v = _mm_cvtsi128_si32(_mm_srli_si128(floored, 4));
#else
    u = FloorHeld(static_cast<double>(sNumber) * uScale / det);
    v = FloorHeld(static_cast<double>(tNumber) * vScale / det);
#endif
  }
};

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

// --- span choice ------------------------------------------------------------

// Which blend the shading's factor pair asks for.
BlendMode BlendOf(const Shading& shading) {
  if (shading.sourceFactor == BlendSrcAlpha && shading.destinationFactor == BlendInvSrcAlpha) {
    return BlendMode::Mix;
  }
  if (shading.sourceFactor == BlendSrcAlpha && shading.destinationFactor == BlendDestAlpha) {
    return BlendMode::Add;
  }
  return BlendMode::General;
}

// The content region that matters under the blend at this opacity (1 to
// 255): none for the general blends, which may change any pixel.
const ContentBounds* ContentFor(BlendMode mode, const Texture& t, uint32_t opacity8) {
  if (mode == BlendMode::Mix) return t.mixing;
  if (mode != BlendMode::Add || t.adding == nullptr) return nullptr;
  int level = AddingLevels - 1;
  while (AddingThresholds[level] * opacity8 > 127u) --level;  // level 0's threshold is 0
  return &t.adding[level];
}

SpanLevel RequestedSpans = SpanLevel::Widest;

// The widest level the build and the processor have; Sse2 stands for the
// portable 128-bit spans where there is no SSE2 (DrawnSpans).
SpanLevel AvailableSpans() {
#if VELMORA_HAVE_AVX2
  static const bool HasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (HasAvx2) return SpanLevel::Widest;
#endif
  return VELMORA_HAVE_SSE2 || VELMORA_HAVE_SIMD128 ? SpanLevel::Sse2 : SpanLevel::Scalar;
}

// The level the quads are drawn at: the one asked for, or the next
// narrower one the build and the processor have.
SpanLevel DrawnSpans() {
  if (RequestedSpans == SpanLevel::Simd128) {
    return VELMORA_HAVE_SIMD128 ? SpanLevel::Simd128 : SpanLevel::Scalar;
  }
  const SpanLevel available = AvailableSpans();
  const SpanLevel level = RequestedSpans < available ? RequestedSpans : available;
  return level != SpanLevel::Scalar && !VELMORA_HAVE_SSE2 ? SpanLevel::Simd128 : level;
}

struct SpanPair {
  SpanFunction fast;     // lookups known to stay within the stored border
  SpanFunction clamped;  // lookups that may leave it
  RowsFunction rows;     // where the level has them, these take the place of `fast`
};

// The spans for one quad: the widest level both asked for and at hand, for
// the blends the vector spans draw; the scalar ones for the rest.
SpanPair ChooseSpans(BlendMode mode, bool bilinear, bool opaque) {
  SpanPair spans{ScalarSpanFor(bilinear, mode, false), ScalarSpanFor(bilinear, mode, true),
                 nullptr};
  if (mode == BlendMode::General) return spans;
  const SpanLevel level = DrawnSpans();
#if VELMORA_HAVE_SIMD128
  if (level == SpanLevel::Simd128) {
    spans.fast = Simd128SpanFor(bilinear, mode, opaque);
    return spans;
  }
#endif
#if VELMORA_HAVE_AVX2
  if (level == SpanLevel::Wide || level == SpanLevel::Widest) {
    spans.rows = Avx2RowsFor(bilinear, mode, opaque, level == SpanLevel::Widest);
    return spans;
  }
#endif
#if VELMORA_HAVE_SSE2
  if (level != SpanLevel::Scalar) spans.fast = Sse2SpanFor(bilinear, mode, opaque);
#endif
  (void)level;
  (void)opaque;
  return spans;
}

// --- row stepping -----------------------------------------------------------

// The columns of each row whose lookups may fall in a texture's content
// region (see ContentBounds). In each direction the form a * u + b * v of
// the exact mapping is linear in a pixel's column and row, so its bounds
// give an interval of columns on every row: start + slope * row. The
// bounds are first widened by the most a drawn lookup can stray from the
// exact mapping, per coordinate one unit for rounding the row's start down
// and half a unit per pixel for the rounded step, then the column intervals
// by far more than the double arithmetic can err. A column left out thus
// never has a lookup in the region, and its pixel stays as it is.
struct RowCut {
  static constexpr double Unbounded = 1e300;
  double lowStart[ContentDirectionCount];
  double highStart[ContentDirectionCount];
  double slope[ContentDirectionCount];
#if VELMORA_HAVE_SSE2
  __m128d steps[ContentDirectionCount];  // (slope, -slope)
#endif
  // Directions (nearly) level along the rows: the form hardly changes along
  // a row, so it either lets the whole row through or none of it.
  int flatCount = 0;
  double flatStart[ContentDirectionCount];
  double flatSlope[ContentDirectionCount];
  double flatLow[ContentDirectionCount];
  double flatHigh[ContentDirectionCount];

  void Start(const ContentBounds& content, const QuadSetup& quad, const TextureMapping& mapping) {
    const int64_t x0 = mapping.x0;
    const int64_t y0 = mapping.y0;
    const int64_t e1x = mapping.e1x;
    const int64_t e1y = mapping.e1y;
    const int64_t e2x = mapping.e2x;
    const int64_t e2y = mapping.e2y;
    const double uScale = mapping.uScale;
    const double vScale = mapping.vScale;
    const double det = mapping.det;
    const int64_t firstColumn = quad.firstColumn;
    const int64_t endColumn = quad.endColumn;
    const int64_t endRow = quad.endRow;
    const double stray = 2.0 + 0.51 * static_cast<double>(endColumn - firstColumn);
    const double columnReach = static_cast<double>(endColumn) + 1.0;
    const double rowReach = static_cast<double>(endRow) + 1.0;
    for (int f = 0; f < ContentDirectionCount; ++f) {
      const double a = ContentDirections[f][0];
      const double b = ContentDirections[f][1];
      // The form per 1/256 pixel along x and y from the top-left corner.
      const double perX =
          (a * uScale * static_cast<double>(e2y) - b * vScale * static_cast<double>(e1y)) / det;
      const double perY =
          (b * vScale * static_cast<double>(e1x) - a * uScale * static_cast<double>(e2x)) / det;
      // form(column, row) = along * column + down * row + offset.
      const double along = perX * static_cast<double>(SubPixel);
      const double down = perY * static_cast<double>(SubPixel);
      const double offsetX = perX * static_cast<double>(HalfSubPixel - x0);
      const double offsetY = perY * static_cast<double>(HalfSubPixel - y0);
      const double offset = offsetX + offsetY;
      const double margin = (__builtin_fabs(a) + __builtin_fabs(b)) * stray;
      const double low = static_cast<double>(content.low[f]) - margin;
      const double high = static_cast<double>(content.high[f]) + margin;
      // Every term the bounds are made of is at most this large.
      const double size = __builtin_fabs(low) + __builtin_fabs(high) + __builtin_fabs(offsetX) +
                          __builtin_fabs(offsetY) + __builtin_fabs(down) * rowReach;
      if (__builtin_fabs(along) < 1e-3) {
        const double slack = 1e-9 * size + __builtin_fabs(along) * columnReach + 1.0;
        flatStart[flatCount] = offset;
        flatSlope[flatCount] = down;
        flatLow[flatCount] = low - slack;
        flatHigh[flatCount] = high + slack;
        ++flatCount;
        lowStart[f] = -Unbounded;
        highStart[f] = Unbounded;
        slope[f] = 0.0;
        continue;
      }
      const double slack = 1e-9 * size / __builtin_fabs(along) + 1e-6;
      const double fromLow = (low - offset) / along;
      const double fromHigh = (high - offset) / along;
      lowStart[f] = (along > 0 ? fromLow : fromHigh) - slack;
      highStart[f] = (along > 0 ? fromHigh : fromLow) + slack;
      slope[f] = -down / along;
    }
#if VELMORA_HAVE_SSE2
    for (int f = 0; f < ContentDirectionCount; ++f) steps[f] = _mm_set_pd(-slope[f], slope[f]);
#endif
  }

  // The bounds the sloped directions put on the columns of `count` rows
  // from `firstRow` on (their largest low and smallest high), worked out
  // ahead for a batch of rows (row by row, each would wait on a chain of
  // eight).
  // `wide`: the processor has the wide spans.
  void Bounds(int64_t firstRow, int32_t count, double* from, double* to, bool wide) const {
    int32_t k = 0;
#if VELMORA_HAVE_AVX2
    if (wide) {
      BoundsAvx(firstRow, count, from, to);
      return;
    }
#else
    (void)wide;
#endif
#if VELMORA_HAVE_SSE2
    // Each direction's low bound and negated high bound side by side, so
    // that one largest takes both; worked out at the first row, then
    // stepped on by the slope a row. The steps err by a few units in the
    // last place over a batch, far within the slack Columns allows.
    const double top = static_cast<double>(firstRow);
    __m128d lines[ContentDirectionCount];
    for (int f = 0; f < ContentDirectionCount; ++f) {
      lines[f] = _mm_set_pd(-(highStart[f] + slope[f] * top), lowStart[f] + slope[f] * top);
    }
    const __m128d negate = _mm_set_pd(-0.0, 0.0);
    for (; k < count; ++k) {
      __m128d both = lines[0];
      for (int f = 1; f < ContentDirectionCount; ++f) both = _mm_max_pd(both, lines[f]);
      _mm_storel_pd(from + k, both);
      _mm_storeh_pd(to + k, _mm_xor_pd(both, negate));
      for (int f = 0; f < ContentDirectionCount; ++f) lines[f] = _mm_add_pd(lines[f], steps[f]);
    }
#endif
    for (; k < count; ++k) {
      const double y = static_cast<double>(firstRow + k);
      double low = -Unbounded;
      double high = Unbounded;
      for (int f = 0; f < ContentDirectionCount; ++f) {
        const double a = lowStart[f] + slope[f] * y;
        const double b = highStart[f] + slope[f] * y;
        low = a > low ? a : low;
        high = b < high ? b : high;
      }
      from[k] = low;
      to[k] = high;
    }
  }

#if VELMORA_HAVE_AVX2
  // The same with two directions to a register.
  __attribute__((target("avx"))) void BoundsAvx(int64_t firstRow, int32_t count, double* from,
                                                double* to) const {
    const double top = static_cast<double>(firstRow);
    constexpr int Pairs = ContentDirectionCount / 2;
    __m256d lines[Pairs];
    __m256d pairSteps[Pairs];
    for (int p = 0; p < Pairs; ++p) {
      const int f = 2 * p;
      const int g = f + 1;
      lines[p] = _mm256_set_pd(-(highStart[g] + slope[g] * top), lowStart[g] + slope[g] * top,
                               -(highStart[f] + slope[f] * top), lowStart[f] + slope[f] * top);
      pairSteps[p] = _mm256_set_pd(-slope[g], slope[g], -slope[f], slope[f]);
    }
    const __m128d negate = _mm_set_pd(-0.0, 0.0);
    for (int32_t k = 0; k < count; ++k) {
      const __m256d wide = _mm256_max_pd(_mm256_max_pd(lines[0], lines[1]),
                                         _mm256_max_pd(lines[2], lines[3]));
      const __m128d both =
          _mm_max_pd(_mm256_castpd256_pd128(wide), _mm256_extractf128_pd(wide, 1));
      _mm_storel_pd(from + k, both);
      _mm_storeh_pd(to + k, _mm_xor_pd(both, negate));
      for (int p = 0; p < Pairs; ++p) lines[p] = _mm256_add_pd(lines[p], pairSteps[p]);
    }
  }
#endif

  // The run [first, end) of columns within [left, right) that may change,
  // from the row's Bounds; first >= end when none can.
  void Columns(int64_t row, double from, double to, int64_t left, int64_t right, int64_t& first,
               int64_t& end) const {
    const double y = static_cast<double>(row);
    const double edgeLow = static_cast<double>(left);
    const double edgeHigh = static_cast<double>(right - 1);
    double lo = from > edgeLow ? from : edgeLow;
    double hi = to < edgeHigh ? to : edgeHigh;
    for (int f = 0; f < flatCount; ++f) {
      const double form = flatStart[f] + flatSlope[f] * y;
      if (form < flatLow[f] || form > flatHigh[f]) hi = lo - 1.0;
    }
    if (lo > hi) {
      first = end = left;
      return;
    }
    // Both lie in [left, right - 1], and columns are never negative.
    const int64_t loWhole = static_cast<int64_t>(lo);
    first = loWhole + (static_cast<double>(loWhole) < lo ? 1 : 0);
    end = static_cast<int64_t>(hi) + 1;
  }
};

// Whether the rows are cut to the columns that can reach the content. Steps
// near the coordinate limit would void the error bounds the cut relies on;
// such quads are far too thin to show anything anyway. The scalar level
// draws every covered pixel, as the reference.
bool CutsRows(const ContentBounds* content, const Texture& t, const TextureMapping& mapping) {
  constexpr int64_t StepLimit = int64_t{1} << 28;
  return content != nullptr && !content->whole && RequestedSpans != SpanLevel::Scalar &&
         mapping.du > -StepLimit && mapping.du < StepLimit && mapping.dv > -StepLimit &&
         mapping.dv < StepLimit && t.width < 8192 && t.height < 8192;
}

// A batch of a quad's rows, each step worked out for all of them before the
// next: their columns from the edges, the content bounds, the columns that
// may change and the mapping at each row's first column, then their spans.
constexpr int32_t BatchRows = 32;
struct RowBatch {
  int64_t firstRow;
  int32_t count;
  // Columns [left, right) from the edges; rows past `count` up to the next
  // multiple of four are kept empty for the wide start.
  int32_t left[BatchRows];
  int32_t right[BatchRows];
  double from[BatchRows];  // the content bounds, when cut
  double to[BatchRows];
  int32_t keepFirst[BatchRows];  // the columns that may change, when cut
  int32_t keepEnd[BatchRows];
  int32_t u[BatchRows];  // the mapping at the row's left column
  int32_t v[BatchRows];
};

// Starts the batch's rows that have columns: the columns that may change
// (with `cut`) and the mapping at the row's left column.
void StartRows(const TextureMapping& mapping, const RowCut* cut, bool interior, RowBatch& b) {
  for (int32_t k = 0; k < b.count; ++k) {
    const int64_t left = b.left[k];
    const int64_t right = b.right[k];
    if (left >= right) continue;
    const int64_t row = b.firstRow + k;
    if (cut != nullptr) {
      int64_t first;
      int64_t end;
      cut->Columns(row, b.from[k], b.to[k], left, right, first, end);
      b.keepFirst[k] = static_cast<int32_t>(first);
      b.keepEnd[k] = static_cast<int32_t>(end);
      if (first >= end && interior) continue;  // the row is left out
    }
    int64_t u;
    int64_t v;
    mapping.At(left, row, u, v);
    b.u[k] = static_cast<int32_t>(u);
    b.v[k] = static_cast<int32_t>(v);
  }
}

#if VELMORA_HAVE_AVX2
// Whether StartRowsWide may start the quad's rows: doubles hold the
// mapping's numerators exactly (every product and sum below 2^52), and no
// direction of the cut runs level with the rows.
bool StartsWide(const QuadSetup& quad, const TextureMapping& m, const RowCut* cut) {
  if (cut != nullptr && cut->flatCount != 0) return false;
  const auto reach = [](int64_t a, int64_t b) {
    const double x = __builtin_fabs(static_cast<double>(a));
    const double y = __builtin_fabs(static_cast<double>(b));
    return x > y ? x : y;
  };
  const double cx = reach(quad.firstColumn * SubPixel + HalfSubPixel - m.x0,
                          quad.endColumn * SubPixel + HalfSubPixel - m.x0);
  const double cy = reach(quad.firstRow * SubPixel + HalfSubPixel - m.y0,
                          quad.endRow * SubPixel + HalfSubPixel - m.y0);
  const auto size = [](int64_t e) { return __builtin_fabs(static_cast<double>(e)); };
  constexpr double Exact = 4503599627370496.0;  // 2^52
  return cx * size(m.e2y) + cy * size(m.e2x) < Exact && cx * size(m.e1y) + cy * size(m.e1x) < Exact;
}

// StartRows four rows at a time, with the same bits: the numerators are
// exact in doubles (StartsWide), the products and quotients round as the
// scalar ones do, and floors and ceilings are exact.
__attribute__((target("avx2"))) void StartRowsWide(const TextureMapping& m, const RowCut* cut,
                                                   RowBatch& b) {
  const __m256d e1x = _mm256_set1_pd(static_cast<double>(m.e1x));
  const __m256d e1y = _mm256_set1_pd(static_cast<double>(m.e1y));
  const __m256d e2x = _mm256_set1_pd(static_cast<double>(m.e2x));
  const __m256d e2y = _mm256_set1_pd(static_cast<double>(m.e2y));
  const __m256d uScale = _mm256_set1_pd(m.uScale);
  const __m256d vScale = _mm256_set1_pd(m.vScale);
  const __m256d det = _mm256_set1_pd(m.det);
  const __m256d low = _mm256_set1_pd(-CoordinateLimit);
  const __m256d high = _mm256_set1_pd(CoordinateLimit);
  const __m256d subPixel = _mm256_set1_pd(static_cast<double>(SubPixel));
  const __m256d fromX = _mm256_set1_pd(static_cast<double>(HalfSubPixel - m.x0));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d rowStep = _mm256_set1_pd(4.0 * static_cast<double>(SubPixel));
  const double top = static_cast<double>(b.firstRow * SubPixel + HalfSubPixel - m.y0);
  const double step = static_cast<double>(SubPixel);
  __m256d cy = _mm256_setr_pd(top, top + step, top + 2.0 * step, top + 3.0 * step);
  for (int32_t k = 0; k < b.count; k += 4, cy = _mm256_add_pd(cy, rowStep)) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.left + k));
    const __m256d leftD = _mm256_cvtepi32_pd(left);
    const __m256d cx = _mm256_add_pd(_mm256_mul_pd(leftD, subPixel), fromX);
    const __m256d sNumber = _mm256_sub_pd(_mm256_mul_pd(cx, e2y), _mm256_mul_pd(cy, e2x));
    const __m256d tNumber = _mm256_sub_pd(_mm256_mul_pd(e1x, cy), _mm256_mul_pd(e1y, cx));
    const __m256d uHeld = _mm256_min_pd(
        _mm256_max_pd(_mm256_div_pd(_mm256_mul_pd(sNumber, uScale), det), low), high);
    const __m256d vHeld = _mm256_min_pd(
        _mm256_max_pd(_mm256_div_pd(_mm256_mul_pd(tNumber, vScale), det), low), high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.u + k),
                     _mm256_cvttpd_epi32(_mm256_floor_pd(uHeld)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.v + k),
                     _mm256_cvttpd_epi32(_mm256_floor_pd(vHeld)));
    if (cut == nullptr) continue;
    // As Columns: the bounds within [left, right - 1], rounded inward;
    // none (first = end = left) where they cross.
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.right + k));
    const __m256d lo = _mm256_max_pd(_mm256_loadu_pd(b.from + k), leftD);
    const __m256d hi =
        _mm256_min_pd(_mm256_loadu_pd(b.to + k), _mm256_sub_pd(_mm256_cvtepi32_pd(right), one));
    const __m256d crossed = _mm256_cmp_pd(lo, hi, _CMP_GT_OQ);
    const __m128i none = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(crossed)),
                       _mm_castpd_ps(_mm256_extractf128_pd(crossed, 1)), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i first = _mm256_cvttpd_epi32(_mm256_ceil_pd(lo));
    const __m128i end = _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_floor_pd(hi)), _mm_set1_epi32(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.keepFirst + k), _mm_blendv_epi8(first, left, none));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.keepEnd + k), _mm_blendv_epi8(end, left, none));
  }
}
#endif

// Gathers the columns a quad writes in each band of rows and tells them to
// a WrittenBands, one band at a time.
struct BandGather {
  const WrittenBands* sink;
  int32_t band = -1;
  int64_t first = 0;
  int64_t end = 0;

  void Add(int64_t row, int64_t from, int64_t to) {
    const int32_t b = static_cast<int32_t>(row >> BandShift);
    if (b != band) {
      Flush();
      band = b;
      first = from;
      end = to;
      return;
    }
    first = from < first ? from : first;
    end = to > end ? to : end;
  }
  void Flush() const {
    if (band >= 0) sink->note(sink->context, band, static_cast<int32_t>(first),
                              static_cast<int32_t>(end));
  }
};

int64_t ShadedPixels = 0;

// Steps down the quad's rows and draws each row's run of pixels, leaving
// out, where the content allows, the columns that cannot change.
template <bool Convex, bool AllInside>
void DrawRows(const Target& target, const QuadSetup& quad, const TextureMapping& mapping,
              const ContentBounds* content, bool cut, const SpanPair& spans,
              const SpanParams& params, const WrittenBands* written) {
  // The wide spans' processors also take the rows' set-up four at a time.
  const bool wide = spans.rows != nullptr;
  RowCut rowCut;
  if (cut) rowCut.Start(*content, quad, mapping);
  const RowCut* const rowCutIf = cut ? &rowCut : nullptr;
  const bool interior = cut && content->interior;
#if VELMORA_HAVE_AVX2
  const bool startWide = wide && StartsWide(quad, mapping, rowCutIf);
#endif
  const int64_t du = mapping.du;
  const int64_t dv = mapping.dv;
  const int64_t lowU = mapping.lowU;
  const int64_t highU = mapping.highU;
  const int64_t lowV = mapping.lowV;
  const int64_t highV = mapping.highV;
  int64_t shaded = 0;
  BandGather bands{written};
  // Rows whose lookups stay inside go by the batch where the spans allow.
  SpanRow spanRows[BatchRows];
  int32_t spanCount = 0;

  RowBatch b;
  b.firstRow = quad.firstRow;
  b.count = 0;
  const auto drawBatch = [&] {
    int32_t padded = b.count;
    for (; padded % 4 != 0; ++padded) b.left[padded] = b.right[padded] = 0;
    if (cut) rowCut.Bounds(b.firstRow, padded, b.from, b.to, wide);
#if VELMORA_HAVE_AVX2
    if (startWide) {
      StartRowsWide(mapping, rowCutIf, b);
    } else {
      StartRows(mapping, rowCutIf, interior, b);
    }
#else
    StartRows(mapping, rowCutIf, interior, b);
#endif
    for (int32_t k = 0; k < b.count; ++k) {
      const int64_t left = b.left[k];
      const int64_t right = b.right[k];
      if (left >= right) continue;
      // The columns whose lookups may reach the content. With the content
      // clear of the image's edge this holds even where lookups clamp, so a
      // row that misses it is left out whatever its mapping.
      int64_t keepFirst = left;
      int64_t keepEnd = right;
      if (cut) {
        keepFirst = b.keepFirst[k];
        keepEnd = b.keepEnd[k];
        if (keepFirst >= keepEnd && interior) continue;
      }
      const int64_t row = b.firstRow + k;
      const int64_t u = b.u[k];
      const int64_t v = b.v[k];
      bool inside = true;
      if constexpr (!AllInside) {
        const int64_t last = right - left - 1;
        const int64_t lastU = u + last * du;
        const int64_t lastV = v + last * dv;
        inside = u >= lowU && u < highU && lastU >= lowU && lastU < highU && v >= lowV &&
                 v < highV && lastV >= lowV && lastV < highV;
      }
      int64_t first = 0;
      int64_t end = right - left;
      if (cut && (inside || interior)) {
        if (keepFirst >= keepEnd) continue;
        first = keepFirst - left;
        end = keepEnd - left;
      }
      uint32_t* dst = target.pixels + row * target.width + left + first;
      const int32_t count = static_cast<int32_t>(end - first);
      if (inside && spans.rows != nullptr) {
        spanRows[spanCount++] = SpanRow{dst, count, u + first * du, v + first * dv};
        if (spanCount == BatchRows) {
          spans.rows(spanRows, spanCount, du, dv, params);
          spanCount = 0;
        }
      } else {
        (inside ? spans.fast : spans.clamped)(dst, count, u + first * du, v + first * dv, du, dv,
                                              params);
      }
      shaded += end - first;
      if (written != nullptr) bands.Add(row, left + first, left + end);
    }
    b.firstRow += b.count;
    b.count = 0;
  };
  // Rows come in order, every one of the quad's, empty or not.
  const auto addRow = [&](int64_t, int64_t left, int64_t right) {
    b.left[b.count] = static_cast<int32_t>(left);
    b.right[b.count] = static_cast<int32_t>(right);
    if (++b.count == BatchRows) drawBatch();
  };
  if constexpr (Convex) {
    ConvexWalk(quad).EachRow(quad, addRow);
  } else {
    QuadEdges edges(quad);
    for (int64_t row = quad.firstRow; row < quad.endRow; ++row) {
      int64_t left;
      int64_t right;
      edges.Row(quad.firstColumn, quad.endColumn, left, right);
      addRow(row, left, right);
    }
  }
  if (b.count > 0) drawBatch();
  if (spanCount > 0) spans.rows(spanRows, spanCount, du, dv, params);
  ShadedPixels += shaded;
  if (written != nullptr) bands.Flush();
}

}  // namespace

void SetSpanLevel(SpanLevel level) { RequestedSpans = level; }

int64_t ShadedPixelCount() { return ShadedPixels; }

void DrawTexturedQuad(const Target& target, const Texture& texture, const float cornerX[4],
                      const float cornerY[4], const Shading& shading,
                      const WrittenBands* written) {
  if (target.pixels == nullptr || texture.origin == nullptr) return;
  const BlendMode mode = BlendOf(shading);
  const uint32_t opacity8 = static_cast<uint32_t>(shading.opacity) & 0xFFu;
  if (opacity8 == 0 && mode != BlendMode::General) return;  // contributes nothing
  QuadSetup quad;
  if (!SetUpQuad(target, cornerX, cornerY, quad)) return;
  const ContentBounds* content = ContentFor(mode, texture, opacity8);
  if (content != nullptr && content->empty) return;  // nothing would change
  const TextureMapping mapping = MapTexture(quad, texture);
  const SpanParams params{&texture, opacity8, shading.sourceFactor, shading.destinationFactor};
  const bool cut = CutsRows(content, texture, mapping);
  const SpanPair spans = ChooseSpans(mode, shading.bilinear, texture.opaque);
  const bool convex = StrictlyConvex(quad);
  if (convex && LookupsStayInside(quad, mapping)) {
    DrawRows<true, true>(target, quad, mapping, content, cut, spans, params, written);
  } else if (convex) {
    DrawRows<true, false>(target, quad, mapping, content, cut, spans, params, written);
  } else {
    DrawRows<false, false>(target, quad, mapping, content, cut, spans, params, written);
  }
}

}  // namespace velmora::software
