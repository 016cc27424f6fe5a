// The spans of the software raster: one row's run of covered pixels,
// textured and blended. The scalar spans are the reference; the SSE2, AVX2
// and portable 128-bit ones repeat its integer steps lane by lane and give
// the same bits. Each instruction set has its own file; the quad drawing
// picks one per quad.
#pragma once

#include <cstdint>

#include "platform/software/software_raster.h"
#include "platform/software/software_vec128.h"  // VELMORA_HAVE_SIMD128

// x86 only: a WebAssembly compiler may also offer these intrinsics (emulated
// with its own vectors), but there the portable 128-bit spans are built.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define VELMORA_HAVE_SSE2 1
#else
#define VELMORA_HAVE_SSE2 0
#endif

// The AVX2 spans are compiled for that instruction set alone and used only
// when the processor has it, so any x86 build with SSE2 carries them.
#if VELMORA_HAVE_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VELMORA_HAVE_AVX2 1
#else
#define VELMORA_HAVE_AVX2 0
#endif

namespace velmora::software {

constexpr int32_t TexelOne = 65536;  // texture coordinates in 1/65536 texel
constexpr int32_t HalfTexel = 32768;

inline int64_t ClampI64(int64_t v, int64_t lo, int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The low 32 bits, as the vector lanes hold coordinates.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Mix is SrcAlpha/InvSrcAlpha, Add is SrcAlpha/DestAlpha; every other pair
// goes the general way, which only the scalar spans draw.
enum class BlendMode { Mix, Add, General };

// What stays the same along every span of one quad.
struct SpanParams {
  const Texture* texture;
  uint32_t opacity8;
  int32_t sourceFactor;  // for the general blend
  int32_t destinationFactor;
};

// Draws `count` pixels from `dst` on. u, v are the texture coordinates of the
// first pixel and du, dv their steps per pixel, in 1/65536 texel.
using SpanFunction = void (*)(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du,
                              int64_t dv, const SpanParams& params);

// A row's run of pixels in a batch of one quad's rows.
struct SpanRow {
  uint32_t* dst;
  int32_t count;
  int64_t u;
  int64_t v;
};

// Draws a batch of one quad's rows (their steps and parameters shared), with
// lookups within the stored border: one call for many rows saves each row
// the span's set-up.
using RowsFunction = void (*)(const SpanRow* rows, int32_t count, int64_t du, int64_t dv,
                              const SpanParams& params);

// Any blend. With `clamp` the lookups are held inside the image first (the
// border texels then repeat); without, they must stay within the stored
// border.
SpanFunction ScalarSpanFor(bool bilinear, BlendMode mode, bool clamp);

#if VELMORA_HAVE_SSE2
// Four pixels at a time, lookups within the stored border; Mix and Add only
// (nullptr for General). `opaque`: every texel's alpha is 255.
SpanFunction Sse2SpanFor(bool bilinear, BlendMode mode, bool opaque);
#endif

#if VELMORA_HAVE_SIMD128
// Four pixels at a time over the portable vector layer (WebAssembly SIMD,
// or SSE2 natively), on the SSE2 spans' terms.
SpanFunction Simd128SpanFor(bool bilinear, BlendMode mode, bool opaque);
#endif

#if VELMORA_HAVE_AVX2
// Eight pixels at a time, on the same terms, by the batch of rows; only for
// processors with AVX2. With `corners`, filtering reads the texture's
// four-texel form where it has one (Texture::corners), else texel pairs.
RowsFunction Avx2RowsFor(bool bilinear, BlendMode mode, bool opaque, bool corners);
#endif

}  // namespace velmora::software
