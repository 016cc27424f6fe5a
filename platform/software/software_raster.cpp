#include "platform/software/software_raster.h"

#include <cstring>

#include "base/float_math.h"

// x86 only: a WebAssembly compiler may also offer these intrinsics (emulated
// with its own vectors), but there only the scalar spans are built.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define VELMORA_HAVE_SSE2 1
#else
#define VELMORA_HAVE_SSE2 0
#endif

// Eight-pixel spans with AVX2, compiled for that instruction set alone and
// picked at run time when the processor has it.
#if VELMORA_HAVE_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VELMORA_HAVE_AVX2 1
#define VELMORA_AVX2 __attribute__((target("avx2")))
#define VELMORA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#else
#define VELMORA_HAVE_AVX2 0
#endif

namespace velmora::software {

namespace {

SpanLevel RequestedSpans = SpanLevel::Widest;

SpanLevel AvailableSpans() {
#if VELMORA_HAVE_AVX2
  static const bool HasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (HasAvx2) return SpanLevel::Widest;
#endif
  return VELMORA_HAVE_SSE2 ? SpanLevel::Sse2 : SpanLevel::Scalar;
}

enum class BlendMode { Mix, Add, General };

constexpr int64_t SubPixel = 256;      // corner coordinates in 1/256 pixel
constexpr int64_t HalfSubPixel = 128;  // a pixel centre's offset
constexpr int32_t TexelOne = 65536;    // texture coordinates in 1/65536 texel
constexpr int32_t HalfTexel = 32768;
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

// floor(v), held within the coordinate limit (v is never NaN here).
int64_t FloorHeld(double v) {
  const double held =
      v < -CoordinateLimit ? -CoordinateLimit : (v > CoordinateLimit ? CoordinateLimit : v);
  const int32_t truncated = static_cast<int32_t>(held);
  return truncated - (static_cast<double>(truncated) > held ? 1 : 0);
}

// Nearest integer, halves up, held within the coordinate limit; for the
// per-pixel texture steps.
int64_t RoundHeld(double v) {
  if (!(v > -CoordinateLimit)) return -static_cast<int64_t>(CoordinateLimit);
  if (v > CoordinateLimit) return static_cast<int64_t>(CoordinateLimit);
  const double below = FloorD(v);
  return static_cast<int64_t>(below) + (v - below >= 0.5 ? 1 : 0);
}

int64_t ClampI64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// --- per-pixel arithmetic (the reference every span path matches) --------

uint32_t LerpTexel(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256u - f;
  const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

uint32_t FetchNearest(const Texture& t, int32_t u, int32_t v) {
  return t.origin[(v >> 16) * t.stride + (u >> 16)];
}

uint32_t FetchBilinear(const Texture& t, int32_t u, int32_t v) {
  const int32_t us = u - HalfTexel;
  const int32_t vs = v - HalfTexel;
  const uint32_t* p = t.origin + (vs >> 16) * t.stride + (us >> 16);
  const uint32_t fx = static_cast<uint32_t>(us >> 8) & 0xFFu;
  const uint32_t fy = static_cast<uint32_t>(vs >> 8) & 0xFFu;
  return LerpTexel(LerpTexel(p[0], p[1], fx), LerpTexel(p[t.stride], p[t.stride + 1], fx), fy);
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

uint32_t MixTexel(uint32_t frame, uint32_t texel, uint32_t opacity8) {
  const uint32_t a = Div255((texel >> 24) * opacity8);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= Div255(Channel(texel, shift) * a + Channel(frame, shift) * (255u - a)) << shift;
  }
  return out;
}

uint32_t AddTexel(uint32_t frame, uint32_t texel, uint32_t opacity8) {
  const uint32_t a = Div255((texel >> 24) * opacity8);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = Channel(frame, shift) + Div255(Channel(texel, shift) * a);
    out |= (sum > 255u ? 255u : sum) << shift;
  }
  return out;
}

// A D3DBLEND factor for one channel, 0..255; the frame's alpha reads as 255.
uint32_t Factor(int32_t code, uint32_t colour, uint32_t alpha, uint32_t frame) {
  switch (code) {
    case 1:
      return 0;  // zero
    case 2:
      return 255;  // one
    case 3:
      return colour;  // source colour
    case 4:
      return 255 - colour;  // inverse source colour
    case 5:
      return alpha;  // source alpha
    case 6:
      return 255 - alpha;  // inverse source alpha
    case 7:
      return 255;  // destination alpha
    case 8:
      return 0;  // inverse destination alpha
    case 9:
      return frame;  // destination colour
    case 10:
      return 255 - frame;  // inverse destination colour
    case 11:
      return 0;  // saturated source alpha: min(a, 1 - 1)
    default:
      return 0;
  }
}

uint32_t GeneralTexel(uint32_t frame, uint32_t texel, uint32_t opacity8, int32_t source,
                      int32_t destination) {
  const uint32_t a = Div255((texel >> 24) * opacity8);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = Channel(texel, shift);
    const uint32_t d = Channel(frame, shift);
    const uint32_t sum = c * Factor(source, c, a, d) + d * Factor(destination, c, a, d);
    const uint32_t value = (sum + 127u) / 255u;
    out |= (value > 255u ? 255u : value) << shift;
  }
  return out;
}

struct SpanParams {
  const Texture* texture;
  uint32_t opacity8;
  int32_t sourceFactor;
  int32_t destinationFactor;
};

// One row's run of covered pixels. u, v are the texture coordinates of the
// first pixel; with Clamp they are held inside the image before each lookup
// (the border texels then repeat), otherwise they are known to stay within
// the stored border.
template <bool Bilinear, BlendMode Mode, bool Clamp>
void ScalarSpan(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
                const SpanParams& p) {
  const Texture& t = *p.texture;
  const int64_t maxU = static_cast<int64_t>(t.width) * TexelOne;
  const int64_t maxV = static_cast<int64_t>(t.height) * TexelOne;
  for (int32_t k = 0; k < count; ++k, u += du, v += dv) {
    const int32_t su = static_cast<int32_t>(Clamp ? ClampI64(u, 0, maxU) : u);
    const int32_t sv = static_cast<int32_t>(Clamp ? ClampI64(v, 0, maxV) : v);
    const uint32_t texel = Bilinear ? FetchBilinear(t, su, sv) : FetchNearest(t, su, sv);
    if constexpr (Mode == BlendMode::Mix) {
      dst[k] = MixTexel(dst[k], texel, p.opacity8);
    } else if constexpr (Mode == BlendMode::Add) {
      dst[k] = AddTexel(dst[k], texel, p.opacity8);
    } else {
      dst[k] = GeneralTexel(dst[k], texel, p.opacity8, p.sourceFactor, p.destinationFactor);
    }
  }
}

#if VELMORA_HAVE_SSE2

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

inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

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
void VectorSpan(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
                const SpanParams& p) {
  const GroupShader<Bilinear, Mode, Opaque> shader(*p.texture, p.opacity8);
  const int64_t bias = Bilinear ? HalfTexel : 0;
  const int64_t u0 = u - bias;
  const int64_t v0 = v - bias;
  const int32_t groups = count / 4;
  __m128i uu = _mm_setr_epi32(Wrap(u0), Wrap(u0 + du), Wrap(u0 + 2 * du), Wrap(u0 + 3 * du));
  __m128i vv = _mm_setr_epi32(Wrap(v0), Wrap(v0 + dv), Wrap(v0 + 2 * dv), Wrap(v0 + 3 * dv));
  const __m128i du4 = _mm_set1_epi32(Wrap(4 * du));
  const __m128i dv4 = _mm_set1_epi32(Wrap(4 * dv));
  for (int32_t g = 0; g < groups; ++g, dst += 4) {
    const __m128i frame = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), shader.Shade(uu, vv, frame));
    uu = _mm_add_epi32(uu, du4);
    vv = _mm_add_epi32(vv, dv4);
  }
  const int32_t rest = count - groups * 4;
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

