// The AVX2 spans: eight pixels at a time, on the SSE2 spans' terms. Only the
// functions here are compiled for AVX2 (by target attribute, not for the
// whole file, so that no inline function this file shares with others is
// kept in an AVX2 build), and they are called only when the processor has
// it.
#include "platform/software/software_spans.h"

#if VELMORA_HAVE_AVX2

#include <immintrin.h>

#define VELMORA_AVX2 __attribute__((target("avx2")))
#define VELMORA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace velmora::software {

namespace {

// The lanes of a group hold its pixels in the order 0, 1, 4, 5, 2, 3, 6, 7:
// then the texel pairs of pixels 0, 1, 4, 5 (the first four lanes) and of
// 2, 3, 6, 7, each loaded into one register, widen to 16 bits just as the
// in-lane packs want them, and the packed result comes out in pixel order.
constexpr int32_t LaneOfPixel[8] = {0, 1, 4, 5, 2, 3, 6, 7};
constexpr int32_t PixelOfLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};

VELMORA_AVX2_INLINE __m256i Div255x16(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// (a * (256 - f) + b * f) >> 8 = a + floor((b - a) * f / 256), the floor
// taken by the high half of a signed 16-bit product: (b - a) * 2 lies in
// +-510 and `f128` holds f * 128, at most 32640.
VELMORA_AVX2_INLINE __m256i Lerp16x16(__m256i a, __m256i b, __m256i f128) {
  const __m256i d = _mm256_sub_epi16(b, a);
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), f128));
}

// The texel pairs at four offsets, as one gather would load them.
VELMORA_AVX2_INLINE __m256i Pairs(const uint32_t* base, const int32_t* o) {
  const auto pair = [base](int32_t at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at));
  };
  const auto high = [base](__m128i low, int32_t at) {
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(base + at)));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(high(pair(o[0]), o[1])),
                                 high(pair(o[2]), o[3]), 1);
}

template <BlendMode Mode, bool Opaque>
VELMORA_AVX2_INLINE __m256i ShadePair16(__m256i colour, __m256i frame, __m256i opacity) {
  __m256i a = opacity;
  if constexpr (!Opaque) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(colour, 0xFF), 0xFF);
    a = Div255x16(_mm256_mullo_epi16(alpha, opacity));
  }
  if constexpr (Mode == BlendMode::Add) {
    (void)frame;
    return Div255x16(_mm256_mullo_epi16(colour, a));
  } else {
    const __m256i sum =
        _mm256_add_epi16(_mm256_mullo_epi16(colour, a),
                         _mm256_mullo_epi16(frame, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
    return Div255x16(sum);
  }
}

template <bool Bilinear, BlendMode Mode, bool Opaque>
struct WideGroupShader {
  // An opaque texture adds with alpha = opacity on every colour channel and
  // nothing on the alpha channel, which so stays 0 in the frame.
  static constexpr bool AlphaFree = Mode == BlendMode::Add && Opaque;

  __m256i zero;
  __m256i strideAndOne;
  __m256i highHalves;
  __m256i opacity;
  __m256i rgb32;
  __m256i weightMask;
  __m256i spreadLow;
  __m256i spreadHigh;
  const uint32_t* base;
  int32_t stride;

  VELMORA_AVX2_INLINE WideGroupShader(const Texture& t, uint32_t opacity8)
      : zero(_mm256_setzero_si256()),
        strideAndOne(
            _mm256_set1_epi32(static_cast<int32_t>(0x00010000u | static_cast<uint32_t>(t.stride)))),
        highHalves(_mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))),
        opacity(AlphaFree ? _mm256_set1_epi64x(static_cast<int64_t>(opacity8 * 0x100010001ull))
                          : _mm256_set1_epi16(static_cast<int16_t>(opacity8))),
        rgb32(_mm256_set1_epi32(0x00FFFFFF)),
        weightMask(_mm256_set1_epi32(0x7F80)),
        spreadLow(_mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)),
        spreadHigh(_mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)),
        base(t.origin),
        stride(t.stride) {}

  // The fraction of each lane's coordinate times 128, spread over the four
  // channels of its pixel: lanes 0 to 3 into `low`, 4 to 7 into `high`.
  VELMORA_AVX2_INLINE void Weights(__m256i c, __m256i& low, __m256i& high) const {
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(c, 1), weightMask);
    const __m256i paired = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    low = _mm256_permutevar8x32_epi32(paired, spreadLow);
    high = _mm256_permutevar8x32_epi32(paired, spreadHigh);
  }

  VELMORA_AVX2_INLINE __m256i Shade(__m256i u, __m256i v, __m256i frame) const {
    const __m256i packed =
        _mm256_or_si256(_mm256_and_si256(u, highHalves), _mm256_srli_epi32(v, 16));
    const __m256i offsets = _mm256_madd_epi16(packed, strideAndOne);
    __m256i colourA;  // pixels 0, 1 | 4, 5
    __m256i colourB;  // pixels 2, 3 | 6, 7
    if constexpr (Bilinear) {
      // Each 64-bit load takes a texel and its right neighbour; in each
      // 128-bit half, the pairs of two pixels, reordered to left texels,
      // right texels. (Loads beat the gather instructions here.)
      alignas(32) int32_t o[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(o), offsets);
      const uint32_t* below = base + stride;
      const __m256i topA = _mm256_shuffle_epi32(Pairs(base, o), 0xD8);
      const __m256i topB = _mm256_shuffle_epi32(Pairs(base, o + 4), 0xD8);
      const __m256i bottomA = _mm256_shuffle_epi32(Pairs(below, o), 0xD8);
      const __m256i bottomB = _mm256_shuffle_epi32(Pairs(below, o + 4), 0xD8);
      __m256i fxA, fxB, fyA, fyB;
      Weights(u, fxA, fxB);
      Weights(v, fyA, fyB);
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
      const auto* texels = reinterpret_cast<const int*>(base);
      // Texels of pixels 0, 1, 4, 5, 2, 3, 6, 7; reordered by halves to
      // 0, 1, 2, 3 | 4, 5, 6, 7, in-lane they widen to 0, 1 | 4, 5 and
      // 2, 3 | 6, 7.
      const __m256i all = _mm256_permute4x64_epi64(_mm256_i32gather_epi32(texels, offsets, 4), 0xD8);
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
    if constexpr (AlphaFree) return out;
    return _mm256_and_si256(out, rgb32);  // the frame holds no alpha
  }
};

