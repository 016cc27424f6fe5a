// The software backend: a frame of 0x00RRGGBB words in memory, sprites held
// as texel arrays with a repeated border (software_sprite.h), and quads drawn
// by the integer rasterizer of software_raster.cpp. It is the renderer of
// the headless and Linux builds and the reference for how the other backends
// should look.
// The facility's rules live in platform/render_core.cpp.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/render_backend.h"
#include "platform/software/large_memory.h"
#include "platform/software/software_damage.h"
#include "platform/software/software_frame.h"
#include "platform/software/software_raster.h"
#include "platform/software/software_sprite.h"

namespace velmora {

namespace backend {

// A sprite as the integer rasterizer draws it.
struct Texture {
  software::Sprite sprite;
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
  s.frame.reset(static_cast<uint32_t*>(AllocateLarge(count * sizeof(uint32_t))));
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
  auto texture = std::make_unique<Texture>();
  software::MakeSprite(decoded, quadCapable, texture->sprite);
  return texture.release();
}

void FreeTexture(Texture* texture) {
  software::DamageForget(texture);
  delete texture;
}

// Blits go through the damage tracking, which copies only what it must.
void Blit(const Texture& texture, int32_t x, int32_t y) {
  software::DamageBlit(FrameTarget(), texture.sprite.View(), &texture, x, y);
}

void Clear() {
  software::DamageClear();
  software::ClearFrame(FrameTarget());
}

void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading) {
  const software::Shading raster{shading.bilinear, shading.alpha, shading.sourceFactor,
                                 shading.destinationFactor};
  software::DrawSpriteQuad(FrameTarget(), texture.sprite, cornerX, cornerY, raster,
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
