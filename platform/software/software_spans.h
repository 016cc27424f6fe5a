// The spans of the software raster: one row's run of covered pixels,
// textured and blended. The scalar spans are the reference; the SSE2 and
// AVX2 ones repeat its integer steps lane by lane and give the same bits.
// Each instruction set has its own file; the quad drawing picks one per quad.
#pragma once

#include <cstdint>

#include "platform/software/software_raster.h"

// x86 only: a WebAssembly compiler may also offer these intrinsics (emulated
// with its own vectors), but there only the scalar spans are built.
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

#if VELMORA_HAVE_SSE2
// The texel indices of a filtered span's lookups, for the vector spans,
// which walk them in scalar registers beside their vector work (taking them
// out of vector lanes costs more). Coordinates are held one texel on, and
// indices count from the first stored texel (`origin - stride - 1`): on
// lookups within the stored border every coordinate then lies in
// [0, 2^31), and two pixels' coordinates share a 64-bit register, one in
// each 32-bit half, without reaching into each other.
struct IndexWalk {
  // Unsigned, so that a walk set up for a span too short to use it (whose
  // second pixel may lie far outside) wraps instead of overflowing.
  static constexpr uint64_t Halves = 0x0000FFFF0000FFFFull;
  uint64_t u;   // pixel 2k's coordinate in the low half, 2k + 1's in the high
  uint64_t v;
  uint64_t du;  // two pixels' step in each half
  uint64_t dv;
  uint64_t stride;

  // From the first pixel's coordinates (filter offset taken off) and the
  // steps per pixel.
  IndexWalk(int64_t u0, int64_t v0, int64_t stepU, int64_t stepV, int32_t rowStride)
      : u(Start(u0, stepU)),
        v(Start(v0, stepV)),
        du(Both(stepU)),
        dv(Both(stepV)),
        stride(static_cast<uint64_t>(rowStride)) {}

  static uint64_t Start(int64_t first, int64_t step) {
    const uint64_t held = static_cast<uint64_t>(first + TexelOne);
    return ((held + static_cast<uint64_t>(step)) << 32) + held;
  }
  static uint64_t Both(int64_t step) {
    const uint64_t twice = static_cast<uint64_t>(step) * 2;
    return (twice << 32) + twice;
  }

  // The next two pixels' indices: the first in the low 32 bits.
  uint64_t Next() {
    uint64_t pair = ((v >> 16) & Halves) * stride + ((u >> 16) & Halves);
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

// One index of a walk held one texel on (see IndexWalk).
inline int32_t HeldIndex(uint32_t u, uint32_t v, uint64_t stride) {
  return static_cast<int32_t>((u >> 16) + (v >> 16) * stride);
}
#endif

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

#if VELMORA_HAVE_AVX2
// Eight pixels at a time, on the same terms; only for processors with AVX2.
// With `corners`, filtering reads the texture's four-texel form where it
// has one (Texture::corners), else texel pairs.
SpanFunction Avx2SpanFor(bool bilinear, BlendMode mode, bool opaque, bool corners);
// The same spans by the batch.
RowsFunction Avx2RowsFor(bool bilinear, BlendMode mode, bool opaque, bool corners);
#endif

}  // namespace velmora::software
