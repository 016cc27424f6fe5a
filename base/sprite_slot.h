// Sprite slots: one decoded image with a quad over it, drawn zoomed, turned
// and faded about a centre. Ships and shots are drawn through these. The slot
// is a plain record; loading it onto the render facility is the shell's job.
#pragma once

#include <cstdint>

#include "base/quad_draw.h"

namespace velmora {

struct SpriteSlot {
  int32_t width;
  int32_t height;
  int32_t halfWidth;   // width / 2, truncating
  int32_t halfHeight;  // height / 2, truncating
  int32_t sprite;      // NoId when the image failed to decode
  int32_t quad;        // NoId when no quad could be made
};

// The quad a slot draws: size width*zoom x height*zoom and, when centred,
// top-left at (x - halfWidth*zoom, y - halfHeight*zoom), each rounded to the
// nearest integer with ties to even.
QuadDraw SlotQuadDraw(const SpriteSlot& slot, float x, float y, float zoom, float degrees,
                      int32_t opacity, bool centred);

}  // namespace velmora
