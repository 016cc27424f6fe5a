// Sprite blits: whole textures copied into the frame unscaled, opaque.
#include <cstring>

#include "raster/raster.h"
#include "raster/spans.h"  // VELMORA_HAVE_SIMD128

namespace velmora::software {

// Clips only to the frame, by passing the whole target as the limit.
void CopyOpaque(const Target& target, const Texture& texture, int32_t x, int32_t y) {
  CopyOpaqueWithin(target, texture, x, y, PixelRect{0, 0, target.width, target.height});
}

void CopyOpaqueWithin(const Target& target, const Texture& texture, int32_t x, int32_t y,
                      const PixelRect& within) {
  if (target.pixels == nullptr || texture.origin == nullptr) return;
  // Clips the texture's rectangle to the frame, then to `within`, in 64 bits so that x + width
  // cannot overflow; for example, x = -5 with width 20 on a 10-wide frame gives left 0, right 10
  // and count 10.
  int64_t left = x < 0 ? 0 : x;
  int64_t top = y < 0 ? 0 : y;
  int64_t right = static_cast<int64_t>(x) + texture.width;
  int64_t bottom = static_cast<int64_t>(y) + texture.height;
  if (right > target.width) right = target.width;
  if (bottom > target.height) bottom = target.height;
  if (left < within.left) left = within.left;
  if (top < within.top) top = within.top;
  if (right > within.right) right = within.right;
  if (bottom > within.bottom) bottom = within.bottom;
  if (left >= right || top >= bottom) return;
  const int32_t count = static_cast<int32_t>(right - left);
  for (int64_t row = top; row < bottom; ++row) {
    uint32_t* dst = target.pixels + row * target.width + left;
    // Starts at texel (left - x, row - y): column 5 in that example.
    const uint32_t* src = texture.origin + (row - y) * texture.stride + (left - x);
    // Textures flagged alphaFree are copied straight; the others have their top byte cleared.
    if (texture.alphaFree) {
      std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(uint32_t));
      continue;
    }
#if VELMORA_HAVE_SIMD128
    Simd128CopyColours(dst, src, count);
#else
    // Keeps the three colour bytes and sets the alpha byte to zero.
    for (int32_t i = 0; i < count; ++i) dst[i] = src[i] & 0x00FFFFFFu;
#endif
  }
}

}  // namespace velmora::software
