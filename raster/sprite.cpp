// Sprites for the integer rasterizer: bordered texels, their content bounds,
// and the frame operations every software-pixel backend shares.
#include "raster/sprite.h"

#include <algorithm>
#include <cstdlib>

#include "raster/damage.h"
#include "raster/draw_counts.h"
#include "raster/spans.h"

namespace velmora::software {

namespace {

// Sprites up to this many stored texels (4 MB) keep the four-texel form
// beside their texels (16 MB at this size); larger ones filter from the
// texels alone.
constexpr int64_t MaxCornerTexels = int64_t{1} << 20;

}  // namespace

// The stride of width + 2 and the origin at store index width + 3 (row 1, column 1) match the
// bordered store MakeSprite builds. alphaFree is set for sprites that take no quads, whose stored
// alpha bytes are all zero.
Texture Sprite::View() const {
  Texture texture{};
  texture.width = width;
  texture.height = height;
  texture.stride = width + 2;
  texture.origin = Origin();
  // Corners hold four words per stored texel, so the origin's entry starts at 4 * (width + 3). An
  // empty corners store (large or copy-only sprites) gives a null pointer.
  texture.corners = corners.empty() ? nullptr : corners.data() + 4 * static_cast<size_t>(width + 3);
  texture.opaque = opaque;
  texture.alphaFree = !quadCapable;
  texture.adding = adding;
  texture.mixing = &mixing;
  return texture;
}

void MakeSprite(const Image& decoded, bool quadCapable, Sprite& sprite) {
  sprite.width = decoded.width;
  sprite.height = decoded.height;
  sprite.quadCapable = quadCapable;
  const int32_t stride = decoded.width + 2;
  // Sprites that take no quads drop their alpha bytes, so their rows match the frame's 0x00RRGGBB
  // words.
  const uint32_t keep = quadCapable ? 0xFFFFFFFFu : 0x00FFFFFFu;
  sprite.store.resize(static_cast<size_t>(stride) * static_cast<size_t>(decoded.height + 2));
  for (int32_t j = -1; j <= decoded.height; ++j) {
    // Rows -1 and height repeat the first and last image rows. For height 3, j runs -1..3 and
    // reads rows 0, 0, 1, 2, 2.
    const int32_t sourceRow = j < 0 ? 0 : (j >= decoded.height ? decoded.height - 1 : j);
    const uint32_t* src = decoded.pixels.data() + static_cast<size_t>(sourceRow) * decoded.width;
    uint32_t* dst = sprite.store.data() + static_cast<size_t>(j + 1) * stride;
    // The border columns repeat the row's first and last texel.
    dst[0] = src[0] & keep;
    for (int32_t i = 0; i < decoded.width; ++i) dst[i + 1] = src[i] & keep;
    dst[decoded.width + 1] = src[decoded.width - 1] & keep;
  }
  // Opacity is judged on the decoded pixels, so it still reflects the image's alpha when keep has
  // cleared the stored alpha. A texel counts as opaque only when its alpha byte is 0xFF.
  sprite.opaque = std::all_of(decoded.pixels.begin(), decoded.pixels.end(),
                              [](uint32_t texel) { return texel >= 0xFF000000u; });
  sprite.corners.clear();
  // The size test counts every stored texel, border included. Past the limit, corners stays empty
  // and View hands out a null pointer.
  if (quadCapable && static_cast<int64_t>(stride) * (decoded.height + 2) <= MaxCornerTexels) {
    // Each stored texel but the last row and column, with the three more
    // a filtered lookup there reads; those never start a lookup.
    sprite.corners.resize(sprite.store.size() * 4);
    // The last stored row and column are skipped because their texel[stride] and texel[1] reads
    // would leave the store. Their entries stay zero from the resize.
    const size_t rows = static_cast<size_t>(decoded.height + 1);
    for (size_t j = 0; j < rows; ++j) {
      for (size_t i = 0; i + 1 < static_cast<size_t>(stride); ++i) {
        const uint32_t* texel = sprite.store.data() + j * stride + i;
        // Each entry's index is four times its texel's index, which is the layout View's corner
        // offset relies on.
        uint32_t* corner = sprite.corners.data() + 4 * (j * stride + i);
        corner[0] = texel[0];
        corner[1] = texel[1];
        corner[2] = texel[stride];
        corner[3] = texel[stride + 1];
      }
    }
  }
  // The content bounds are measured from the origin over the image area only, with the bordered
  // stride.
  if (quadCapable) {
    MeasureAddingContent(sprite.Origin(), sprite.width, sprite.height, stride, sprite.adding);
    sprite.mixing =
        MeasureContent(sprite.Origin(), sprite.width, sprite.height, stride, 0xFF000000u);
  }
}

// Only memory the frame got for itself is released. Lent memory is left to its lender.
void FrameMemory::operator()(uint32_t* pixels) const {
  if (!borrowed) std::free(pixels);
}

bool OpenFrame(Frame& frame, int32_t width, int32_t height, uint32_t* memory) {
  // Closing first releases any earlier memory and ends its tracking. A failed open then leaves
  // width and height at zero.
  CloseFrame(frame);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (memory != nullptr) {
    frame.pixels = std::unique_ptr<uint32_t, FrameMemory>(memory, FrameMemory{true});
    // Lent memory is filled here with zeros, which is black.
    std::fill_n(memory, count, 0u);
  } else {
    frame.pixels = std::unique_ptr<uint32_t, FrameMemory>(
        static_cast<uint32_t*>(AllocateLarge(count, sizeof(uint32_t))), FrameMemory{});
  }
  // Width, height and tracking are set only after memory was obtained.
  if (frame.pixels == nullptr) return false;
  frame.width = width;
  frame.height = height;
  DamageOpen(width, height);
  return true;
}

void MoveFrame(Frame& frame, uint32_t* memory) {
  uint32_t* from = frame.pixels.get();
  // Nothing happens for null memory, for the memory already in use, or for a frame in memory of
  // its own.
  if (memory == nullptr || memory == from || !frame.pixels.get_deleter().borrowed) return;
  // When DamageMove has not brought memory up to date, all width x height words are copied.
  if (!DamageMove(from, memory)) {
    std::copy_n(from, static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), memory);
  }
  // reset keeps the borrowing deleter, so the new memory is never freed either.
  frame.pixels.reset(memory);
}