#endif  // VELMORA_HAVE_SSE2

#if VELMORA_HAVE_AVX2

// The same lane-by-lane steps as GroupShader, eight pixels at a time: the
// low 128 bits of each register hold pixels 0 to 3, the high ones 4 to 7, so
// every in-lane unpack and pack keeps the four-pixel layout.
VELMORA_AVX2_INLINE __m256i Div255x16(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

VELMORA_AVX2_INLINE __m256i Lerp16x16(__m256i a, __m256i b, __m256i f) {
  const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, g), _mm256_mullo_epi16(b, f)), 8);
}

VELMORA_AVX2_INLINE void SpreadWeights16(__m256i w, __m256i& low, __m256i& high) {
  const __m256i paired = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  low = _mm256_unpacklo_epi32(paired, paired);
  high = _mm256_unpackhi_epi32(paired, paired);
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

VELMORA_AVX2_INLINE __m256i Join(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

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

  VELMORA_AVX2_INLINE __m128i Load2(int32_t at) const {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + at));
  }
  VELMORA_AVX2_INLINE __m128i Load1(int32_t at) const {
    return _mm_cvtsi32_si128(static_cast<int32_t>(base[at]));
  }

  VELMORA_AVX2_INLINE __m256i Shade(__m256i u, __m256i v, __m256i frame) const {
    alignas(32) int32_t o[8];
    const __m256i packed =
        _mm256_or_si256(_mm256_and_si256(u, highHalves), _mm256_srli_epi32(v, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o), _mm256_madd_epi16(packed, strideAndOne));
    __m256i colourA;  // pixels 0, 1 | 4, 5
    __m256i colourB;  // pixels 2, 3 | 6, 7
    if constexpr (Bilinear) {
      const __m256i topA = Join(_mm_unpacklo_epi32(Load2(o[0]), Load2(o[1])),
                                _mm_unpacklo_epi32(Load2(o[4]), Load2(o[5])));
      const __m256i topB = Join(_mm_unpacklo_epi32(Load2(o[2]), Load2(o[3])),
                                _mm_unpacklo_epi32(Load2(o[6]), Load2(o[7])));
      const __m256i bottomA = Join(_mm_unpacklo_epi32(Load2(o[0] + stride), Load2(o[1] + stride)),
                                   _mm_unpacklo_epi32(Load2(o[4] + stride), Load2(o[5] + stride)));
      const __m256i bottomB = Join(_mm_unpacklo_epi32(Load2(o[2] + stride), Load2(o[3] + stride)),
                                   _mm_unpacklo_epi32(Load2(o[6] + stride), Load2(o[7] + stride)));
      __m256i fxA, fxB, fyA, fyB;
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
VELMORA_AVX2 void WideSpan(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du,
                           int64_t dv, const SpanParams& p) {
  const WideGroupShader<Bilinear, Mode, Opaque> shader(*p.texture, p.opacity8);
  const int64_t bias = Bilinear ? HalfTexel : 0;
  const int64_t u0 = u - bias;
  const int64_t v0 = v - bias;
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

#endif  // VELMORA_HAVE_AVX2

using SpanFunction = void (*)(uint32_t*, int32_t, int64_t, int64_t, int64_t, int64_t,
                              const SpanParams&);

template <bool Bilinear, BlendMode Mode>
SpanFunction PickFast(bool opaque) {
  if constexpr (Mode != BlendMode::General) {
    const SpanLevel level = RequestedSpans < AvailableSpans() ? RequestedSpans : AvailableSpans();
#if VELMORA_HAVE_AVX2
    if (level == SpanLevel::Widest) {
      return opaque ? WideSpan<Bilinear, Mode, true> : WideSpan<Bilinear, Mode, false>;
    }
#endif
#if VELMORA_HAVE_SSE2
    if (level != SpanLevel::Scalar) {
      return opaque ? VectorSpan<Bilinear, Mode, true> : VectorSpan<Bilinear, Mode, false>;
    }
#endif
    (void)level;
  }
  (void)opaque;
  return ScalarSpan<Bilinear, Mode, false>;
}

template <bool Bilinear>
void PickSpans(BlendMode mode, bool opaque, SpanFunction& fast, SpanFunction& clamped) {
  switch (mode) {
    case BlendMode::Mix:
      fast = PickFast<Bilinear, BlendMode::Mix>(opaque);
      clamped = ScalarSpan<Bilinear, BlendMode::Mix, true>;
      break;
    case BlendMode::Add:
      fast = PickFast<Bilinear, BlendMode::Add>(opaque);
      clamped = ScalarSpan<Bilinear, BlendMode::Add, true>;
      break;
    case BlendMode::General:
      fast = PickFast<Bilinear, BlendMode::General>(opaque);
      clamped = ScalarSpan<Bilinear, BlendMode::General, true>;
      break;
  }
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

  void Start(const ContentBounds& content, int64_t x0, int64_t y0, int64_t e1x, int64_t e1y,
             int64_t e2x, int64_t e2y, double uScale, double vScale, double det,
             int64_t firstColumn, int64_t endColumn, int64_t endRow) {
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
  }

  // The run [first, end) of columns within [left, right) that may change;
  // first >= end when none can.
  void Columns(int64_t row, int64_t left, int64_t right, int64_t& first, int64_t& end) const {
    const double y = static_cast<double>(row);
    double lo = static_cast<double>(left);
    double hi = static_cast<double>(right - 1);
    for (int f = 0; f < ContentDirectionCount; ++f) {
      const double from = lowStart[f] + slope[f] * y;
      const double to = highStart[f] + slope[f] * y;
      lo = from > lo ? from : lo;
      hi = to < hi ? to : hi;
    }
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

}  // namespace

void SetSpanLevel(SpanLevel level) { RequestedSpans = level; }

ContentBounds MeasureContent(const uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                             uint32_t mask) {
  // Texel extremes of a * i + b * j in each direction, and the box of the
  // counting texels.
  int64_t low[ContentDirectionCount];
  int64_t high[ContentDirectionCount];
  for (int f = 0; f < ContentDirectionCount; ++f) {
    low[f] = INT64_MAX;
    high[f] = INT64_MIN;
  }
  for (int32_t j = 0; j < height; ++j) {
    const uint32_t* row = origin + static_cast<int64_t>(j) * stride;
    for (int32_t i = 0; i < width; ++i) {
      if ((row[i] & mask) == 0) continue;
      for (int f = 0; f < ContentDirectionCount; ++f) {
        const int64_t form =
            int64_t{ContentDirections[f][0]} * i + int64_t{ContentDirections[f][1]} * j;
        low[f] = form < low[f] ? form : low[f];
        high[f] = form > high[f] ? form : high[f];
      }
    }
  }
  ContentBounds bounds;
  if (low[0] == INT64_MAX) return bounds;
  bounds.empty = false;
  // Directions 0 and 1 are i and j: the box of the counting texels.
  bounds.interior = low[0] >= 1 && high[0] <= width - 2 && low[1] >= 1 && high[1] <= height - 2;
  bounds.whole = true;
  for (int f = 0; f < ContentDirectionCount; ++f) {
    const int64_t a = ContentDirections[f][0];
    const int64_t b = ContentDirections[f][1];
    // The image's own extremes lie on its corner texels.
    const int64_t cornerI = a > 0 ? width - 1 : 0;
    const int64_t cornerJ = b > 0 ? height - 1 : 0;
    const int64_t imageHigh = a * cornerI + b * cornerJ;
    const int64_t imageLow = a * (width - 1 - cornerI) + b * (height - 1 - cornerJ);
    bounds.whole = bounds.whole && low[f] == imageLow && high[f] == imageHigh;
    // Over the square of texel (i, j), a * u runs from a * (i - 1/2) to
    // a * (i + 3/2) when a >= 0 and the other way round when a < 0; b * v
    // likewise.
    const int64_t reachLow = HalfTexel * ((a >= 0 ? -a : 3 * a) + (b >= 0 ? -b : 3 * b));
    const int64_t reachHigh = HalfTexel * ((a >= 0 ? 3 * a : -a) + (b >= 0 ? 3 * b : -b));
    bounds.low[f] = low[f] * TexelOne + reachLow;
    bounds.high[f] = high[f] * TexelOne + reachHigh;
  }
  return bounds;
}

void CopyOpaque(const Target& target, const Texture& texture, int32_t x, int32_t y) {
  if (target.pixels == nullptr || texture.origin == nullptr) return;
  const int64_t left = x < 0 ? 0 : x;
  const int64_t top = y < 0 ? 0 : y;
  int64_t right = static_cast<int64_t>(x) + texture.width;
  int64_t bottom = static_cast<int64_t>(y) + texture.height;
  if (right > target.width) right = target.width;
  if (bottom > target.height) bottom = target.height;
  if (left >= right || top >= bottom) return;
  const int32_t count = static_cast<int32_t>(right - left);
  for (int64_t row = top; row < bottom; ++row) {
    uint32_t* dst = target.pixels + row * target.width + left;
    const uint32_t* src = texture.origin + (row - y) * texture.stride + (left - x);
    if (texture.alphaFree) {
      std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint32_t));
      continue;
    }
    int32_t i = 0;
#if VELMORA_HAVE_SSE2
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= count; i += 4) {
      const __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_and_si128(texels, colourMask));
    }
#endif
    for (; i < count; ++i) dst[i] = src[i] & 0x00FFFFFFu;
  }
}

