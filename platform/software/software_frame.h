// What the software backend shows to its readers: the frame in memory.
//
// The frame is FrameWidth() x FrameHeight() words, row-major with no padding,
// each 0x00RRGGBB (the top byte is always 0; the frame has no alpha and reads
// as opaque). PresentFrame changes nothing in it; a headless program reads it
// after each present, or registers a present hook to be called with it; a
// window system backend (platform/x11/) shows it through that hook.
#pragma once

#include <cstdint>

#include "platform/render.h"  // NativeWindow

namespace velmora {

// The frame's pixels, or nullptr when no render surface is open.
const uint32_t* SoftwareFramePixels();

// Called by PresentFrame with the frame (never with a closed surface).
using SoftwarePresentHook = void (*)(const uint32_t* pixels, int32_t width, int32_t height,
                                     void* context);
// Installs the hook (nullptr removes it). It survives CloseRenderSurface.
void SetSoftwarePresentHook(SoftwarePresentHook hook, void* context);
// How many times PresentFrame has run on an open surface since it was opened.
int64_t SoftwarePresentCount();

// Where the open surface is shown, as OpenRenderSurface was told: a window
// system backend presents the frame there. All zero without a surface.
struct SoftwareSurfacePlacement {
  NativeWindow window = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool stretch = false;
  int32_t rightOffset = 0;
  int32_t bottomOffset = 0;
};
SoftwareSurfacePlacement SoftwareSurfaceWindow();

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

// --- what changed --------------------------------------------------------------

// A rectangle of the frame, in pixels.
struct SoftwareRect {
  int32_t x, y, width, height;
};
struct SoftwareDamage {
  const SoftwareRect* rects;
  int32_t count;
};
// Where the frame shown by the last PresentFrame may differ from the one
// shown by the present before it: what was drawn since, and what was
// restored of what had been drawn before. Rectangles that do not overlap,
// top to bottom, on a grid of 16 x 8 pixel tiles; the whole frame after
// the first present, a ClearFrame or anything else not followed. A
// presenter may put only these parts on the screen. Valid until the next
// present, or until the surface closes; no rectangles without a surface.
SoftwareDamage SoftwarePresentDamage();
// The rectangle around all of the damage's rectangles; all zero for none.
SoftwareRect SoftwareDamageBounds(SoftwareDamage damage);
// The damage as a presenter that puts it one call a rectangle puts it most
// cheaply, when a call costs as much as copying `callPixels` pixels: the
// rectangles themselves, or the one rectangle around them all (written into
// `around`) when the calls that saves cost more than the pixels it adds.
SoftwareDamage SoftwareDamagePuts(SoftwareDamage damage, int64_t callPixels, SoftwareRect& around);

// A repeated blit of the same sprite at the same place over the whole
// frame (the starfield, or its tiles) copies only what was drawn over it
// since the last one; the rest of the frame already holds it. On by
// default; off, every blit copies in full. Both give the same frames.
void SetSoftwareDamageTracking(bool on);

// Pixels put into the frame since the program started, for benchmarks.
struct SoftwareDrawCounts {
  int64_t copiedPixels;    // by blits in full
  int64_t restoredPixels;  // by repeated blits, restoring what was drawn over
  int64_t shadedPixels;    // by quads (pixels left out of a quad not counted)
};
SoftwareDrawCounts SoftwareCounts();

}  // namespace velmora