void CloseFrame(Frame& frame) {
  frame.pixels.reset();
  frame.width = 0;
  frame.height = 0;
  DamageClose();
}

void ClearFrame(const Frame& frame) {
  // The tracking is told first, then every word is set to black.
  DamageClear();
  std::fill_n(frame.pixels.get(),
              static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0u);
}

// A sprite is known to the tracking by its address, which no other live
// sprite shares.
void CopySprite(const Frame& frame, const Sprite& sprite, int32_t x, int32_t y) {
  // The sprite's address is the key the damage tracking knows it by.
  DamageBlit(frame.View(), sprite.View(), &sprite, x, y);
}

void DrawSpriteQuad(const Frame& frame, const Sprite& sprite, const float cornerX[4],
                    const float cornerY[4], const backend::QuadShading& shading) {
  const Shading raster{shading.bilinear, shading.alpha, shading.sourceFactor,
                       shading.destinationFactor};
  // The tracking's band record is handed to the rasterizer, and the shaded count it returns is
  // added to the draw counts.
  const WrittenBands* written = DamageQuadSink();
  CountShaded(DrawTexturedQuad(frame.View(), sprite.View(), cornerX, cornerY, raster, ChosenSpans(),
                               written));
}

// Dropping the address-keyed tracking keeps a later sprite at the same address from being taken
// for this one.
void ForgetSprite(const Sprite& sprite) { DamageForget(&sprite); }

}  // namespace velmora::software
