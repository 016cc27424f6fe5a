// Where the corners of a turned quad lie. Shared by every render backend so
// that they all place quads on the same 32-bit float corners.
//
// The unturned quad of size w x h is the rectangle (0, 0)-(w, h) relative to
// its drawing position, in the pixel-square convention (pixel (i, j) covers
// the unit square from (i, j) to (i + 1, j + 1)). A non-zero angle turns every
// corner about (w / 2, h / 2); y grows downward, so a positive angle turns
// clockwise on screen.
#pragma once

#include <cstdint>

namespace velmora {

// Corner order as a triangle strip draws them.
enum QuadCorner : int32_t { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

struct QuadCorners {
  float x[4];
  float y[4];
};

// A turn by an angle: its cos and sin rounded to float, worked out once so
// that quads turned by the same angle can share them.
struct QuadTurn {
  bool turned = false;  // false for an angle of exactly 0
  float cos = 1.0f;
  float sin = 0.0f;
};

QuadTurn TurnBy(float radians);

// The four corners of a width x height quad turned by `radians`, relative to
// its drawing position. An angle of exactly 0 leaves the rectangle as it is;
// any other angle turns each corner with cos and sin rounded to float and
// every product and sum rounded to float.
QuadCorners QuadCornerOffsets(int32_t width, int32_t height, float radians);
QuadCorners QuadCornerOffsets(int32_t width, int32_t height, const QuadTurn& turn);

}  // namespace velmora
