// The row cut: on each row of a quad, the columns whose lookups may reach
// the texture's content (ContentBounds), so that the rest are left out; and
// the batches of rows the row drawing starts together. What only the span
// levels differ in (the bounds of a batch's rows and the rows' starts) is
// in their tables (spans.h); the rest is here.
#pragma once

#include <cstdint>

#include "raster/quad.h"
#include "raster/raster.h"

namespace velmora::software {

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
  // Directions (nearly) level along the rows: the form hardly changes along
  // a row, so it either lets the whole row through or none of it.
  int flatCount = 0;
  double flatStart[ContentDirectionCount];
  double flatSlope[ContentDirectionCount];
  double flatLow[ContentDirectionCount];
  double flatHigh[ContentDirectionCount];

  void Start(const ContentBounds& content, const QuadSetup& quad, const TextureMapping& mapping);

  // The run [first, end) of columns within [left, right) that may change,
  // from the row's bounds (SpanTable::bounds); first >= end when none can.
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

// The texture coordinates at the centre of pixel (column, row) are
// floor(sNumber * uScale / det) and floor(tNumber * vScale / det); each
// level's row starts work them out in their own terms, to the same bits.
inline void CentreNumerators(const TextureMapping& m, int64_t column, int64_t row, int64_t& sNumber,
                             int64_t& tNumber) {
  const int64_t cx = column * SubPixel + HalfSubPixel - m.x0;
  const int64_t cy = row * SubPixel + HalfSubPixel - m.y0;
  sNumber = cx * m.e2y - cy * m.e2x;
  tNumber = m.e1x * cy - m.e1y * cx;
}

// Starts the batch's rows that have columns: the columns that may change
// (with `cut`) and the mapping at the row's left column, found by
// at(mapping, column, row, u, v).
template <typename MapAt>
inline void StartRowsWith(const TextureMapping& mapping, const RowCut* cut, bool interior,
                          RowBatch& b, MapAt&& at) {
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
    at(mapping, left, row, u, v);
    b.u[k] = static_cast<int32_t>(u);
    b.v[k] = static_cast<int32_t>(v);
  }
}

// Whether the wide row starts may start the quad's rows: doubles hold the
// mapping's numerators exactly (every product and sum below 2^52), and no
// direction of the cut runs level with the rows.
bool StartsWide(const QuadSetup& quad, const TextureMapping& m, const RowCut* cut);

// The plain forms of what the levels' tables hold (spans.h).
void ScalarBounds(const RowCut& cut, int64_t firstRow, int32_t count, double* from, double* to);
void ScalarStartRows(const TextureMapping& mapping, const RowCut* cut, bool interior, RowBatch& b);

}  // namespace velmora::software
