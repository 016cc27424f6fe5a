// The AVX2 spans: eight pixels at a time, on the 128-bit spans' terms, with
// the row work of their level (the row cut's bounds two directions to a
// register, the row starts four rows at a time). Only the functions here
// are compiled for AVX2 (by target attribute, not for the whole file, so
// that no inline function this file shares with others is kept in an AVX2
// build), and they are called only when the processor has it.
#include "raster/spans.h"

#if VELMORA_HAVE_AVX2

#include <immintrin.h>

#define VELMORA_AVX2 __attribute__((target("avx2")))
#define VELMORA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace velmora::software {

namespace {

// A group's eight pixels are shaded 16 bits a channel in two registers:
// A holds pixels 0, 1 | 4, 5 and B pixels 2, 3 | 6, 7 (by 128-bit half), as
// the in-lane widening of pixels 0 to 7 gives them, so that the in-lane
// packing gives the pixels back in order. The coordinates' lanes and the
// texel offsets (for the loads) are in pixel order.

// Where a filtered span's lookups read, which the spans walk in scalar
// registers beside their vector work (taking them out of vector lanes costs
// more): byte offsets of texel entries of 2^Shift bytes, so that the loads
// need no scaling. Coordinates are held one texel on, and offsets count
// from the first stored texel (`origin - stride - 1`): on lookups within
// the stored border every coordinate then lies in [0, 2^31), and two
// pixels' coordinates share a 64-bit register, one in each 32-bit half,
// without reaching into each other.
template <int Shift>
struct IndexWalk {
  // Unsigned, so that a walk set up for a span too short to use it (whose
  // second pixel may lie far outside) wraps instead of overflowing.
  static constexpr uint64_t Halves = 0x0000FFFF0000FFFFull;
  uint64_t u;  // pixel 2k's coordinate in the low half, 2k + 1's in the high
  uint64_t v;
  uint64_t du;  // two pixels' step in each half
  uint64_t dv;
  uint64_t stride;  // in bytes

  // From the first pixel's coordinates (filter offset taken off) and the
  // steps per pixel.
  IndexWalk(int64_t u0, int64_t v0, int64_t stepU, int64_t stepV, int32_t rowStride)
      : u(Start(u0, stepU)),
        v(Start(v0, stepV)),
        du(Both(stepU)),
        dv(Both(stepV)),
        stride(static_cast<uint64_t>(rowStride) << Shift) {}

  static uint64_t Start(int64_t first, int64_t step) {
    const uint64_t held = static_cast<uint64_t>(first + TexelOne);
    return ((held + static_cast<uint64_t>(step)) << 32) + held;
  }
  static uint64_t Both(int64_t step) {
    const uint64_t twice = static_cast<uint64_t>(step) * 2;
    return (twice << 32) + twice;
  }

  // The next two pixels' offsets: the first in the low 32 bits. The
  // column's offset comes straight from the coordinate's whole part,
  // shifted into place (what the shift brings in of the fraction is masked
  // off).
  uint64_t Next() {
    uint64_t pair = ((v >> 16) & Halves) * stride + ((u >> (16 - Shift)) & (Halves << Shift));
    // Keeps the compiler from moving the walk into vector lanes.
    asm("" : "+r"(pair));
    u += du;
    v += dv;
    return pair;
  }

  // The next pixel's coordinates, one texel on, for a walk that goes on a
  // pixel at a time.
  uint32_t NextU() const { return static_cast<uint32_t>(u); }
  uint32_t NextV() const { return static_cast<uint32_t>(v); }
};

// One offset of a walk held one texel on (see IndexWalk); `stride` in bytes.
template <int Shift>
inline int32_t HeldOffset(uint32_t u, uint32_t v, uint64_t stride) {
  return static_cast<int32_t>(((u >> 16) << Shift) + (v >> 16) * stride);
}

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

// A group's eight texel offsets as the walk gives them: pixels 2k and
// 2k + 1 in the low and high halves of pair[k].
struct GroupOffsets {
  uint64_t pair[4];
  int64_t operator[](int pixel) const {
    return static_cast<int64_t>((pair[pixel >> 1] >> (32 * (pixel & 1))) & 0xFFFFFFFFu);
  }
};

// The texel pairs (a texel and its right neighbour) at four offsets (in
// bytes from `base`), as 64-bit lanes.
VELMORA_AVX2_INLINE __m256i Pairs(const char* base, int64_t o0, int64_t o1, int64_t o2,
                                  int64_t o3) {
  const auto pair = [base](int64_t at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at));
  };
  const auto high = [base](__m128i low, int64_t at) {
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(base + at)));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(high(pair(o0), o1)), high(pair(o2), o3), 1);
}

