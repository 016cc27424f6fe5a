// The spans of the software raster: one row's run of covered pixels,
// textured and blended, and each span level's table of what the row
// drawing calls per level. The scalar spans are the reference; the AVX2
// and portable 128-bit ones (which the SSE2 level draws with too) repeat
// its integer steps lane by lane and give the same bits. Each instruction set has its own file, and
// only those files hold intrinsics; the level is chosen once (SetSoftwareSpans), its table then
// serves every quad.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/row_cut.h"
#include "raster/vec128.h"  // VELMORA_HAVE_SIMD128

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

namespace velmora {

// Which span code draws the quads: plain scalar over every covered pixel
// (the reference), four pixels at a time with SSE2, eight with AVX2 reading
// texel pairs (Wide), or the widest the processor has (AVX2 reading each
// filtered lookup's four texels at once where the sprite keeps them; picked
// at run time); the vector levels also skip pixels that provably stay
// unchanged. All give the same bits; tests use this to check that they
// agree. Widest by default; a level that is not there falls back to a
// narrower one. Simd128: four pixels at a time over the portable vector
// layer, what a WebAssembly build with SIMD draws with in place of the
// x86 levels (natively, only when asked for).
enum class SoftwareSpans : int32_t { Scalar = 0, Sse2 = 1, Wide = 2, Widest = 3, Simd128 = 4 };
void SetSoftwareSpans(SoftwareSpans spans);

namespace software {

// Mix is SrcAlpha/InvSrcAlpha, Add is SrcAlpha/DestAlpha; every other pair
// goes the general way, which only the scalar spans draw.
enum class BlendMode { Mix = 0, Add = 1, General = 2 };
constexpr int BlendModes = 3;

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

// The bounds the sloped directions of a row cut put on the columns of
// `count` rows from `firstRow` on (their largest low and smallest high),
// worked out ahead for a batch (row by row, each would wait on a chain of
// eight).
using BoundsFunction = void (*)(const RowCut& cut, int64_t firstRow, int32_t count, double* from,
                                double* to);

// Starts a batch's rows (see StartRowsWith).
using StartRowsFunction = void (*)(const TextureMapping& mapping, const RowCut* cut, bool interior,
                                   RowBatch& batch);

// One span level: everything the row drawing calls that the levels draw in
// their own way. Spans are indexed [mode][bilinear][opaque], where opaque
// means every texel's alpha is 255.
struct SpanTable {
  SoftwareSpans level;  // the level drawn, after any fallback
  // Whether rows are cut to the columns that can change (every level but
  // the scalar reference, which draws every covered pixel).
  bool cutsRows;
  SpanFunction spans[BlendModes][2][2];  // lookups known to stay within the stored border
  // Where set, these draw the rows whose lookups stay within the stored
  // border, a batch at a time, in place of `spans`.
  RowsFunction rows[BlendModes][2][2];
  SpanFunction clamped[BlendModes][2];  // lookups that may leave it, [mode][bilinear]
  BoundsFunction bounds;
  StartRowsFunction startRows;
  // Four rows at a time, for quads drawn by `rows` that StartsWide allows;
  // nullptr where the level has none.
  StartRowsFunction startRowsWide;
};

// The table for a level: the one asked for, or the next narrower one the
// build and the processor have. Built once per level, never changed.
const SpanTable& SpansFor(SoftwareSpans level);

// Any blend. With `clamp` the lookups are held inside the image first (the
// border texels then repeat); without, they must stay within the stored
// border.
SpanFunction ScalarSpanFor(bool bilinear, BlendMode mode, bool clamp);
// The scalar spans everywhere, rows started and (with `cutsRows`) cut in
// plain arithmetic: the scalar level's table, and what the others build on.
SpanTable PlainSpanTable(SoftwareSpans level, bool cutsRows);

#if VELMORA_HAVE_SSE2
// Four pixels at a time, lookups within the stored border, for Mix and Add
// (the portable 128-bit spans, built over SSE2), rows started and cut in
// SSE2's doubles.
const SpanTable& Sse2SpanTable();
void Sse2StartRows(const TextureMapping& mapping, const RowCut* cut, bool interior,
                   RowBatch& batch);
#endif

#if VELMORA_HAVE_SIMD128
// Four pixels at a time over the portable vector layer (WebAssembly SIMD,
// or SSE2 natively); its rows start and cut in plain arithmetic, as on the
// web page.
const SpanTable& Simd128SpanTable();
// Puts the portable 128-bit spans into a table, for Mix and Add.
void SetSimd128Spans(SpanTable& table);
// The colour bytes of `count` words (alpha cleared), four at a time.
void Simd128CopyColours(uint32_t* dst, const uint32_t* src, int32_t count);
#endif

#if VELMORA_HAVE_AVX2
// Whether the processor has AVX2.
bool ProcessorHasAvx2();
// Eight pixels at a time, on the same terms, by the batch of rows; only for
// processors with AVX2. With `corners` (the Widest level), filtering reads
// the texture's four-texel form where it has one (Texture::corners), else
// texel pairs.
const SpanTable& Avx2SpanTable(bool corners);
#endif

// The table of the level chosen last (SetSoftwareSpans; Widest until then),
// what quads are drawn with.
const SpanTable& ChosenSpans();

}  // namespace software

}  // namespace velmora
