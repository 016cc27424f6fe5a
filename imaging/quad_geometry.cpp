/*
 * TurnBy rounds an angle's cos and sin to float once; QuadCornerOffsets starts from the unturned
 * rectangle and, unless the turn is exactly zero, turns each corner about the centre.
 */
#include "imaging/quad_geometry.h"

#include "base/float_math.h"

namespace velmora {

QuadTurn TurnBy(float radians) {
  if (radians == 0.0f) return QuadTurn{};
  return QuadTurn{true, CosF(radians), SinF(radians)};
}

QuadCorners QuadCornerOffsets(int32_t width, int32_t height, float radians) {
  return QuadCornerOffsets(width, height, TurnBy(radians));
}

QuadCorners QuadCornerOffsets(int32_t width, int32_t height, const QuadTurn& turn) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  QuadCorners corners{{0.0f, w, 0.0f, w}, {0.0f, 0.0f, h, h}};
  if (!turn.turned) return corners;

  const float c = turn.cos;
  const float s = turn.sin;
  const float centreX = w / 2.0f;
  const float centreY = h / 2.0f;
  // Example: a 4 x 2 quad turned by pi/2 (c about 0, s 1) takes TopLeft, offset (-2, -1), to (2 +
  // 1, 1 - 2) = (3, -1).
  for (int k = 0; k < 4; ++k) {
    const float dx = corners.x[k] - centreX;
    const float dy = corners.y[k] - centreY;
    const float turnedX = dx * c - dy * s;
    const float turnedY = dx * s + dy * c;
    corners.x[k] = centreX + turnedX;
    corners.y[k] = centreY + turnedY;
  }
  return corners;
}

}  // namespace velmora