// The four texels of a lookup at two offsets (in bytes from `corners`), one
// in each 128-bit half.
VELMORA_AVX2_INLINE __m256i Corners(const char* corners, int64_t low, int64_t high) {
  const auto at = [corners](int64_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(corners + offset));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(at(low)), at(high), 1);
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

// How a group finds its texels: by nearest texel, or filtered from texel
// pairs or from the four-texel form (Texture::corners).
enum class Lookup { Nearest, Pairs, Corners };

template <Lookup Find, BlendMode Mode, bool Opaque>
struct WideGroupShader {
  static constexpr bool Bilinear = Find != Lookup::Nearest;
  // An opaque texture adds with alpha = opacity on every colour channel and
  // nothing on the alpha channel, which so stays 0 in the frame.
  static constexpr bool AlphaFree = Mode == BlendMode::Add && Opaque;

  __m256i zero;
  __m256i strideAndOne;
  __m256i highHalves;
  __m256i opacity;
  __m256i rgb32;
  __m256i weightMask;
  const uint32_t* base;
  const char* texels;   // the first stored texel, where filtering offsets count from
  const char* corners;  // likewise in the four-texel form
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
        base(t.origin),
        texels(reinterpret_cast<const char*>(t.origin - t.stride - 1)),
        corners(t.corners == nullptr
                    ? nullptr
                    : reinterpret_cast<const char*>(t.corners - 4 * (t.stride + 1))),
        stride(t.stride) {}

