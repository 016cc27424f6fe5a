// The AVX2 spans: eight pixels at a time, on the SSE2 spans' terms. Only the
// functions here are compiled for AVX2 (by target attribute, not for the
// whole file, so that no inline function this file shares with others is
// kept in an AVX2 build), and they are called only when the processor has
// it.
#include "platform/software/software_spans.h"

#if VELMORA_HAVE_AVX2

#include <immintrin.h>

// Applied to the span bodies, so AVX2 instructions appear only in code that runs once a caller has
// chosen these spans.
#define VELMORA_AVX2 __attribute__((target("avx2")))
// The helpers also carry always_inline, so each is folded into an AVX2 caller and no out-of-line
// copy is emitted.
#define VELMORA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace velmora::software {

namespace {

// The same lane-by-lane steps as the SSE2 spans, eight pixels at a time: the
// low 128 bits of each register hold pixels 0 to 3, the high ones 4 to 7, so
// every in-lane unpack and pack keeps the four-pixel layout.
VELMORA_AVX2_INLINE __m256i Div255x16(__m256i x) {
  // Rounded division by 255 as ((x + 128) * 257) >> 16, unsigned, so x must stay at most 65407.
  // Example: 255 * 255 = 65025 gives 255, and 0 gives 0.
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Blends a toward b by f / 256, with f from 0 to 255. Example: a = 100, b = 200, f = 128 gives
// (12800 + 25600) >> 8 = 150. The largest sum, 255 * 256, still fits an unsigned 16-bit lane, and
// the shift is logical.
VELMORA_AVX2_INLINE __m256i Lerp16x16(__m256i a, __m256i b, __m256i f) {
  const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, g), _mm256_mullo_epi16(b, f)), 8);
}

// Turns one weight per 32-bit lane into one weight per 16-bit channel. low holds pixels 0, 1 (and
// 4, 5), each repeated four times; high does the same for pixels 2, 3 (and 6, 7), matching the
// colourA and colourB layouts in Shade.
VELMORA_AVX2_INLINE void SpreadWeights16(__m256i w, __m256i& low, __m256i& high) {
  const __m256i paired = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  low = _mm256_unpacklo_epi32(paired, paired);
  high = _mm256_unpackhi_epi32(paired, paired);
}

