// A decoded image made ready for the integer rasterizer, the frame it is
// drawn into, and the operations on both. Every backend that draws software
// pixels (the software backend, and the Windows backend when it has no
// Direct3D 9 device) holds its sprites and its frame this way and draws
// through these, so both give the same bits and track the same damage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/large_memory.h"
#include "imaging/png.h"
#include "platform/render_backend.h"
#include "raster/raster.h"

namespace velmora::software {

// The image with a one-texel border that repeats its edge texels. A sprite
// that takes no quads is only ever copied, opaque, so it keeps its colours
// alone (alpha bytes 0) and its rows copy into the frame as they are.
struct Sprite {
  int32_t width = 0;
  int32_t height = 0;
  bool quadCapable = false;
  bool opaque = false;                                    // every alpha is 255
  std::vector<uint32_t, LargeAllocator<uint32_t>> store;  // (width + 2) x (height + 2)
  std::vector<uint32_t> corners;  // 4 words a stored texel, for sprites that take quads
  ContentBounds adding[AddingLevels];
  ContentBounds mixing;

  const uint32_t* Origin() const { return store.data() + width + 3; }
  Texture View() const;
};

// Fills `sprite` from the decoded image (at least 1 x 1).
void MakeSprite(const Image& image, bool quadCapable, Sprite& sprite);

// A frame of software pixels in memory: width x height words, 0x00RRGGBB,
// rows top-down with no padding. There is one at a time, since it goes with
// the damage tracking (damage.h): the functions below keep that in
// step with what they draw, so a backend that draws through them alone may
// present only what SoftwarePresentDamage (frame.h) reports after
// its DamagePresent.
struct FrameMemory {
  bool borrowed = false;  // the memory was lent (OpenFrame's `memory`)
  void operator()(uint32_t* pixels) const;
};
struct Frame {
  std::unique_ptr<uint32_t, FrameMemory> pixels;
  int32_t width = 0;
  int32_t height = 0;

  Target View() const { return Target{pixels.get(), width, height}; }
};

// A black frame of width x height (both positive), tracked afresh: nothing
// is known of it and all of it counts as changed. It is drawn in `memory`
// when given (width x height words, which the frame never frees), else in
// memory of its own. False, and the frame closed, when there is no memory
// for it.
bool OpenFrame(Frame& frame, int32_t width, int32_t height, uint32_t* memory = nullptr);
// Frees the frame (or lets go of lent memory) and ends its tracking.
void CloseFrame(Frame& frame);
// A frame drawn in lent memory is drawn in `memory` (lent too, of the same
// size) from now on. Memory the frame was drawn in and left before, and
// that nobody wrote since, is brought up to date where it lags; any other
// is first made a copy of the frame.
void MoveFrame(Frame& frame, uint32_t* memory);

// The whole frame black.
void ClearFrame(const Frame& frame);
// The whole sprite, opaque and unscaled, texel (0, 0) on pixel (x, y),
// clipped to the frame; where the frame already holds it, left as it is.
void CopySprite(const Frame& frame, const Sprite& sprite, int32_t x, int32_t y);
// The sprite laid on the quad with these corners, shaded and blended.
void DrawSpriteQuad(const Frame& frame, const Sprite& sprite, const float cornerX[4],
                    const float cornerY[4], const backend::QuadShading& shading);
// The sprite is going away (before it is freed, or made anew).
void ForgetSprite(const Sprite& sprite);

}  // namespace velmora::software
