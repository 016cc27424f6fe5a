// The software backend: a frame of 0x00RRGGBB words in memory, sprites held
// as texel arrays with a repeated border, and quads drawn by the integer
// rasterizer of software_raster.cpp. It is the renderer of the headless and
// Linux builds and the reference for how the other backends should look.
// The facility's rules live in platform/render_core.cpp.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/render_backend.h"
#include "platform/software/software_damage.h"
#include "platform/software/software_frame.h"
#include "platform/software/software_raster.h"

namespace velmora {

namespace backend {

// A decoded image with a one-texel border that repeats its edge texels. A
// sprite that takes no quads is only ever copied, opaque, so it keeps its
// colours alone (alpha bytes 0) and its rows copy into the frame as they are.
struct Texture {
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

}  // namespace backend

namespace {

struct FrameFree {
  void operator()(uint32_t* pixels) const { std::free(pixels); }
};

struct Surface {
  std::unique_ptr<uint32_t, FrameFree> frame;
  int32_t width = 0;
  int32_t height = 0;
  int64_t presents = 0;
  SoftwareSurfacePlacement placement;
  SoftwarePresentHook presentHook = nullptr;
  void* presentContext = nullptr;
};

Surface& State() {
  static Surface surface;
  return surface;
}

software::Target FrameTarget() {
  Surface& s = State();
  return software::Target{s.frame.get(), s.width, s.height};
}

}  // namespace

namespace backend {

bool OpenSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool stretch, int32_t rightOffset, int32_t bottomOffset) {
  Surface& s = State();
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  s.frame.reset(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
  if (s.frame == nullptr) return false;
  s.width = width;
  s.height = height;
  s.presents = 0;
  s.placement = SoftwareSurfacePlacement{window, x, y, stretch, rightOffset, bottomOffset};
  software::DamageOpen(width, height);
  return true;
}

void CloseSurface() {
  Surface& s = State();
  s.frame.reset();
  s.width = 0;
  s.height = 0;
  s.presents = 0;
  s.placement = SoftwareSurfacePlacement{};
  software::DamageClose();
}

bool BeginDrawing() { return true; }

void Present() {
  Surface& s = State();
  ++s.presents;
  software::DamagePresent();
  if (s.presentHook != nullptr) s.presentHook(s.frame.get(), s.width, s.height, s.presentContext);
}

Texture* MakeTexture(const Image& decoded, bool, bool quadCapable) {
  auto sprite = std::make_unique<Texture>();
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
  return sprite.release();
}

void FreeTexture(Texture* texture) {
  software::DamageForget(texture);
  delete texture;
}

// Blits go through the damage tracking, which copies only what it must.
void Blit(const Texture& texture, int32_t x, int32_t y) {
  software::DamageBlit(FrameTarget(), texture.View(), &texture, x, y);
}

void Clear() {
  Surface& s = State();
  software::DamageClear();
  std::fill_n(s.frame.get(), static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0u);
}

void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading) {
  const software::Shading raster{shading.bilinear, shading.alpha, shading.sourceFactor,
                                 shading.destinationFactor};
  software::DrawTexturedQuad(FrameTarget(), texture.View(), cornerX, cornerY, raster,
                             software::DamageQuadSink());
}

}  // namespace backend

// --- readers of the frame ---------------------------------------------------

const uint32_t* SoftwareFramePixels() { return State().frame.get(); }

void SetSoftwarePresentHook(SoftwarePresentHook hook, void* context) {
  Surface& s = State();
  s.presentHook = hook;
  s.presentContext = context;
}

int64_t SoftwarePresentCount() { return State().presents; }

SoftwareSurfacePlacement SoftwareSurfaceWindow() { return State().placement; }

void SetSoftwareSpans(SoftwareSpans spans) {
  software::SetSpanLevel(static_cast<software::SpanLevel>(spans));
}

}  // namespace velmora
