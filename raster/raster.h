// The pixel work of the software backend: opaque sprite copies and textured,
// turned, blended quads on a 0x00RRGGBB frame. Integer arithmetic throughout
// (plus double-precision row starts of the texture mapping, which IEEE makes
// exact and the same on every build), so every build draws the same bits.
//
// Coverage: the quad's corners are snapped to 1/256 pixel; a pixel is covered
// when its centre lies inside the snapped quad. A centre exactly on an edge
// belongs to the quad when the edge is a left edge or a horizontal top edge,
// so quads that share an edge never both cover, nor both miss, a pixel on it.
//
// Texture mapping: texture coordinates in 1/65536 texel, exact at each row's
// first covered pixel (rounded down) and stepped by a per-pixel increment
// rounded to nearest. The image is laid edge to edge on the quad, so an
// unturned quad at its image's size puts texel (i, j) on pixel (x+i, y+j).
// Lookups outside the image clamp to its border texels.
//
// Bilinear filtering uses 8-bit weights, horizontal first:
//   top = (c00 * (256 - fx) + c01 * fx) >> 8, bottom likewise,
//   colour = (top * (256 - fy) + bottom * fy) >> 8, per channel.
// Alpha: a = Div255(texel alpha * (opacity & 255)), where
//   Div255(x) = round(x / 255) = ((x + 128) * 257) >> 16 for 0 <= x <= 65025.
// Blending, per channel (c colour, d frame):
//   SrcAlpha/InvSrcAlpha: Div255(c * a + d * (255 - a))
//   SrcAlpha/DestAlpha: min(255, d + Div255(c * a))
//   other pairs: min(255, round((c * Fs + d * Fd) / 255)), factors in 0..255,
//   destination alpha reading as 255; unknown codes act as zero.
#pragma once

#include <cstdint>

namespace velmora::software {

// Where in a texture anything can show under one blend. A lookup at (u, v)
// reads texels whose squares [i - 0.5, i + 1.5) x [j - 0.5, j + 1.5) hold it,
// so only lookups inside the squares of the texels that count (not black
// when adding, not clear when mixing) can change a pixel. The bounds hold
// those squares between two lines in each of eight directions: on
// a * u + b * v for (a, b) in ContentDirections, in 1/65536 texel. The
// sixteen-sided region they make holds every lookup that can change a
// pixel, and quads visit only the pixels whose lookups may fall in it.
constexpr int ContentDirectionCount = 8;
constexpr int32_t ContentDirections[ContentDirectionCount][2] = {{1, 0}, {0, 1}, {1, 1},  {1, -1},
                                                                 {2, 1}, {1, 2}, {2, -1}, {1, -2}};

struct ContentBounds {
  bool empty = true;      // no texel counts: the quad changes nothing
  bool whole = true;      // the region holds the whole image: nothing to cut
  bool interior = false;  // every counting texel is a texel or more inside the
                          // image's edge, so the region keeps clear of it
  int64_t low[ContentDirectionCount] = {};
  int64_t high[ContentDirectionCount] = {};
};

// What adding can show: a lookup adds Div255(c * a) per channel, with a at
// most the opacity, which is 0 while c * a <= 127. So a quad drawn
// additively at opacity o needs only the texels with a colour channel above
// any AddingThresholds[k] with AddingThresholds[k] * o <= 127 (at level 0,
// every texel with colour), and can leave out lookups that reach none.
constexpr int AddingLevels = 11;
constexpr uint32_t AddingThresholds[AddingLevels] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 32, 64};

// A sprite's texels with a one-texel border around them that repeats the
// edge texels, so filtering next to the edge needs no per-tap clamping.
struct Texture {
  int32_t width;
  int32_t height;
  int32_t stride;          // words per stored row: width + 2
  const uint32_t* origin;  // texel (0, 0); rows -1..height, columns -1..width exist
  // Optional: for every stored texel but the last row and column, the four
  // texels a filtered lookup there reads (the texel, its right, lower and
  // lower-right neighbours), 4 words each at 4 * (texel's index from
  // origin) from `corners`: one load instead of two for the vector spans.
  const uint32_t* corners;
  bool opaque;     // every alpha is 255 (lets the shading skip the alpha work)
  bool alphaFree;  // every stored alpha byte is 0: rows copy as they are
  // For SrcAlpha/DestAlpha: AddingLevels bounds, of the texels with a
  // colour channel above each of AddingThresholds.
  const ContentBounds* adding;
  const ContentBounds* mixing;  // texels with alpha (for SrcAlpha/InvSrcAlpha)
};

// Measures the bounds of the texels with any of `mask`'s bits set.
ContentBounds MeasureContent(const uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                             uint32_t mask);
// Measures, for each of AddingThresholds, the bounds of the texels with a
// colour channel above it.
void MeasureAddingContent(const uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                          ContentBounds adding[AddingLevels]);

struct Target {
  uint32_t* pixels;  // width * height words, 0x00RRGGBB
  int32_t width;
  int32_t height;
};

struct Shading {
  bool bilinear;
  int32_t opacity;  // only the low eight bits count
  int32_t sourceFactor;
  int32_t destinationFactor;
};

// Pixels [left, right) x [top, bottom) of a target.
struct PixelRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Copies the whole texture, unscaled and opaque (alpha dropped), with texel
// (0, 0) on pixel (x, y), clipped to the target.
void CopyOpaque(const Target& target, const Texture& texture, int32_t x, int32_t y);
// The same copy, only where it falls within `within`.
void CopyOpaqueWithin(const Target& target, const Texture& texture, int32_t x, int32_t y,
                      const PixelRect& within);

// Where a quad wrote, told band by band: the rows of band b are 8b to
// 8b + 7, and `note` gets, once for each band the quad wrote in, the columns
// [first, end) that hold every pixel it wrote there. Pixels outside them are
// untouched.
constexpr int32_t BandShift = 3;
struct WrittenBands {
  void (*note)(void* context, int32_t band, int32_t first, int32_t end);
  void* context;
};

struct SpanTable;  // a span level's functions (spans.h: SpansFor)

// Draws the texture onto the quad with the given absolute corners (top-left,
// top-right, bottom-left, bottom-right, in pixels) with the spans of
// `spans`. Quads with a corner further than 2^21 pixels from the origin, or
// with no area, draw nothing. `written`, when given, hears where it wrote.
// Returns how many pixels the quad's spans shaded (read, blended and wrote
// back); pixels a quad leaves out do not count.
int64_t DrawTexturedQuad(const Target& target, const Texture& texture, const float cornerX[4],
                         const float cornerY[4], const Shading& shading, const SpanTable& spans,
                         const WrittenBands* written = nullptr);

// round(x / 255) for 0 <= x <= 65025, as the shading uses it.
inline uint32_t Div255(uint32_t x) { return ((x + 128u) * 257u) >> 16; }

}  // namespace velmora::software