template <BlendMode Mode, bool Opaque>
VELMORA_AVX2_INLINE __m256i ShadePair16(__m256i colour, __m256i frame, __m256i opacity) {
  __m256i a = opacity;
  if constexpr (!Opaque) {
    // Copies each pixel's fourth channel, alpha in 0xAARRGGBB, to all four of its 16-bit slots.
    // The texel alpha times opacity is then scaled back to 0..255.
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(colour, 0xFF), 0xFF);
    a = Div255x16(_mm256_mullo_epi16(alpha, opacity));
  }
  if constexpr (Mode == BlendMode::Add) {
    (void)frame;
    // For Add, only the scaled colour is returned; Shade adds it to the frame bytes with unsigned
    // saturation, so the frame argument is unused.
    return Div255x16(_mm256_mullo_epi16(colour, a));
  } else {
    // Mix is (colour * a + frame * (255 - a)) / 255. The sum is at most 255 * 255, within
    // Div255x16's range.
    const __m256i sum =
        _mm256_add_epi16(_mm256_mullo_epi16(colour, a),
                         _mm256_mullo_epi16(frame, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
    return Div255x16(sum);
  }
}

VELMORA_AVX2_INLINE __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Built once per span from the texture and opacity, then called for each group of eight pixels.
template <bool Bilinear, BlendMode Mode, bool Opaque>
struct WideGroupShader {
  __m256i zero;
  __m256i strideAndOne;
  __m256i highHalves;
  __m256i opacity;
  __m256i rgb32;
  __m256i byteMask;
  const uint32_t* base;
  int32_t stride;

  VELMORA_AVX2_INLINE WideGroupShader(const Texture& t, uint32_t opacity8)
      : zero(_mm256_setzero_si256()),
        strideAndOne(
            _mm256_set1_epi32(static_cast<int32_t>(0x00010000u | static_cast<uint32_t>(t.stride)))),
        highHalves(_mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))),
        opacity(_mm256_set1_epi16(static_cast<int16_t>(opacity8))),
        rgb32(_mm256_set1_epi32(0x00FFFFFF)),
        byteMask(_mm256_set1_epi32(0xFF)),
        base(t.origin),
        stride(t.stride) {}

  // Two horizontally adjacent texels, the left and right taps of a bilinear sample.
  VELMORA_AVX2_INLINE __m128i Load2(int32_t at) const {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at));
  }
  VELMORA_AVX2_INLINE __m128i Load1(int32_t at) const {
    return _mm_cvtsi32_si128(static_cast<int32_t>(base[at]));
  }

  VELMORA_AVX2_INLINE __m256i Shade(__m256i u, __m256i v, __m256i frame) const {
    alignas(32) int32_t o[8];
    // Places u's whole part in the high 16 bits and v's whole part in the low 16 bits. The madd
    // then gives v * stride + u per lane, counted from the texture's origin. Both parts are read
    // as signed 16-bit, so -1 reaches the row or column just before the origin.
    const __m256i packed =
        _mm256_or_si256(_mm256_and_si256(u, highHalves), _mm256_srli_epi32(v, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), _mm256_madd_epi16(packed, strideAndOne));
    __m256i colourA;  // pixels 0, 1 | 4, 5
    __m256i colourB;  // pixels 2, 3 | 6, 7
    if constexpr (Bilinear) {
      // After the unpacks, unpacklo_epi8 yields the left texels of two pixels and unpackhi_epi8
      // the right ones. The lerps therefore mix each pixel's own pair.
      const __m256i topA = Join(_mm_unpacklo_epi32(Load2(o[0]), Load2(o[1])),
                                _mm_unpacklo_epi32(Load2(o[4]), Load2(o[5])));
      const __m256i topB = Join(_mm_unpacklo_epi32(Load2(o[2]), Load2(o[3])),
                                _mm_unpacklo_epi32(Load2(o[6]), Load2(o[7])));
      const __m256i bottomA = Join(_mm_unpacklo_epi32(Load2(o[0] + stride), Load2(o[1] + stride)),
                                   _mm_unpacklo_epi32(Load2(o[4] + stride), Load2(o[5] + stride)));
      const __m256i bottomB = Join(_mm_unpacklo_epi32(Load2(o[2] + stride), Load2(o[3] + stride)),
                                   _mm_unpacklo_epi32(Load2(o[6] + stride), Load2(o[7] + stride)));
      __m256i fxA, fxB, fyA, fyB;
      // The weight is the top 8 bits of the 16-bit fraction. Example: u = 0x18000 (1.5 texels)
      // gives column 1 and weight 128.
      SpreadWeights16(_mm256_and_si256(_mm256_srli_epi32(u, 8), byteMask), fxA, fxB);
      SpreadWeights16(_mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask), fyA, fyB);
      const __m256i upperA =
          Lerp16x16(_mm256_unpacklo_epi8(topA, zero), _mm256_unpackhi_epi8(topA, zero), fxA);
      const __m256i lowerA =
          Lerp16x16(_mm256_unpacklo_epi8(bottomA, zero), _mm256_unpackhi_epi8(bottomA, zero), fxA);
      const __m256i upperB =
          Lerp16x16(_mm256_unpacklo_epi8(topB, zero), _mm256_unpackhi_epi8(topB, zero), fxB);
      const __m256i lowerB =
          Lerp16x16(_mm256_unpacklo_epi8(bottomB, zero), _mm256_unpackhi_epi8(bottomB, zero), fxB);
      colourA = Lerp16x16(upperA, lowerA, fyA);
      colourB = Lerp16x16(upperB, lowerB, fyB);
    } else {
      const __m256i all = Join(_mm_unpacklo_epi64(_mm_unpacklo_epi32(Load1(o[0]), Load1(o[1])),
                                                  _mm_unpacklo_epi32(Load1(o[2]), Load1(o[3]))),
                               _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load1(o[4]), Load1(o[5])),
                                                  _mm_unpacklo_epi32(Load1(o[6]), Load1(o[7]))));
      colourA = _mm256_unpacklo_epi8(all, zero);
      colourB = _mm256_unpackhi_epi8(all, zero);
    }
    __m256i out;
    if constexpr (Mode == BlendMode::Add) {
      out = _mm256_adds_epu8(
          frame, _mm256_packus_epi16(ShadePair16<Mode, Opaque>(colourA, zero, opacity),
                                     ShadePair16<Mode, Opaque>(colourB, zero, opacity)));
    } else {
      out = _mm256_packus_epi16(
          ShadePair16<Mode, Opaque>(colourA, _mm256_unpacklo_epi8(frame, zero), opacity),
          ShadePair16<Mode, Opaque>(colourB, _mm256_unpackhi_epi8(frame, zero), opacity));
    }
    return _mm256_and_si256(out, rgb32);  // the frame holds no alpha
  }
};

