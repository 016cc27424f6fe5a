// A decoded image made ready for the integer rasterizer, and the frame
// operations on it. Every backend that draws software pixels (the software
// backend, and the Windows backend when it has no Direct3D 9 device) holds
// its sprites this way and draws them through these, so both give the same
// bits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/software/software_raster.h"
#include "sprites/png.h"

namespace velmora::software {

// The image with a one-texel border that repeats its edge texels. A sprite
// that takes no quads is only ever copied, opaque, so it keeps its colours
// alone (alpha bytes 0) and its rows copy into the frame as they are.
struct Sprite {
  int32_t width = 0;
  int32_t height = 0;
  bool quadCapable = false;
  bool opaque = false;          // every alpha is 255
  std::vector<uint32_t> store;  // (width + 2) x (height + 2)
  std::vector<uint32_t> corners;  // 4 words a stored texel, for sprites that take quads
  ContentBounds adding;
  ContentBounds mixing;

  const uint32_t* Origin() const { return store.data() + width + 3; }
  Texture View() const;
};

// Fills `sprite` from the decoded image (at least 1 x 1).
void MakeSprite(const Image& image, bool quadCapable, Sprite& sprite);

// The whole frame black.
void ClearFrame(const Target& frame);
// The whole sprite, opaque and unscaled, texel (0, 0) on pixel (x, y),
// clipped to the frame.
void CopySprite(const Target& frame, const Sprite& sprite, int32_t x, int32_t y);
// The sprite laid on the quad with these corners, shaded and blended;
// `written`, when given, hears where it wrote (DrawTexturedQuad).
void DrawSpriteQuad(const Target& frame, const Sprite& sprite, const float cornerX[4],
                    const float cornerY[4], const Shading& shading,
                    const WrittenBands* written = nullptr);

}  // namespace velmora::software
