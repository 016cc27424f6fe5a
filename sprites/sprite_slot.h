// Sprite slots: one decoded image with a quad over it, drawn zoomed, turned
// and faded about a centre. Ships and shots are drawn through these.
#pragma once

#include <cstdint>

#include "assets/assets.h"
#include "sprites/quad_draw.h"

namespace velmora {

struct SpriteSlot {
  int32_t width;
  int32_t height;
  int32_t halfWidth;   // width / 2, truncating
  int32_t halfHeight;  // height / 2, truncating
  int32_t sprite;      // NoId when the image failed to decode
  int32_t quad;        // NoId when no quad could be made
};

// Decodes the image (keeping alpha, quad capable) and puts a quad over it.
void LoadSpriteSlot(SpriteSlot& slot, EmbeddedImage image);
// Decodes the particle image as sprite 0 with quad 0 over it; on failure
// neither exists and particle drawing does nothing.
void LoadParticleSprite(EmbeddedImage image);

// The quad a slot draws: size width*zoom x height*zoom and, when centred,
// top-left at (x - halfWidth*zoom, y - halfHeight*zoom), each rounded to the
// nearest integer with ties to even.
QuadDraw SlotQuadDraw(const SpriteSlot& slot, float x, float y, float zoom, float degrees,
                      int32_t opacity, bool centred);

// Replays a list onto the render facility: a Quad entry sets the quad's
// absolute angle and size, then draws it; a Blend entry sets the pair.
void ReplayQuadDraws(const QuadDrawList& draws);

}  // namespace velmora
