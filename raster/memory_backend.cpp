// The software backend: a frame of 0x00RRGGBB words in memory, sprites held
// as texel arrays with a repeated border (sprite.h), and quads drawn
// by the integer rasterizer (raster.h). It is the renderer of
// the headless and Linux builds and the reference for how the other backends
// should look.
// The facility's rules live in platform/render_core.cpp.
#include <cstdint>
#include <memory>

#include "platform/render_backend.h"
#include "raster/damage.h"
#include "raster/frame.h"
#include "raster/sprite.h"

namespace velmora {

namespace backend {

// A sprite as the integer rasterizer draws it.
struct Texture {
  software::Sprite sprite;
};

}  // namespace backend

namespace {

struct Surface {
  software::Frame frame;
  int64_t presents = 0;
  SoftwareSurfacePlacement placement;
  SoftwarePresentHook presentHook = nullptr;
  void* presentContext = nullptr;
  SoftwareFrameStore store;
  uint32_t* lent = nullptr;   // the store's memory the frame is drawn in
  SoftwareFrameStore lender;  // the store that lent it
  bool drawing = false;       // drawing has begun since the last present
};

Surface& State() {
  static Surface surface;
  return surface;
}

void GiveBack(Surface& s) {
  if (s.lent != nullptr && s.lender.takeBack != nullptr)
    s.lender.takeBack(s.lent, s.lender.context);
  s.lent = nullptr;
  s.lender = SoftwareFrameStore{};
}

}  // namespace

namespace backend {

bool OpenSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool stretch, int32_t rightOffset, int32_t bottomOffset) {
  Surface& s = State();
  if (s.store.lend != nullptr) {
    s.lent = s.store.lend(window, width, height, s.store.context);
    if (s.lent != nullptr) s.lender = s.store;
  }
  if (!software::OpenFrame(s.frame, width, height, s.lent)) {
    GiveBack(s);
    return false;
  }
  s.presents = 0;
  s.drawing = false;
  s.placement = SoftwareSurfacePlacement{window, x, y, stretch, rightOffset, bottomOffset};
  return true;
}

void CloseSurface() {
  Surface& s = State();
  software::CloseFrame(s.frame);
  GiveBack(s);
  s.presents = 0;
  s.placement = SoftwareSurfacePlacement{};
}

bool BeginDrawing() {
  Surface& s = State();
  if (!s.drawing) {
    s.drawing = true;
    if (s.lent != nullptr && s.lender.beforeDrawing != nullptr) {
      uint32_t* now = s.lender.beforeDrawing(s.lent, s.lender.context);
      if (now != nullptr && now != s.lent) {
        software::MoveFrame(s.frame, now);
        s.lent = now;
      }
    }
  }
  return true;
}

void Present() {
  Surface& s = State();
  ++s.presents;
  s.drawing = false;
  software::DamagePresent();
  if (s.presentHook != nullptr) {
    s.presentHook(s.frame.pixels.get(), s.frame.width, s.frame.height, s.presentContext);
  }
}

Texture* MakeTexture(const Image& decoded, bool, bool quadCapable) {
  auto texture = std::make_unique<Texture>();
  software::MakeSprite(decoded, quadCapable, texture->sprite);
  return texture.release();
}

void FreeTexture(Texture* texture) {
  software::ForgetSprite(texture->sprite);
  delete texture;
}

// Blits go through the damage tracking, which copies only what it must.
void Blit(const Texture& texture, int32_t x, int32_t y) {
  software::CopySprite(State().frame, texture.sprite, x, y);
}

void Clear() { software::ClearFrame(State().frame); }

void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading) {
  software::DrawSpriteQuad(State().frame, texture.sprite, cornerX, cornerY, shading);
}

}  // namespace backend

// --- readers of the frame ---------------------------------------------------

const uint32_t* SoftwareFramePixels() { return State().frame.pixels.get(); }

void SetSoftwarePresentHook(SoftwarePresentHook hook, void* context) {
  Surface& s = State();
  s.presentHook = hook;
  s.presentContext = context;
}

void SetSoftwareFrameStore(const SoftwareFrameStore& store) { State().store = store; }

bool SoftwareFrameLent() { return State().lent != nullptr; }

int64_t SoftwarePresentCount() { return State().presents; }

SoftwareSurfacePlacement SoftwareSurfaceWindow() { return State().placement; }

}  // namespace velmora
