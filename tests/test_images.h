// Images and colours for the render tests, native and under Wine alike: pixels
// from channels, images made texel by texel, and the facility's documented
// blend formulas restated independently, in 8-bit integers.
#pragma once

#include <cstdint>

#include "imaging/png.h"

namespace velmora::testing {

inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | Rgb(r, g, b);
}
inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// round(x / 255), the rounding every blend uses.
inline uint32_t RoundDiv255(uint32_t x) { return (x + 127u) / 255u; }

// A texel's alpha at a quad's opacity: only the opacity's low eight bits count.
inline uint32_t RefAlpha(uint32_t texel, int32_t opacity) {
  return RoundDiv255((texel >> 24) * (static_cast<uint32_t>(opacity) & 0xFFu));
}

// The texel mixed over the frame's pixel (source alpha, one minus it).
inline uint32_t RefMix(uint32_t frame, uint32_t texel, int32_t opacity) {
  const uint32_t a = RefAlpha(texel, opacity);
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    out |= RoundDiv255(Channel(texel, s) * a + Channel(frame, s) * (255u - a)) << s;
  }
  return out;
}

// The texel added to the frame's pixel (source alpha, one), saturating.
inline uint32_t RefAdd(uint32_t frame, uint32_t texel, int32_t opacity) {
  const uint32_t a = RefAlpha(texel, opacity);
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    const uint32_t sum = Channel(frame, s) + RoundDiv255(Channel(texel, s) * a);
    out |= (sum > 255u ? 255u : sum) << s;
  }
  return out;
}

// An image whose every pixel comes from `colour(x, y)`.
template <typename Colour>
Image MakeImage(int32_t width, int32_t height, Colour colour) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      image.pixels[static_cast<size_t>(y) * width + x] = colour(x, y);
    }
  }
  return image;
}

// An image of one colour.
inline Image Plain(int32_t width, int32_t height, uint32_t colour) {
  return MakeImage(width, height, [colour](int32_t, int32_t) { return colour; });
}

// Opaque texels that all differ (up to 8 x 7).
inline uint32_t Distinct(int32_t x, int32_t y) {
  return Argb(255, static_cast<uint32_t>(20 + x * 30), static_cast<uint32_t>(10 + y * 40),
              static_cast<uint32_t>(100 + x * 7 + y * 13));
}

}  // namespace velmora::testing