  // The fraction of each lane's coordinate times 128, spread over the four
  // channels of its pixel: A's pixels into `low`, B's into `high`.
  VELMORA_AVX2_INLINE void Weights(__m256i c, __m256i& low, __m256i& high) const {
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(c, 1), weightMask);
    const __m256i paired = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    low = _mm256_unpacklo_epi32(paired, paired);
    high = _mm256_unpackhi_epi32(paired, paired);
  }

  // The lanes' coordinates u, v and (filtering) their texel offsets `o`
  // (see IndexWalk).
  VELMORA_AVX2_INLINE __m256i Shade(__m256i u, __m256i v, const GroupOffsets& o,
                                    __m256i frame) const {
    __m256i colourA;  // pixels 0, 1 | 4, 5
    __m256i colourB;  // pixels 2, 3 | 6, 7
    if constexpr (Bilinear) {
      // In each 128-bit half of topA and bottomA, two pixels' texels in the
      // order left, left, right, right (as the widening wants them): pairs
      // reordered, or the four-texel forms of the two interleaved.
      __m256i topA, topB, bottomA, bottomB;
      if constexpr (Find == Lookup::Corners) {
        const __m256i a0 = Corners(corners, o[0], o[4]);
        const __m256i a1 = Corners(corners, o[1], o[5]);
        const __m256i b0 = Corners(corners, o[2], o[6]);
        const __m256i b1 = Corners(corners, o[3], o[7]);
        topA = _mm256_unpacklo_epi32(a0, a1);
        bottomA = _mm256_unpackhi_epi32(a0, a1);
        topB = _mm256_unpacklo_epi32(b0, b1);
        bottomB = _mm256_unpackhi_epi32(b0, b1);
      } else {
        // Each 64-bit load takes a texel and its right neighbour. (Loads
        // beat the gather instructions here.)
        const char* below = texels + stride * static_cast<int32_t>(sizeof(uint32_t));
        topA = _mm256_shuffle_epi32(Pairs(texels, o[0], o[1], o[4], o[5]), 0xD8);
        topB = _mm256_shuffle_epi32(Pairs(texels, o[2], o[3], o[6], o[7]), 0xD8);
        bottomA = _mm256_shuffle_epi32(Pairs(below, o[0], o[1], o[4], o[5]), 0xD8);
        bottomB = _mm256_shuffle_epi32(Pairs(below, o[2], o[3], o[6], o[7]), 0xD8);
      }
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
      (void)o;
      const __m256i packed =
          _mm256_or_si256(_mm256_and_si256(u, highHalves), _mm256_srli_epi32(v, 16));
      const __m256i offsets = _mm256_madd_epi16(packed, strideAndOne);
      const auto* stored = reinterpret_cast<const int*>(base);
      // Texels of pixels 0 to 7; in-lane they widen to A's and B's.
      const __m256i all = _mm256_i32gather_epi32(stored, offsets, 4);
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
// to 7, lane j takes pixel min(j, rest - 1).
struct TailLanes {
  alignas(32) int32_t lanes[8][8];
  alignas(32) int32_t masks[8][8];  // pixel i < rest, in pixel order
  constexpr TailLanes() : lanes(), masks() {
    for (int rest = 1; rest < 8; ++rest) {
      for (int j = 0; j < 8; ++j) {
        lanes[rest][j] = j < rest - 1 ? j : rest - 1;
        masks[rest][j] = j < rest ? -1 : 0;
      }
    }
  }
};
constexpr TailLanes Tails;

// The texel offsets of a group's eight pixels.
template <int Shift>
VELMORA_AVX2_INLINE void WalkGroup(IndexWalk<Shift>& walk, GroupOffsets& o) {
  for (uint64_t& pair : o.pair) pair = walk.Next();
}

// The offsets of the last one to seven pixels; the lanes past them repeat
// the last one's.
template <int Shift>
VELMORA_AVX2_INLINE void WalkRest(const IndexWalk<Shift>& walk, int64_t du, int64_t dv,
                                  int32_t rest, GroupOffsets& o) {
  uint32_t u = walk.NextU();
  uint32_t v = walk.NextV();
  for (int k = 0; k < 8; ++k) {
    const uint64_t offset = static_cast<uint32_t>(HeldOffset<Shift>(u, v, walk.stride));
    o.pair[k >> 1] = (k & 1) != 0 ? o.pair[k >> 1] | (offset << 32) : offset;
    if (k < rest - 1) {
      u += static_cast<uint32_t>(du);
      v += static_cast<uint32_t>(dv);
    }
  }
}

// What a quad's spans share: the shader and the lanes' coordinate steps.
template <Lookup Find, BlendMode Mode, bool Opaque>
struct WideSpans {
  using Shader = WideGroupShader<Find, Mode, Opaque>;
  static constexpr int64_t Bias = Shader::Bilinear ? HalfTexel : 0;
  // Bytes per texel entry as a power of two: four texels, or one.
  static constexpr int Shift = Find == Lookup::Corners ? 4 : 2;

  Shader shader;
  __m256i laneU;  // each lane's pixel times the step
  __m256i laneV;
  __m256i du8;
  __m256i dv8;
  int64_t du;
  int64_t dv;
  int32_t stride;

  VELMORA_AVX2_INLINE WideSpans(const SpanParams& p, int64_t stepU, int64_t stepV)
      : shader(*p.texture, p.opacity8),
        laneU(Lanes(stepU)),
        laneV(Lanes(stepV)),
        du8(_mm256_set1_epi32(Wrap(8 * stepU))),
        dv8(_mm256_set1_epi32(Wrap(8 * stepV))),
        du(stepU),
        dv(stepV),
        stride(p.texture->stride) {}

  // Lane coordinates in 32-bit wrapping arithmetic, which agrees with the
  // 64-bit steps in the low 32 bits.
  static VELMORA_AVX2_INLINE __m256i Lanes(int64_t step) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(Wrap(step)),
                              _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }

  // Where pixels from the coordinates u, v on start: the lanes'
  // coordinates (filter offset taken off) and the walk of their offsets.
  struct Start {
    __m256i u;
    __m256i v;
    IndexWalk<Shift> walk;
  };
  VELMORA_AVX2_INLINE Start At(int64_t u, int64_t v) const {
    return Start{_mm256_add_epi32(_mm256_set1_epi32(Wrap(u - Bias)), laneU),
                 _mm256_add_epi32(_mm256_set1_epi32(Wrap(v - Bias)), laneV),
                 IndexWalk<Shift>(u - Bias, v - Bias, du, dv, stride)};
  }

  // The eight pixels from `dst` on, shaded over the frame as it is now.
  VELMORA_AVX2_INLINE __m256i Group(const uint32_t* dst, int64_t u, int64_t v) const {
    Start start = At(u, v);
    GroupOffsets o{};
    if constexpr (Shader::Bilinear) WalkGroup(start.walk, o);
    return shader.Shade(start.u, start.v, o,
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)));
  }

  VELMORA_AVX2_INLINE void Draw(uint32_t* dst, int32_t count, int64_t u, int64_t v) const {
    if (count > 8 && count % 8 != 0) {
      // A run of more than eight ends with a whole group of its last eight
      // pixels, shaded first, over the frame as it was; the groups before
      // it then give the pixels they share with it the same values.
      const int64_t last = count - 8;
      const __m256i end = Group(dst + last, u + last * du, v + last * dv);
      DrawGroups(dst, count / 8, u, v);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + last), end);
      return;
    }
    DrawGroups(dst, count / 8, u, v);
    if (count < 8) DrawRest(dst, count, u, v);
  }

  VELMORA_AVX2_INLINE void DrawGroups(uint32_t* dst, int32_t groups, int64_t u, int64_t v) const {
    Start start = At(u, v);
    GroupOffsets o{};
    for (const uint32_t* const stop = dst + 8 * static_cast<int64_t>(groups); dst != stop;
         dst += 8) {
      if constexpr (Shader::Bilinear) WalkGroup(start.walk, o);
      const __m256i frame = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                          shader.Shade(start.u, start.v, o, frame));
      start.u = _mm256_add_epi32(start.u, du8);
      start.v = _mm256_add_epi32(start.v, dv8);
    }
  }

  // A run of one to seven pixels as a group whose extra lanes repeat the
  // last pixel's lookups and leave the frame alone.
  VELMORA_AVX2_INLINE void DrawRest(uint32_t* dst, int32_t rest, int64_t u, int64_t v) const {
    const Start start = At(u, v);
    GroupOffsets o{};
    if constexpr (Shader::Bilinear) WalkRest(start.walk, du, dv, rest, o);
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(Tails.lanes[rest]));
    const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(Tails.masks[rest]));
    auto* const at = reinterpret_cast<int*>(dst);
    const __m256i frame = _mm256_maskload_epi32(at, mask);
    _mm256_maskstore_epi32(at, mask,
                           shader.Shade(_mm256_permutevar8x32_epi32(start.u, lanes),
                                        _mm256_permutevar8x32_epi32(start.v, lanes), o, frame));
  }
};

