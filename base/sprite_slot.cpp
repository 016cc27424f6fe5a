/*
 * Turns a sprite slot into one quad draw, scaling its size by zoom and placing it by its centre or
 * by its top-left corner.
 */
#include "base/sprite_slot.h"

#include "base/float_math.h"

namespace velmora {

QuadDraw SlotQuadDraw(const SpriteSlot& slot, float x, float y, float zoom, float degrees,
                      int32_t opacity, bool centred) {
  QuadDraw draw{};
  draw.kind = QuadDrawKind::Quad;
  draw.quad = slot.quad;
  draw.degrees = degrees;
  draw.width = RoundToInt(static_cast<float>(slot.width) * zoom);
  draw.height = RoundToInt(static_cast<float>(slot.height) * zoom);
  if (centred) {
    // For width 96 (halfWidth 48), zoom 0.5 and x 100, the quad is 48 wide with its left edge at
    // 76.
    draw.x = RoundToInt(x - static_cast<float>(slot.halfWidth) * zoom);
    draw.y = RoundToInt(y - static_cast<float>(slot.halfHeight) * zoom);
  } else {
    // Not centred: (x, y) is the top-left corner, and only the size is scaled.
    draw.x = RoundToInt(x);
    draw.y = RoundToInt(y);
  }
  draw.opacity = opacity;
  return draw;
}

}  // namespace velmora
