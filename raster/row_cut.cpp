// The row cut in plain arithmetic: the bounds of each direction set up for
// a quad, and the plain forms of the per-level row work.
#include "raster/row_cut.h"

namespace velmora::software {

// Turns the content bounds into column limits for every row. A sloped direction gives the interval
// start + slope * row; a direction nearly level along rows is left to the per-row test in Columns.
// flatCount must be zero on entry, as its initializer makes it.
void RowCut::Start(const ContentBounds& content, const QuadSetup& quad,
                   const TextureMapping& mapping) {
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
  // The most a drawn lookup strays from the exact mapping: one unit for the floored row start and
  // half a unit for each pixel stepped, rounded up. A quad 100 columns wide gets 2 + 51 = 53
  // units.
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
    // Each coordinate's stray enters the form scaled by its factor, so (2, -1) widens by three
    // times the stray.
    const double margin = (__builtin_fabs(a) + __builtin_fabs(b)) * stray;
    const double low = static_cast<double>(content.low[f]) - margin;
    const double high = static_cast<double>(content.high[f]) + margin;
    // Every term the bounds are made of is at most this large.
    const double size = __builtin_fabs(low) + __builtin_fabs(high) + __builtin_fabs(offsetX) +
                        __builtin_fabs(offsetY) + __builtin_fabs(down) * rowReach;
    // Dividing by an along this small would blow up the column interval. The sloped limits are
    // made unbounded so ScalarBounds' max and min skip this direction, which Columns tests by row
    // instead.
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
    // The column comes from dividing by along, so the form's error grows by 1 / |along|.
    const double slack = 1e-9 * size / __builtin_fabs(along) + 1e-6;
    const double fromLow = (low - offset) / along;
    const double fromHigh = (high - offset) / along;
    // A negative along turns the high bound into the lower column.
    lowStart[f] = (along > 0 ? fromLow : fromHigh) - slack;
    highStart[f] = (along > 0 ? fromHigh : fromLow) + slack;
    // Keeps the form fixed as the row grows: column shifts by -down / along per row.
    slope[f] = -down / along;
  }
}

// Rules out any cut with a level direction. cx and cy are the largest pixel-centre offsets, in
// 1/256 pixel, over the quad's columns and rows.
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
  // These products bound the magnitudes of sNumber and tNumber in CentreNumerators, so doubles
  // hold every partial sum exactly.
  return cx * size(m.e2y) + cy * size(m.e2x) < Exact && cx * size(m.e1y) + cy * size(m.e1x) < Exact;
}

// Each row's interval is the largest low and smallest high over all eight directions. Level
// directions carry -Unbounded and Unbounded here, so they never tighten it.
void ScalarBounds(const RowCut& cut, int64_t firstRow, int32_t count, double* from, double* to) {
  for (int32_t k = 0; k < count; ++k) {
    const double y = static_cast<double>(firstRow + k);
    double low = -RowCut::Unbounded;
    double high = RowCut::Unbounded;
    for (int f = 0; f < ContentDirectionCount; ++f) {
      const double a = cut.lowStart[f] + cut.slope[f] * y;
      const double b = cut.highStart[f] + cut.slope[f] * y;
      low = a > low ? a : low;
      high = b < high ? b : high;
    }
    from[k] = low;
    to[k] = high;
  }
}

void ScalarStartRows(const TextureMapping& mapping, const RowCut* cut, bool interior, RowBatch& b) {
  StartRowsWith(mapping, cut, interior, b,
                [](const TextureMapping& m, int64_t column, int64_t row, int64_t& u, int64_t& v) {
                  int64_t sNumber;
                  int64_t tNumber;
                  // The numerators are exact integers; only the scaling and division by det happen
                  // in doubles.
                  CentreNumerators(m, column, row, sNumber, tNumber);
                  u = FloorHeld(static_cast<double>(sNumber) * m.uScale / m.det);
                  v = FloorHeld(static_cast<double>(tNumber) * m.vScale / m.det);
                });
}

}  // namespace velmora::software