template <Lookup Find, BlendMode Mode, bool Opaque>
VELMORA_AVX2 void Avx2Rows(const SpanRow* rows, int32_t count, int64_t du, int64_t dv,
                           const SpanParams& p) {
  const WideSpans<Find, Mode, Opaque> spans(p, du, dv);
  for (int32_t k = 0; k < count; ++k) spans.Draw(rows[k].dst, rows[k].count, rows[k].u, rows[k].v);
}

// Filtered rows take the four-texel form when the texture has one.
template <BlendMode Mode, bool Opaque>
VELMORA_AVX2 void Avx2FilteredRows(const SpanRow* rows, int32_t count, int64_t du, int64_t dv,
                                   const SpanParams& p) {
  if (p.texture->corners != nullptr) {
    Avx2Rows<Lookup::Corners, Mode, Opaque>(rows, count, du, dv, p);
  } else {
    Avx2Rows<Lookup::Pairs, Mode, Opaque>(rows, count, du, dv, p);
  }
}

template <BlendMode Mode>
void SetRows(SpanTable& t, bool corners) {
  constexpr int m = static_cast<int>(Mode);
  t.rows[m][0][0] = Avx2Rows<Lookup::Nearest, Mode, false>;
  t.rows[m][0][1] = Avx2Rows<Lookup::Nearest, Mode, true>;
  if (corners) {
    t.rows[m][1][0] = Avx2FilteredRows<Mode, false>;
    t.rows[m][1][1] = Avx2FilteredRows<Mode, true>;
  } else {
    t.rows[m][1][0] = Avx2Rows<Lookup::Pairs, Mode, false>;
    t.rows[m][1][1] = Avx2Rows<Lookup::Pairs, Mode, true>;
  }
}

