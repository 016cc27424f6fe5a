// One step of quad drawing as the battle asks for it: either a change of the
// blend factor pair, or one quad drawn with a size, an absolute angle, a
// top-left position and an opacity. The battle fills a list of these each
// tick without touching the platform; the shell replays it, in order, onto
// the render facility, so painting order is list order.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// Direct3D 9 blend factor codes (D3DBLEND), so a Direct3D device takes
// them as they are. The battle uses the source alpha pairs; the rest are for
// renderers that take any pair. Unscoped so the codes read as numbers where
// a backend maps them.
enum BlendFactor : int32_t {
  BlendZero = 1,
  BlendOne = 2,
  BlendSrcColor = 3,
  BlendInvSrcColor = 4,
  BlendSrcAlpha = 5,
  BlendInvSrcAlpha = 6,
  BlendDestAlpha = 7,
  BlendInvDestAlpha = 8,
  BlendDestColor = 9,
  BlendInvDestColor = 10,
  BlendSrcAlphaSat = 11,
};

enum class QuadDrawKind : int32_t { Quad, Blend };

struct QuadDraw {
  QuadDrawKind kind;
  int32_t quad;   // Quad: quad id
  float degrees;  // Quad: absolute angle
  int32_t width;  // Quad: drawn size in pixels
  int32_t height;
  int32_t x;  // Quad: drawing position (top-left of the unturned rectangle)
  int32_t y;
  int32_t opacity;           // Quad: only the low eight bits count
  BlendFactor sourceFactor;  // Blend: the new pair
  BlendFactor destinationFactor;
};

using QuadDrawList = std::vector<QuadDraw>;

inline QuadDraw BlendDraw(BlendFactor source, BlendFactor destination) {
  return QuadDraw{QuadDrawKind::Blend, 0, 0.0f, 0, 0, 0, 0, 0, source, destination};
}

}  // namespace velmora
