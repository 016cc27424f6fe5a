// The frame scaler's rows eight pixels at a time, for processors with AVX2:
// the same sums in 16-bit lanes as the portable four-pixel rows
// (frame_scale.cpp), so every level writes the same bits. Only these
// functions are compiled for AVX2 (by target attribute), and the scaler
// calls them only when the processor has it.
#include "raster/frame_scale_rows.h"

#if VELMORA_HAVE_AVX2

#include <immintrin.h>

#define VELMORA_AVX2 __attribute__((target("avx2")))
#define VELMORA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace velmora::software {

namespace {

// (sum + 128) >> 8 in each lane, packed to bytes, alpha cleared: `low`
// holds pixels 0, 1 | 4, 5 and `high` 2, 3 | 6, 7, as in-lane widening
// gives them, so the in-lane packing puts them back in order.
VELMORA_AVX2_INLINE __m256i Rounded(__m256i low, __m256i high) {
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(low, half), 8),
                                             _mm256_srli_epi16(_mm256_add_epi16(high, half), 8));
  return _mm256_and_si256(packed, _mm256_set1_epi32(0x00FFFFFF));
}

// One group of eight targets from x on, into out[x - left...], read from
// the eight source pixels from its first pair on (which hold every pair of
// the group: pairsNear).
VELMORA_AVX2_INLINE void AcrossGroup(const int32_t* first, const uint16_t* second,
                                     const uint32_t* in, uint32_t* out, int32_t left, int32_t x) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + x));
  const __m256i lefts = _mm256_sub_epi32(starts, _mm256_set1_epi32(first[x]));
  const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + first[x]));
  const __m256i a = _mm256_permutevar8x32_epi32(pixels, lefts);
  const __m256i b =
      _mm256_permutevar8x32_epi32(pixels, _mm256_add_epi32(lefts, _mm256_set1_epi32(1)));
  // Each target's second weight over its four channels; the first is what
  // is left of 256.
  const __m256i w =
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x)));
  const __m256i paired = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  const __m256i bLow = _mm256_unpacklo_epi32(paired, paired);
  const __m256i bHigh = _mm256_unpackhi_epi32(paired, paired);
  const __m256i whole = _mm256_set1_epi16(256);
  const __m256i low = _mm256_add_epi16(
      _mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(whole, bLow)),
      _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), bLow));
  const __m256i high = _mm256_add_epi16(
      _mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(whole, bHigh)),
      _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), bHigh));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (x - left)), Rounded(low, high));
}

// Eight pixels of a target row from x on.
VELMORA_AVX2_INLINE void DownGroup(const uint32_t* in, ptrdiff_t stride, const uint16_t* weights,
                                   int32_t count, uint32_t* out, int32_t x) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i low = zero;
  __m256i high = zero;
  for (int32_t i = 0; i < count; ++i) {
    const __m256i pixels =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * stride + x));
    const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(weights[i]));
    low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_unpacklo_epi8(pixels, zero), weight));
    high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_unpackhi_epi8(pixels, zero), weight));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), Rounded(low, high));
}

}  // namespace

VELMORA_AVX2 int32_t Avx2AcrossPairs(const ScaleAxis& axis, const uint32_t* in, uint32_t* out,
                                     int32_t left, int32_t right) {
  if (!axis.pairsNear) return left;
  const int32_t* first = axis.pairFirst.data();
  const uint16_t* second = axis.pairSecond.data();
  // Groups stop where their source pixels would run past the row; taps
  // only move forward, so no later group could start there.
  const int32_t size = axis.sourceSize;
  int32_t x = left;
  for (; x + 8 <= right && first[x] + 8 <= size; x += 8)
    AcrossGroup(first, second, in, out, left, x);
  // A row of eight or more ends with the group of its last eight, which
  // writes again some of what the one before wrote, with the same values.
  if (x < right && right - left >= 8 && first[right - 8] + 8 <= size) {
    AcrossGroup(first, second, in, out, left, right - 8);
    x = right;
  }
  return x;
}

VELMORA_AVX2 int32_t Avx2DownRow(const uint32_t* in, ptrdiff_t stride, const uint16_t* weights,
                                 int32_t count, uint32_t* out, int32_t width) {
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) DownGroup(in, stride, weights, count, out, x);
  // As across: the last eight again, where the row has eight.
  if (x < width && width >= 8) {
    DownGroup(in, stride, weights, count, out, width - 8);
    x = width;
  }
  return x;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_AVX2