// Lane indices that repeat the last of `rest` pixels in the lanes past it,
// so that their lookups stay where the span's own do: for each rest from 1
// to 7, lane j takes the lane of pixel min(PixelOfLane[j], rest - 1).
struct TailLanes {
  alignas(32) int32_t lanes[8][8];
  alignas(32) int32_t masks[8][8];  // pixel i < rest, in pixel order
  constexpr TailLanes() : lanes(), masks() {
    for (int rest = 1; rest < 8; ++rest) {
      for (int j = 0; j < 8; ++j) {
        const int pixel = PixelOfLane[j] < rest - 1 ? PixelOfLane[j] : rest - 1;
        lanes[rest][j] = LaneOfPixel[pixel];
        masks[rest][j] = j < rest ? -1 : 0;
      }
    }
  }
};
constexpr TailLanes Tails;

template <bool Bilinear, BlendMode Mode, bool Opaque>
VELMORA_AVX2 void Avx2Span(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du,
                           int64_t dv, const SpanParams& p) {
  const WideGroupShader<Bilinear, Mode, Opaque> shader(*p.texture, p.opacity8);
  const int64_t bias = Bilinear ? HalfTexel : 0;
  // Lane coordinates in 32-bit wrapping arithmetic, which agrees with the
  // 64-bit steps in the low 32 bits.
  const __m256i steps = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(Wrap(u - bias)),
                                _mm256_mullo_epi32(_mm256_set1_epi32(Wrap(du)), steps));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(Wrap(v - bias)),
                                _mm256_mullo_epi32(_mm256_set1_epi32(Wrap(dv)), steps));
  const __m256i du8 = _mm256_set1_epi32(Wrap(8 * du));
  const __m256i dv8 = _mm256_set1_epi32(Wrap(8 * dv));
  const int32_t groups = count / 8;
  for (int32_t g = 0; g < groups; ++g, dst += 8) {
    const __m256i frame = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), shader.Shade(uu, vv, frame));
    uu = _mm256_add_epi32(uu, du8);
    vv = _mm256_add_epi32(vv, dv8);
  }
  const int32_t rest = count - groups * 8;
  if (rest == 0) return;
  // The last one to seven pixels as a group whose extra lanes repeat the
  // last pixel's lookups and leave the frame alone.
  const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(Tails.lanes[rest]));
  const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(Tails.masks[rest]));
  auto* const at = reinterpret_cast<int*>(dst);
  const __m256i frame = _mm256_maskload_epi32(at, mask);
  _mm256_maskstore_epi32(at, mask,
                         shader.Shade(_mm256_permutevar8x32_epi32(uu, lanes),
                                      _mm256_permutevar8x32_epi32(vv, lanes), frame));
}

template <BlendMode Mode>
SpanFunction Avx2SpanOf(bool bilinear, bool opaque) {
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
    case BlendMode::General:
      break;
  }
  return nullptr;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_AVX2
