// The software backend of the render facility: a frame in memory, sprites
// held as texel arrays, and quads drawn by the integer rasterizer of
// software_raster.cpp. It is the renderer of the headless build and the
// reference for how the other backends should look.
//
// Sprites and quads do not need an open surface: they live from their
// creation until CloseRenderSurface. The PNG decoder is always available,
// so RegisterPngDecoder has nothing to do here.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/render.h"
#include "platform/software/software_frame.h"
#include "platform/software/software_raster.h"
#include "sprites/png.h"
#include "sprites/quad_geometry.h"

namespace velmora {

namespace {

constexpr int32_t MaxFrameSide = 16384;

// A decoded image with a one-texel border that repeats its edge texels. A
// sprite that takes no quads is only ever copied, opaque, so it keeps its
// colours alone (alpha bytes 0) and its rows copy into the frame as they are.
struct SpriteImage {
  int32_t width = 0;
  int32_t height = 0;
  bool quadCapable = false;
  bool opaque = false;          // every alpha is 255
  std::vector<uint32_t> store;  // (width + 2) x (height + 2)
  software::ContentBounds adding;
  software::ContentBounds mixing;

  const uint32_t* Origin() const { return store.data() + width + 3; }
  software::Texture View() const {
    software::Texture texture{};
    texture.width = width;
    texture.height = height;
    texture.stride = width + 2;
    texture.origin = Origin();
    texture.opaque = opaque;
    texture.alphaFree = !quadCapable;
    texture.adding = &adding;
    texture.mixing = &mixing;
    return texture;
  }
};

struct QuadRecord {
  std::shared_ptr<const SpriteImage> image;  // the sprite's image, shared, not copied
  int32_t width = 0;
  int32_t height = 0;
  float angle = 0.0f;  // radians
  bool cornersValid = false;
  QuadCorners corners{};
};

struct FrameFree {
  void operator()(uint32_t* pixels) const { std::free(pixels); }
};

struct Facility {
  std::unique_ptr<uint32_t, FrameFree> frame;
  int32_t width = 0;
  int32_t height = 0;
  std::map<int32_t, std::shared_ptr<const SpriteImage>> sprites;
  std::map<int32_t, QuadRecord> quads;
  int32_t nextSpriteId = 1;
  int32_t nextQuadId = 1;
  bool passOpen = false;
  bool smoothing = false;
  int32_t sourceFactor = BlendSrcAlpha;
  int32_t destinationFactor = BlendInvSrcAlpha;
  int64_t presents = 0;
  SoftwarePresentHook presentHook = nullptr;
  void* presentContext = nullptr;
};

Facility& State() {
  static Facility facility;
  return facility;
}

software::Target FrameTarget(const Facility& f) {
  return software::Target{f.frame.get(), f.width, f.height};
}

// A fresh id for AnyId: never 0, never one that is live.
template <typename Map>
int32_t PickId(const Map& live, int32_t& next) {
  for (;;) {
    const int32_t candidate = next;
    next = next == INT32_MAX ? 1 : next + 1;
    if (live.find(candidate) == live.end()) return candidate;
  }
}

std::shared_ptr<const SpriteImage> MakeSpriteImage(const Image& decoded, bool quadCapable) {
  auto sprite = std::make_shared<SpriteImage>();
  sprite->width = decoded.width;
  sprite->height = decoded.height;
  sprite->quadCapable = quadCapable;
  const int32_t stride = decoded.width + 2;
  const uint32_t keep = quadCapable ? 0xFFFFFFFFu : 0x00FFFFFFu;
  sprite->store.resize(static_cast<size_t>(stride) * static_cast<size_t>(decoded.height + 2));
  for (int32_t j = -1; j <= decoded.height; ++j) {
    const int32_t sourceRow = j < 0 ? 0 : (j >= decoded.height ? decoded.height - 1 : j);
    const uint32_t* src = decoded.pixels.data() + static_cast<size_t>(sourceRow) * decoded.width;
    uint32_t* dst = sprite->store.data() + static_cast<size_t>(j + 1) * stride;
    dst[0] = src[0] & keep;
    for (int32_t i = 0; i < decoded.width; ++i) dst[i + 1] = src[i] & keep;
    dst[decoded.width + 1] = src[decoded.width - 1] & keep;
  }
  sprite->opaque = true;
  for (const uint32_t texel : decoded.pixels)
    sprite->opaque = sprite->opaque && texel >= 0xFF000000u;
  if (quadCapable) {
    sprite->adding = software::MeasureContent(sprite->Origin(), sprite->width, sprite->height,
                                              stride, 0x00FFFFFFu);
    sprite->mixing = software::MeasureContent(sprite->Origin(), sprite->width, sprite->height,
                                              stride, 0xFF000000u);
  }
  return sprite;
}

const SpriteImage* FindSprite(SpriteId sprite) {
  const Facility& f = State();
  const auto found = f.sprites.find(sprite);
  return found == f.sprites.end() ? nullptr : found->second.get();
}

QuadRecord* FindQuad(QuadId quad) {
  Facility& f = State();
  const auto found = f.quads.find(quad);
  return found == f.quads.end() ? nullptr : &found->second;
}

}  // namespace

// --- the render surface -------------------------------------------------

bool OpenRenderSurface(NativeWindow, int32_t, int32_t, int32_t width, int32_t height, bool, int32_t,
                       int32_t) {
  Facility& f = State();
  f.frame.reset();
  f.width = 0;
  f.height = 0;
  f.passOpen = false;
  f.presents = 0;
  if (width <= 0 || height <= 0 || width > MaxFrameSide || height > MaxFrameSide) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  f.frame.reset(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
  if (f.frame == nullptr) return false;
  f.width = width;
  f.height = height;
  return true;
}

void PresentFrame() {
  Facility& f = State();
  if (f.frame == nullptr) return;
  ++f.presents;
  if (f.presentHook != nullptr) f.presentHook(f.frame.get(), f.width, f.height, f.presentContext);
}

void CloseRenderSurface() {
  Facility& f = State();
  const SoftwarePresentHook hook = f.presentHook;
  void* const context = f.presentContext;
  f = Facility{};
  f.presentHook = hook;
  f.presentContext = context;
}

int32_t FrameWidth() { return State().width; }
int32_t FrameHeight() { return State().height; }

// --- sprites --------------------------------------------------------------

void RegisterPngDecoder() {}

SpriteId DecodeSprite(SpriteId id, const uint8_t* data, size_t size, int32_t flags) {
  if (id < 0 && id != AnyId) return NoId;
  Image decoded;
  if (!DecodePng(data, size, (flags & SpriteKeepAlpha) != 0, decoded)) return NoId;
  Facility& f = State();
  const SpriteId chosen = id == AnyId ? PickId(f.sprites, f.nextSpriteId) : id;
  f.sprites[chosen] = MakeSpriteImage(decoded, (flags & SpriteQuadCapable) != 0);
  return chosen;
}

int32_t SpriteWidth(SpriteId sprite) {
  const SpriteImage* image = FindSprite(sprite);
  return image == nullptr ? 0 : image->width;
}

int32_t SpriteHeight(SpriteId sprite) {
  const SpriteImage* image = FindSprite(sprite);
  return image == nullptr ? 0 : image->height;
}

void BlitSprite(SpriteId sprite, int32_t x, int32_t y) {
  const Facility& f = State();
  if (f.frame == nullptr || f.passOpen) return;
  const SpriteImage* image = FindSprite(sprite);
  if (image == nullptr) return;
  software::CopyOpaque(FrameTarget(f), image->View(), x, y);
}

void ClearFrame() {
  const Facility& f = State();
  if (f.frame == nullptr || f.passOpen) return;
  std::fill_n(f.frame.get(), static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0u);
}

// --- quads ----------------------------------------------------------------

QuadId CreateQuad(QuadId id, SpriteId sprite) {
  if (id < 0 && id != AnyId) return NoId;
  Facility& f = State();
  const auto found = f.sprites.find(sprite);
  if (found == f.sprites.end() || !found->second->quadCapable) return NoId;
  QuadRecord quad;
  quad.image = found->second;
  quad.width = quad.image->width;
  quad.height = quad.image->height;
  const QuadId chosen = id == AnyId ? PickId(f.quads, f.nextQuadId) : id;
  f.quads[chosen] = quad;
  return chosen;
}

void SetQuadAngle(QuadId quad, float degrees, int32_t mode) {
  QuadRecord* record = FindQuad(quad);
  if (record == nullptr) return;
  const float radians = QuadRadians(degrees);
  record->angle = mode == AngleRelative ? record->angle + radians : radians;
  record->cornersValid = false;
}

void SetQuadSize(QuadId quad, int32_t width, int32_t height) {
  QuadRecord* record = FindQuad(quad);
  if (record == nullptr) return;
  record->width = width;
  record->height = height;
  record->cornersValid = false;
}

void DrawQuad(QuadId quad, int32_t x, int32_t y, int32_t opacity) {
  const Facility& f = State();
  if (f.frame == nullptr || !f.passOpen) return;
  QuadRecord* record = FindQuad(quad);
  if (record == nullptr || record->width <= 0 || record->height <= 0) return;
  if (!record->cornersValid) {
    record->corners = QuadCornerOffsets(record->width, record->height, record->angle);
    record->cornersValid = true;
  }
  float cornerX[4];
  float cornerY[4];
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  for (int k = 0; k < 4; ++k) {
    cornerX[k] = record->corners.x[k] + fx;
    cornerY[k] = record->corners.y[k] + fy;
  }
  const software::Shading shading{f.smoothing, opacity, f.sourceFactor, f.destinationFactor};
  software::DrawTexturedQuad(FrameTarget(f), record->image->View(), cornerX, cornerY, shading);
}

void SetQuadBlending(int32_t sourceFactor, int32_t destinationFactor) {
  Facility& f = State();
  f.sourceFactor = sourceFactor;
  f.destinationFactor = destinationFactor;
}

void SetQuadSmoothing(int32_t on) { State().smoothing = on != 0; }

void BeginQuadPass() {
  Facility& f = State();
  if (f.frame != nullptr) f.passOpen = true;
}

void EndQuadPass() { State().passOpen = false; }

// --- readers of the frame ---------------------------------------------------

const uint32_t* SoftwareFramePixels() { return State().frame.get(); }

void SetSoftwarePresentHook(SoftwarePresentHook hook, void* context) {
  Facility& f = State();
  f.presentHook = hook;
  f.presentContext = context;
}

int64_t SoftwarePresentCount() { return State().presents; }

void SetSoftwareSpans(SoftwareSpans spans) {
  software::SetSpanLevel(static_cast<software::SpanLevel>(spans));
}

}  // namespace velmora