template <bool Bilinear, BlendMode Mode, bool Opaque>
VELMORA_AVX2 void Avx2Span(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du,
                           int64_t dv, const SpanParams& p) {
  const WideGroupShader<Bilinear, Mode, Opaque> shader(*p.texture, p.opacity8);
  // Bilinear lookups shift back half a texel, so the whole part names the left or upper tap and
  // the fraction weighs the right or lower one.
  const int64_t bias = Bilinear ? HalfTexel : 0;
  const int64_t u0 = u - bias;
  const int64_t v0 = v - bias;
  // Lanes hold the coordinates of pixels 0 to 7. Adding 8 * du in 32 bits keeps the same low bits
  // as Wrap of the exact 64-bit value.
  __m256i uu =
      _mm256_setr_epi32(Wrap(u0), Wrap(u0 + du), Wrap(u0 + 2 * du), Wrap(u0 + 3 * du),
                        Wrap(u0 + 4 * du), Wrap(u0 + 5 * du), Wrap(u0 + 6 * du), Wrap(u0 + 7 * du));
  __m256i vv =
      _mm256_setr_epi32(Wrap(v0), Wrap(v0 + dv), Wrap(v0 + 2 * dv), Wrap(v0 + 3 * dv),
                        Wrap(v0 + 4 * dv), Wrap(v0 + 5 * dv), Wrap(v0 + 6 * dv), Wrap(v0 + 7 * dv));
  const __m256i du8 = _mm256_set1_epi32(Wrap(8 * du));
  const __m256i dv8 = _mm256_set1_epi32(Wrap(8 * dv));
  const int32_t groups = count / 8;
  for (int32_t g = 0; g < groups; ++g, dst += 8) {
    // Unaligned access, since dst has no alignment rule.
    const __m256i frame = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), shader.Shade(uu, vv, frame));
    uu = _mm256_add_epi32(uu, du8);
    vv = _mm256_add_epi32(vv, dv8);
  }
  const int32_t rest = count - groups * 8;
  if (rest == 0) return;
  // The last one to seven pixels as a group whose extra lanes repeat the
  // last pixel's lookups (so they stay inside the texture) and are dropped.
  const int64_t first = static_cast<int64_t>(groups) * 8;
  alignas(32) int32_t lu[8];
  alignas(32) int32_t lv[8];
  alignas(32) uint32_t pixels[8] = {};
  for (int32_t i = 0; i < 8; ++i) {
    // Example: count = 13 gives groups = 1, rest = 5 and first = 8. Lanes 5 to 7 reuse pixel 12's
    // lookups; their zeroed frame values are shaded but never copied back.
    const int64_t at = first + (i < rest ? i : rest - 1);
    lu[i] = Wrap(u0 + at * du);
    lv[i] = Wrap(v0 + at * dv);
    if (i < rest) pixels[i] = dst[i];
  }
  const __m256i frame = _mm256_load_si256(reinterpret_cast<const __m256i*>(pixels));
  _mm256_store_si256(reinterpret_cast<__m256i*>(pixels),
                     shader.Shade(_mm256_load_si256(reinterpret_cast<const __m256i*>(lu)),
                                  _mm256_load_si256(reinterpret_cast<const __m256i*>(lv)), frame));
  for (int32_t i = 0; i < rest; ++i) dst[i] = pixels[i];
}

template <BlendMode Mode>
SpanFunction Avx2SpanOf(bool bilinear, bool opaque) {
  // One instantiation per combination, so the per-pixel loop carries no branches on these flags.
  if (bilinear) return opaque ? Avx2Span<true, Mode, true> : Avx2Span<true, Mode, false>;
  return opaque ? Avx2Span<false, Mode, true> : Avx2Span<false, Mode, false>;
}

}  // namespace

SpanFunction Avx2SpanFor(bool bilinear, BlendMode mode, bool opaque) {
  switch (mode) {
    case BlendMode::Mix:
      return Avx2SpanOf<BlendMode::Mix>(bilinear, opaque);
    case BlendMode::Add:
      return Avx2SpanOf<BlendMode::Add>(bilinear, opaque);
    // The general blend has no AVX2 form; the caller gets nullptr and must use another span.
    case BlendMode::General:
      break;
  }
  return nullptr;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_AVX2
