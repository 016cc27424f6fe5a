// One step of quad drawing as the battle asks for it: either a change of the
// blend factor pair, or one quad drawn with a size, an absolute angle, a
// top-left position and an opacity. The battle fills a list of these each
// tick without touching the platform; the shell replays it, in order, onto
// the render facility, so painting order is list order.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// Direct3D 9 blend factor codes (D3DBLEND). The battle uses the source
// alpha pairs; the rest are for renderers that take any pair.
inline constexpr int32_t BlendZero = 1;
inline constexpr int32_t BlendOne = 2;
inline constexpr int32_t BlendSrcColor = 3;
inline constexpr int32_t BlendInvSrcColor = 4;
inline constexpr int32_t BlendSrcAlpha = 5;
inline constexpr int32_t BlendInvSrcAlpha = 6;
inline constexpr int32_t BlendDestAlpha = 7;
inline constexpr int32_t BlendInvDestAlpha = 8;
inline constexpr int32_t BlendDestColor = 9;
inline constexpr int32_t BlendInvDestColor = 10;
inline constexpr int32_t BlendSrcAlphaSat = 11;

enum class QuadDrawKind : int32_t { Quad, Blend };

struct QuadDraw {
  QuadDrawKind kind;
  int32_t quad;       // Quad: quad id
  float degrees;      // Quad: absolute angle
  int32_t width;      // Quad: drawn size in pixels
  int32_t height;
  int32_t x;          // Quad: drawing position (top-left of the unturned rectangle)
  int32_t y;
  int32_t opacity;    // Quad: only the low eight bits count
  int32_t sourceFactor;       // Blend: D3DBLEND codes
  int32_t destinationFactor;
};

using QuadDrawList = std::vector<QuadDraw>;

inline QuadDraw BlendDraw(int32_t source, int32_t destination) {
  return QuadDraw{QuadDrawKind::Blend, 0, 0.0f, 0, 0, 0, 0, 0, source, destination};
}

}  // namespace velmora
