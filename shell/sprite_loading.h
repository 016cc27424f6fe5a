// Putting the battle's images onto the render facility, and replaying the
// battle's quad draws there: the shell's half of the sprite slots.
#pragma once

#include "assets/assets.h"
#include "base/quad_draw.h"
#include "base/sprite_slot.h"

namespace velmora {

// Decodes the image (keeping alpha, quad capable) and puts a quad over it.
void LoadSpriteSlot(SpriteSlot& slot, EmbeddedImage image);
// Decodes the particle image as sprite 0 with quad 0 over it; on failure
// neither exists and particle drawing does nothing.
void LoadParticleSprite(EmbeddedImage image);

// Replays a list onto the render facility: a Quad entry sets the quad's
// absolute angle and size, then draws it; a Blend entry sets the pair.
void ReplayQuadDraws(const QuadDrawList& draws);

}  // namespace velmora