void DrawTexturedQuad(const Target& target, const Texture& texture, const float cornerX[4],
                      const float cornerY[4], const Shading& shading) {
  if (target.pixels == nullptr || texture.origin == nullptr) return;
  BlendMode mode = BlendMode::General;
  if (shading.sourceFactor == 5 && shading.destinationFactor == 6) mode = BlendMode::Mix;
  if (shading.sourceFactor == 5 && shading.destinationFactor == 7) mode = BlendMode::Add;
  const uint32_t opacity8 = static_cast<uint32_t>(shading.opacity) & 0xFFu;
  if (opacity8 == 0 && mode != BlendMode::General) return;  // contributes nothing

  // Corners snapped to 1/256 pixel, in drawing order round the quad:
  // top-left, top-right, bottom-right, bottom-left (clockwise on screen).
  static constexpr int Ring[4] = {0, 1, 3, 2};
  int64_t px[4];
  int64_t py[4];
  for (int k = 0; k < 4; ++k) {
    const float fx = cornerX[Ring[k]];
    const float fy = cornerY[Ring[k]];
    if (!(fx >= -MaxCoordinate && fx <= MaxCoordinate && fy >= -MaxCoordinate &&
          fy <= MaxCoordinate)) {
      return;
    }
    px[k] = RoundToInt(fx * 256.0f);
    py[k] = RoundToInt(fy * 256.0f);
  }

  // Texture mapping from the top-left corner along the top and left sides.
  const int64_t e1x = px[1] - px[0];
  const int64_t e1y = py[1] - py[0];
  const int64_t e2x = px[3] - px[0];
  const int64_t e2y = py[3] - py[0];
  const int64_t det = e1x * e2y - e1y * e2x;
  if (det <= 0) return;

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
  const int64_t firstRow = ClampI64(CeilDiv(minY - HalfSubPixel, SubPixel), 0, target.height);
  const int64_t endRow = ClampI64(CeilDiv(maxY - HalfSubPixel, SubPixel), 0, target.height);
  const int64_t firstColumn = ClampI64(CeilDiv(minX - HalfSubPixel, SubPixel), 0, target.width);
  const int64_t endColumn = ClampI64(CeilDiv(maxX - HalfSubPixel, SubPixel), 0, target.width);
  if (firstRow >= endRow || firstColumn >= endColumn) return;

  // Edges going down bound a row on the right (a centre on them is outside),
  // edges going up bound it on the left (a centre on them is inside).
  // Horizontal edges are the row range's own ends: top in, bottom out.
  // A quad has at most three of either kind; idle edges fill the rest so
  // that the row loop runs a fixed count and keeps them in registers.
  constexpr int EdgeSlots = 3;
  EdgeBound leftEdges[EdgeSlots];
  EdgeBound rightEdges[EdgeSlots];
  int leftCount = 0;
  int rightCount = 0;
  const int64_t rowY = firstRow * SubPixel + HalfSubPixel;
  for (int k = 0; k < 4; ++k) {
    const int64_t x0 = px[k];
    const int64_t y0 = py[k];
    const int64_t dx = px[(k + 1) % 4] - x0;
    const int64_t dy = py[(k + 1) % 4] - y0;
    if (dy < 0) {
      // Inside when a*(cx - x0) + dx*(cy - y0) >= 0 with a = -dy:
      // column i >= ceil((-dx*(cy - y0) - a*(128 - x0)) / (256 a)).
      const int64_t a = -dy;
      leftEdges[leftCount++].Start(-dx * (rowY - y0) - a * (HalfSubPixel - x0), SubPixel * a,
                                   -dx * SubPixel);
    } else if (dy > 0) {
      // Inside when dx*(cy - y0) - dy*(cx - x0) > 0:
      // column i < ceil((dx*(cy - y0) - dy*(128 - x0)) / (256 dy)).
      rightEdges[rightCount++].Start(dx * (rowY - y0) - dy * (HalfSubPixel - x0), SubPixel * dy,
                                     dx * SubPixel);
    }
  }
  for (; leftCount < EdgeSlots; ++leftCount) leftEdges[leftCount].Idle(firstColumn);
  for (; rightCount < EdgeSlots; ++rightCount) rightEdges[rightCount].Idle(endColumn);

  const Texture& t = texture;
  const double detD = static_cast<double>(det);
  const double uScale = static_cast<double>(TexelOne) * t.width;
  const double vScale = static_cast<double>(TexelOne) * t.height;
  // Per pixel to the right: s grows by 256*e2y/det, t by -256*e1y/det.
  const int64_t du = RoundHeld(static_cast<double>(SubPixel * e2y) * uScale / detD);
  const int64_t dv = RoundHeld(static_cast<double>(-SubPixel * e1y) * vScale / detD);
  const int64_t lowU = -HalfTexel;
  const int64_t highU = static_cast<int64_t>(t.width) * TexelOne + HalfTexel;
  const int64_t lowV = -HalfTexel;
  const int64_t highV = static_cast<int64_t>(t.height) * TexelOne + HalfTexel;

  SpanFunction fast = nullptr;
  SpanFunction clamped = nullptr;
  if (shading.bilinear) {
    PickSpans<true>(mode, t.opaque, fast, clamped);
  } else {
    PickSpans<false>(mode, t.opaque, fast, clamped);
  }
  const SpanParams params{&t, opacity8, shading.sourceFactor, shading.destinationFactor};

  const ContentBounds* content = mode == BlendMode::Add   ? t.adding
                                 : mode == BlendMode::Mix ? t.mixing
                                                          : nullptr;
  if (content != nullptr && content->empty) return;  // nothing would change
  // Steps near the coordinate limit would void the error bounds the cut
  // relies on; such quads are far too thin to show anything anyway.
  constexpr int64_t StepLimit = int64_t{1} << 28;
  const bool cut = content != nullptr && !content->whole && RequestedSpans != SpanLevel::Scalar &&
                   du > -StepLimit && du < StepLimit && dv > -StepLimit && dv < StepLimit &&
                   t.width < 8192 && t.height < 8192;
  RowCut rowCut;
  if (cut) {
    rowCut.Start(*content, px[0], py[0], e1x, e1y, e2x, e2y, uScale, vScale, detD, firstColumn,
                 endColumn, endRow);
  }

  for (int64_t row = firstRow; row < endRow; ++row) {
    int64_t left = firstColumn;
    int64_t right = endColumn;
    for (int k = 0; k < EdgeSlots; ++k) {
      if (leftEdges[k].bound > left) left = leftEdges[k].bound;
      leftEdges[k].Next();
    }
    for (int k = 0; k < EdgeSlots; ++k) {
      if (rightEdges[k].bound < right) right = rightEdges[k].bound;
      rightEdges[k].Next();
    }
    if (left >= right) continue;

    // The columns whose lookups may reach the content. With the content
    // clear of the image's edge this holds even where lookups clamp, so a
    // row that misses it is left before its mapping is worked out.
    int64_t keepFirst = left;
    int64_t keepEnd = right;
    if (cut) {
      rowCut.Columns(row, left, right, keepFirst, keepEnd);
      if (keepFirst >= keepEnd && content->interior) continue;
    }

    // Texture coordinates at the first pixel's centre, rounded down.
    const int64_t cx = left * SubPixel + HalfSubPixel - px[0];
    const int64_t cy = row * SubPixel + HalfSubPixel - py[0];
    const int64_t sNumber = cx * e2y - cy * e2x;
    const int64_t tNumber = e1x * cy - e1y * cx;
    const int64_t u = FloorHeld(static_cast<double>(sNumber) * uScale / detD);
    const int64_t v = FloorHeld(static_cast<double>(tNumber) * vScale / detD);
    const int64_t last = right - left - 1;
    const int64_t lastU = u + last * du;
    const int64_t lastV = v + last * dv;
    const bool inside = u >= lowU && u < highU && lastU >= lowU && lastU < highU && v >= lowV &&
                        v < highV && lastV >= lowV && lastV < highV;
    int64_t first = 0;
    int64_t end = right - left;
    if (cut && (inside || content->interior)) {
      if (keepFirst >= keepEnd) continue;
      first = keepFirst - left;
      end = keepEnd - left;
    }
    uint32_t* dst = target.pixels + row * target.width + left + first;
    (inside ? fast : clamped)(dst, static_cast<int32_t>(end - first), u + first * du,
                              v + first * dv, du, dv, params);
  }
}

}  // namespace velmora::software
