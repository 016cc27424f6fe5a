// A textured quad in the raster's fixed point: its corners snapped to 1/256
// pixel, the edges that bound its rows, stepped row by row without
// division, and the texture mapping laid on it. The row drawing
// (rows.cpp) walks these; the span levels start rows from them.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace velmora::software {

constexpr int64_t SubPixel = 256;      // corner coordinates in 1/256 pixel
constexpr int64_t HalfSubPixel = 128;  // a pixel centre's offset

constexpr int32_t TexelOne = 65536;  // texture coordinates in 1/65536 texel
constexpr int32_t HalfTexel = 32768;

// Texture coordinates and steps are held within +-2^30 (1/65536 texel);
// only quads far too thin to show anything ever reach that.
constexpr double CoordinateLimit = 1073741824.0;

inline int64_t ClampI64(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The low 32 bits, as the vector lanes hold coordinates.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

inline int64_t FloorDiv(int64_t n, int64_t d) {  // d > 0
  const int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

inline int64_t CeilDiv(int64_t n, int64_t d) {  // d > 0
  const int64_t q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

// floor(v), held within the coordinate limit (v is never NaN here).
inline int64_t FloorHeld(double v) {
  const double held =
      v < -CoordinateLimit ? -CoordinateLimit : (v > CoordinateLimit ? CoordinateLimit : v);
  const int32_t truncated = static_cast<int32_t>(held);
  return truncated - (static_cast<double>(truncated) > held ? 1 : 0);
}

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

// The quad on the target; false when it has no area there, is turned
// inside out, or lies out of range.
bool SetUpQuad(const Target& target, const float cornerX[4], const float cornerY[4],
               QuadSetup& quad);

// Whether the quad is strictly convex: it turns the same way, clockwise on
// screen, at every corner.
bool StrictlyConvex(const QuadSetup& quad);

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
inline int StartEdge(const QuadSetup& quad, int k, int64_t row, EdgeBound& edge) {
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
    // Started before use (every run's edge bounds rows on its side); set to
    // zero first only so that the compiler need not prove it.
    EdgeBound leftEdge{};
    EdgeBound rightEdge{};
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
};

TextureMapping MapTexture(const QuadSetup& quad, const Texture& t);

// Whether every covered pixel's lookups stay within the stored border, so
// that its rows need not check (strictly convex quads only).
bool LookupsStayInside(const QuadSetup& quad, const TextureMapping& mapping);

}  // namespace velmora::software
