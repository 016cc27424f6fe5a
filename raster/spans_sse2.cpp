// The SSE2 level: the portable 128-bit spans (spans_simd128.cpp),
// which compile to the same SSE2 instructions a span written here would,
// with the row work in SSE2's doubles: the row cut's bounds two sides of a
// direction to a register, and the row starts both coordinates at once.
#include "raster/spans.h"

#if VELMORA_HAVE_SSE2

#include <emmintrin.h>

namespace velmora::software {

namespace {

// The row cut's bounds: each direction's low bound and negated high bound
// side by side, so that one largest takes both; worked out at the first
// row, then stepped on by the slope a row. The steps err by a few units in
// the last place over a batch, far within the slack RowCut::Columns allows.
void Sse2Bounds(const RowCut& cut, int64_t firstRow, int32_t count, double* from, double* to) {
  const double top = static_cast<double>(firstRow);
  __m128d lines[ContentDirectionCount];
  __m128d steps[ContentDirectionCount];
  for (int f = 0; f < ContentDirectionCount; ++f) {
    const double slope = cut.slope[f];
    lines[f] = _mm_set_pd(-(cut.highStart[f] + slope * top), cut.lowStart[f] + slope * top);
    steps[f] = _mm_set_pd(-slope, slope);
  }
  const __m128d negate = _mm_set_pd(-0.0, 0.0);
  for (int32_t k = 0; k < count; ++k) {
    __m128d both = lines[0];
    for (int f = 1; f < ContentDirectionCount; ++f) both = _mm_max_pd(both, lines[f]);
    _mm_storel_pd(from + k, both);
    _mm_storeh_pd(to + k, _mm_xor_pd(both, negate));
    for (int f = 0; f < ContentDirectionCount; ++f) lines[f] = _mm_add_pd(lines[f], steps[f]);
  }
}

// The mapping at a pixel's centre, both coordinates side by side: one
// multiplication, one division and one floor for the two, each lane
// rounding as its scalar form (FloorHeld) would.
inline void Sse2MapAt(const TextureMapping& m, int64_t column, int64_t row, int64_t& u,
                      int64_t& v) {
  int64_t sNumber;
  int64_t tNumber;
  CentreNumerators(m, column, row, sNumber, tNumber);
  const __m128d scaled =
      _mm_div_pd(_mm_mul_pd(_mm_set_pd(static_cast<double>(tNumber), static_cast<double>(sNumber)),
                            _mm_set_pd(m.vScale, m.uScale)),
                 _mm_set1_pd(m.det));
  const __m128d held =
      _mm_min_pd(_mm_max_pd(scaled, _mm_set1_pd(-CoordinateLimit)), _mm_set1_pd(CoordinateLimit));
  const __m128i truncated = _mm_cvttpd_epi32(held);
  // Less one where truncating went up (the all-ones of the comparison).
  const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), held));
  const __m128i floored = _mm_add_epi32(truncated, _mm_shuffle_epi32(above, 0x08));
  u = _mm_cvtsi128_si32(floored);
  v = _mm_cvtsi128_si32(_mm_srli_si128(floored, 4));
}

}  // namespace

void Sse2StartRows(const TextureMapping& mapping, const RowCut* cut, bool interior,
                   RowBatch& batch) {
  StartRowsWith(mapping, cut, interior, batch, Sse2MapAt);
}

const SpanTable& Sse2SpanTable() {
  static const SpanTable table = [] {
    SpanTable t = PlainSpanTable(SoftwareSpans::Sse2, true);
    SetSimd128Spans(t);
    t.bounds = Sse2Bounds;
    t.startRows = Sse2StartRows;
    return t;
  }();
  return table;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_SSE2