// The row cut's bounds as the SSE2 level works them out, with two
// directions to a register.
__attribute__((target("avx"))) void AvxBounds(const RowCut& cut, int64_t firstRow, int32_t count,
                                              double* from, double* to) {
  const double top = static_cast<double>(firstRow);
  constexpr int Pairs = ContentDirectionCount / 2;
  __m256d lines[Pairs];
  __m256d pairSteps[Pairs];
  for (int p = 0; p < Pairs; ++p) {
    const int f = 2 * p;
    const int g = f + 1;
    lines[p] = _mm256_set_pd(
        -(cut.highStart[g] + cut.slope[g] * top), cut.lowStart[g] + cut.slope[g] * top,
        -(cut.highStart[f] + cut.slope[f] * top), cut.lowStart[f] + cut.slope[f] * top);
    pairSteps[p] = _mm256_set_pd(-cut.slope[g], cut.slope[g], -cut.slope[f], cut.slope[f]);
  }
  const __m128d negate = _mm_set_pd(-0.0, 0.0);
  for (int32_t k = 0; k < count; ++k) {
    const __m256d wide =
        _mm256_max_pd(_mm256_max_pd(lines[0], lines[1]), _mm256_max_pd(lines[2], lines[3]));
    const __m128d both = _mm_max_pd(_mm256_castpd256_pd128(wide), _mm256_extractf128_pd(wide, 1));
    _mm_storel_pd(from + k, both);
    _mm_storeh_pd(to + k, _mm_xor_pd(both, negate));
    for (int p = 0; p < Pairs; ++p) lines[p] = _mm256_add_pd(lines[p], pairSteps[p]);
  }
}

// The row starts four rows at a time, with the same bits as the others:
// the numerators are exact in doubles (StartsWide), the products and
// quotients round as the scalar ones do, and floors and ceilings are
// exact. Every row is started; the row drawing passes over those the cut
// leaves out.
__attribute__((target("avx2"))) void StartRowsWide(const TextureMapping& m, const RowCut* cut, bool,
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
    const __m256d uHeld =
        _mm256_min_pd(_mm256_max_pd(_mm256_div_pd(_mm256_mul_pd(sNumber, uScale), det), low), high);
    const __m256d vHeld =
        _mm256_min_pd(_mm256_max_pd(_mm256_div_pd(_mm256_mul_pd(tNumber, vScale), det), low), high);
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.keepFirst + k),
                     _mm_blendv_epi8(first, left, none));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.keepEnd + k), _mm_blendv_epi8(end, left, none));
  }
}

SpanTable MakeAvx2Table(bool corners) {
  // The quads these rows do not draw (general blends) start their rows as
  // the SSE2 level does.
  SpanTable t = PlainSpanTable(corners ? SoftwareSpans::Widest : SoftwareSpans::Wide, true);
  SetRows<BlendMode::Mix>(t, corners);
  SetRows<BlendMode::Add>(t, corners);
  t.bounds = AvxBounds;
  t.startRows = Sse2StartRows;
  t.startRowsWide = StartRowsWide;
  return t;
}

}  // namespace

bool ProcessorHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

const SpanTable& Avx2SpanTable(bool corners) {
  static const SpanTable pairs = MakeAvx2Table(false);
  static const SpanTable quads = MakeAvx2Table(true);
  return corners ? quads : pairs;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_AVX2
