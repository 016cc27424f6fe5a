// The SSE2 spans: four pixels at a time, for the two blends the battle
// draws, with lookups that stay within the stored border.
#include "platform/software/software_spans.h"

#if VELMORA_HAVE_SSE2

#include <emmintrin.h>

namespace velmora::software {

namespace {

// Four pixels at a time in 16-bit lanes (two pixels of B, G, R, A per
// register); the same integer steps as the scalar reference, lane by lane.
struct Lanes {
  __m128i zero = _mm_setzero_si128();
  __m128i c256 = _mm_set1_epi16(256);
  __m128i c255 = _mm_set1_epi16(255);
  __m128i c128 = _mm_set1_epi16(128);
  __m128i c257 = _mm_set1_epi16(257);
};

inline __m128i Div255x8(const Lanes& k, __m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, k.c128), k.c257);
}

inline __m128i Lerp16(const Lanes& k, __m128i a, __m128i b, __m128i f) {
  const __m128i g = _mm_sub_epi16(k.c256, f);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, g), _mm_mullo_epi16(b, f)), 8);
}

// Spreads the low eight bits of each 32-bit lane over four 16-bit lanes:
// pixels 0 and 1 into `low`, 2 and 3 into `high`.
inline void SpreadWeights(__m128i w, __m128i& low, __m128i& high) {
  const __m128i paired = _mm_or_si128(w, _mm_slli_epi32(w, 16));
  low = _mm_unpacklo_epi32(paired, paired);
  high = _mm_unpackhi_epi32(paired, paired);
}

// The shading of two filtered pixels (16-bit lanes) over two frame pixels.
// An opaque texture's filtered alpha is always 255, and Div255(255 * o) = o,
// so its alpha is the opacity itself. The alpha lane of the result is
// garbage; the caller clears it.
template <BlendMode Mode, bool Opaque>
inline __m128i ShadePair(const Lanes& k, __m128i colour, __m128i frame, __m128i opacity) {
  __m128i a = opacity;
  if constexpr (!Opaque) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(colour, 0xFF), 0xFF);
    a = Div255x8(k, _mm_mullo_epi16(alpha, opacity));
  }
  if constexpr (Mode == BlendMode::Add) {
    (void)frame;
    return Div255x8(k, _mm_mullo_epi16(colour, a));
  } else {
    const __m128i sum =
        _mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(frame, _mm_sub_epi16(k.c255, a)));
    return Div255x8(k, sum);
  }
}

// Word offsets of four lookups: (v >> 16) * stride + (u >> 16), with both
// indices in 16-bit range (they lie within the stored border).
inline __m128i TexelOffsets(__m128i u, __m128i v, __m128i strideAndOne) {
  const __m128i packed = _mm_or_si128(
      _mm_and_si128(u, _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u))), _mm_srli_epi32(v, 16));
  return _mm_madd_epi16(packed, strideAndOne);
}

// Shades four pixels whose texture coordinates (less half a texel when
// filtering) are in `u` and `v`, over the frame pixels `frame`. Opaque: the
// texture holds no alpha below 255.
template <bool Bilinear, BlendMode Mode, bool Opaque>
struct GroupShader {
  Lanes k;
  __m128i strideAndOne;
  __m128i opacity;
  __m128i rgb32 = _mm_set1_epi32(0x00FFFFFF);
  __m128i byteMask = _mm_set1_epi32(0xFF);
  const uint32_t* base;
  int32_t stride;

  GroupShader(const Texture& t, uint32_t opacity8)
      : strideAndOne(
            _mm_set1_epi32(static_cast<int32_t>(0x00010000u | static_cast<uint32_t>(t.stride)))),
        opacity(_mm_set1_epi16(static_cast<int16_t>(opacity8))),
        base(t.origin),
        stride(t.stride) {}

  __m128i Shade(__m128i u, __m128i v, __m128i frame) const {
    alignas(16) int32_t offset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), TexelOffsets(u, v, strideAndOne));
    __m128i colour01;
    __m128i colour23;
    if constexpr (Bilinear) {
      const auto load = [&](int32_t at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at));
      };
      // c00 and c01 of pixels 0 and 1, and so on.
      const __m128i top01 = _mm_unpacklo_epi32(load(offset[0]), load(offset[1]));
      const __m128i top23 = _mm_unpacklo_epi32(load(offset[2]), load(offset[3]));
      const __m128i bottom01 =
          _mm_unpacklo_epi32(load(offset[0] + stride), load(offset[1] + stride));
      const __m128i bottom23 =
          _mm_unpacklo_epi32(load(offset[2] + stride), load(offset[3] + stride));
      const __m128i fx = _mm_and_si128(_mm_srli_epi32(u, 8), byteMask);
      const __m128i fy = _mm_and_si128(_mm_srli_epi32(v, 8), byteMask);
      __m128i fx01, fx23, fy01, fy23;
      SpreadWeights(fx, fx01, fx23);
      SpreadWeights(fy, fy01, fy23);
      const __m128i upper01 =
          Lerp16(k, _mm_unpacklo_epi8(top01, k.zero), _mm_unpackhi_epi8(top01, k.zero), fx01);
      const __m128i lower01 =
          Lerp16(k, _mm_unpacklo_epi8(bottom01, k.zero), _mm_unpackhi_epi8(bottom01, k.zero), fx01);
      const __m128i upper23 =
          Lerp16(k, _mm_unpacklo_epi8(top23, k.zero), _mm_unpackhi_epi8(top23, k.zero), fx23);
      const __m128i lower23 =
          Lerp16(k, _mm_unpacklo_epi8(bottom23, k.zero), _mm_unpackhi_epi8(bottom23, k.zero), fx23);
      colour01 = Lerp16(k, upper01, lower01, fy01);
      colour23 = Lerp16(k, upper23, lower23, fy23);
    } else {
      const auto load = [&](int32_t at) {
        return _mm_cvtsi32_si128(static_cast<int32_t>(base[at]));
      };
      const __m128i all = _mm_unpacklo_epi64(_mm_unpacklo_epi32(load(offset[0]), load(offset[1])),
                                             _mm_unpacklo_epi32(load(offset[2]), load(offset[3])));
      colour01 = _mm_unpacklo_epi8(all, k.zero);
      colour23 = _mm_unpackhi_epi8(all, k.zero);
    }
    __m128i out;
    if constexpr (Mode == BlendMode::Add) {
      out = _mm_adds_epu8(frame,
                          _mm_packus_epi16(ShadePair<Mode, Opaque>(k, colour01, k.zero, opacity),
                                           ShadePair<Mode, Opaque>(k, colour23, k.zero, opacity)));
    } else {
      out = _mm_packus_epi16(
          ShadePair<Mode, Opaque>(k, colour01, _mm_unpacklo_epi8(frame, k.zero), opacity),
          ShadePair<Mode, Opaque>(k, colour23, _mm_unpackhi_epi8(frame, k.zero), opacity));
    }
    return _mm_and_si128(out, rgb32);  // the frame holds no alpha
  }
};

