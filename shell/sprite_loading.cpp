#include "shell/sprite_loading.h"

#include "platform/render.h"

namespace velmora {

void LoadSpriteSlot(SpriteSlot& slot, EmbeddedImage image) {
  slot.sprite = DecodeSprite(AnyId, image.data, image.size, SpriteQuadCapable | SpriteKeepAlpha);
  slot.quad = CreateQuad(AnyId, slot.sprite);
  slot.width = SpriteWidth(slot.sprite);
  slot.height = SpriteHeight(slot.sprite);
  slot.halfWidth = slot.width / 2;
  slot.halfHeight = slot.height / 2;
}

void LoadParticleSprite(EmbeddedImage image) {
  // Quad 0 goes over sprite 0 only when sprite 0 is this image: a failed
  // decode must not leave a quad over whatever sprite 0 might be.
  if (DecodeSprite(0, image.data, image.size, SpriteQuadCapable | SpriteKeepAlpha) == 0) {
    CreateQuad(0, 0);
  }
}

void ReplayQuadDraws(const QuadDrawList& draws) {
  for (const QuadDraw& draw : draws) {
    if (draw.kind == QuadDrawKind::Blend) {
      SetQuadBlending(draw.sourceFactor, draw.destinationFactor);
    } else {
      SetQuadAngle(draw.quad, draw.degrees, AngleAbsolute);
      SetQuadSize(draw.quad, draw.width, draw.height);
      DrawQuad(draw.quad, draw.x, draw.y, draw.opacity);
    }
  }
}

}  // namespace velmora