template <bool Bilinear, BlendMode Mode, bool Opaque>
void Sse2Span(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
              const SpanParams& p) {
  const GroupShader<Bilinear, Mode, Opaque> shader(*p.texture, p.opacity8);
  const int64_t bias = Bilinear ? HalfTexel : 0;
  const int64_t u0 = u - bias;
  const int64_t v0 = v - bias;
  const int32_t groups = count / 4;
  // Four pixels' coordinates from `from` on.
  const auto lanes = [](int64_t from, int64_t step) {
    return _mm_setr_epi32(Wrap(from), Wrap(from + step), Wrap(from + 2 * step),
                          Wrap(from + 3 * step));
  };
  __m128i uu = lanes(u0, du);
  __m128i vv = lanes(v0, dv);
  const __m128i du4 = _mm_set1_epi32(Wrap(4 * du));
  const __m128i dv4 = _mm_set1_epi32(Wrap(4 * dv));
  const int32_t rest = count - groups * 4;
  // A run of more than four ends with a whole group of its last four
  // pixels, shaded first, over the frame as it was; the groups before it
  // then give the pixels they share with it the same values.
  const bool endGroup = groups > 0 && rest != 0;
  __m128i end = _mm_setzero_si128();
  // Formed only with an end group: for a shorter run it would point before
  // the run, out of the frame at its start.
  uint32_t* const endAt = endGroup ? dst + count - 4 : dst;
  if (endGroup) {
    const int64_t last = count - 4;
    end = shader.Shade(lanes(u0 + last * du, du), lanes(v0 + last * dv, dv),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(endAt)));
  }
  for (int32_t g = 0; g < groups; ++g, dst += 4) {
    const __m128i frame = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), shader.Shade(uu, vv, frame));
    uu = _mm_add_epi32(uu, du4);
    vv = _mm_add_epi32(vv, dv4);
  }
  if (endGroup) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(endAt), end);
    return;
  }
  if (rest == 0) return;
  // The last one to three pixels as a group of four whose extra lanes repeat
  // the last pixel's lookups (so they stay inside the texture) and are
  // thrown away.
  const int64_t first = static_cast<int64_t>(groups) * 4;
  int32_t lu[4];
  int32_t lv[4];
  alignas(16) uint32_t pixels[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t at = first + (i < rest ? i : rest - 1);
    lu[i] = Wrap(u0 + at * du);
    lv[i] = Wrap(v0 + at * dv);
    if (i < rest) pixels[i] = dst[i];
  }
  const __m128i frame = _mm_load_si128(reinterpret_cast<const __m128i*>(pixels));
  _mm_store_si128(reinterpret_cast<__m128i*>(pixels),
                  shader.Shade(_mm_setr_epi32(lu[0], lu[1], lu[2], lu[3]),
                               _mm_setr_epi32(lv[0], lv[1], lv[2], lv[3]), frame));
  for (int32_t i = 0; i < rest; ++i) dst[i] = pixels[i];
}

template <BlendMode Mode>
void SetSpans(SpanTable& t) {
  constexpr int m = static_cast<int>(Mode);
  t.spans[m][0][0] = Sse2Span<false, Mode, false>;
  t.spans[m][0][1] = Sse2Span<false, Mode, true>;
  t.spans[m][1][0] = Sse2Span<true, Mode, false>;
  t.spans[m][1][1] = Sse2Span<true, Mode, true>;
}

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
  const __m128d held = _mm_min_pd(_mm_max_pd(scaled, _mm_set1_pd(-CoordinateLimit)),
                                  _mm_set1_pd(CoordinateLimit));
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
    SetSpans<BlendMode::Mix>(t);
    SetSpans<BlendMode::Add>(t);
    t.bounds = Sse2Bounds;
    t.startRows = Sse2StartRows;
    return t;
  }();
  return table;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_SSE2
