// The render facility of platform/render.h, written once for every backend.
//
// Here live the id tables, the quads' sizes, angles and turned corners, the
// pass, smoothing and blend state, and every rule of the facility: what
// happens outside or inside a pass, with bad ids, sizes or opacities, and
// what fails. A backend (render_backend.h) only makes surfaces and textures
// and puts pixels into the frame.
//
// Sprites and quads belong to the open surface: opening or closing a surface
// releases them all, and nothing can be decoded without one. A quad holds its
// sprite's texture, not the sprite's id, so decoding again into the sprite's
// id leaves existing quads drawing the image they were made over.
#include <cstring>
#include <map>
#include <memory>

#include "base/float_math.h"
#include "imaging/quad_geometry.h"
#include "platform/render.h"
#include "platform/render_backend.h"

namespace velmora {

namespace {

struct TextureFree {
  void operator()(backend::Texture* texture) const { backend::FreeTexture(texture); }
};
using SharedTexture = std::shared_ptr<backend::Texture>;

struct SpriteRecord {
  SharedTexture texture;
  int32_t width = 0;
  int32_t height = 0;
  bool quadCapable = false;
};

struct QuadRecord {
  SharedTexture texture;  // the sprite's image, shared, not copied
  int32_t width = 0;
  int32_t height = 0;
  float radians = 0.0f;
  bool cornersValid = false;  // the turned corners follow size and angle
  QuadCorners corners{};
};

// Drawn quads share a handful of angles (the battle turns by whole degrees,
// and its particles all draw through one quad), so each angle's cos and sin
// are kept by the angle's bits instead of being worked out for every draw.
struct TurnMemo {
  static constexpr uint32_t Slots = 512;
  // An empty slot holds the turn by +0 (none), which its key 0 names.
  uint32_t key[Slots] = {};
  QuadTurn turn[Slots];
};

QuadTurn CachedTurn(TurnMemo& memo, float radians) {
  uint32_t bits;
  std::memcpy(&bits, &radians, sizeof bits);
  // Fibonacci hashing: neighbouring angles' bits differ in their low
  // mantissa, which the multiply carries into the top bits used here.
  const uint32_t slot = (bits * 2654435769u) >> 23;
  static_assert(TurnMemo::Slots == 1u << (32 - 23));
  if (memo.key[slot] != bits) {
    memo.key[slot] = bits;
    memo.turn[slot] = TurnBy(radians);
  }
  return memo.turn[slot];
}

struct Core {
  bool surfaceOpen = false;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  bool pngRegistered = false;
  std::map<int32_t, SpriteRecord> sprites;
  std::map<int32_t, QuadRecord> quads;
  int32_t nextSpriteId = 1;
  int32_t nextQuadId = 1;
  bool passOpen = false;
  bool smoothing = false;
  BlendFactor sourceFactor = BlendSrcAlpha;
  BlendFactor destinationFactor = BlendInvSrcAlpha;
  TurnMemo turns;
};

Core& State() {
  static Core core;
  return core;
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

// An id the caller may name: a number of its own, or AnyId.
bool NameableId(int32_t id) { return id >= 0 || id == AnyId; }

template <typename Map>
auto* Find(Map& records, int32_t id) {
  const auto found = records.find(id);
  return found == records.end() ? nullptr : &found->second;
}

// Forgets every sprite and quad and the drawing state; textures go back to
// the backend while its surface still exists.
void ForgetEverything(Core& core) {
  core.quads.clear();
  core.sprites.clear();
  core.nextSpriteId = 1;
  core.nextQuadId = 1;
  core.passOpen = false;
  core.smoothing = false;
  core.sourceFactor = BlendSrcAlpha;
  core.destinationFactor = BlendInvSrcAlpha;
}

}  // namespace

// --- the render surface -------------------------------------------------

bool OpenRenderSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                       bool stretch, int32_t rightOffset, int32_t bottomOffset) {
  CloseRenderSurface();
  if (width <= 0 || height <= 0 || width > MaxFrameSide || height > MaxFrameSide) return false;
  if (!backend::OpenSurface(window, x, y, width, height, stretch, rightOffset, bottomOffset)) {
    return false;
  }
  Core& core = State();
  core.surfaceOpen = true;
  core.frameWidth = width;
  core.frameHeight = height;
  return true;
}

void PresentFrame() {
  Core& core = State();
  if (!core.surfaceOpen) return;
  // Presenting ends the frame's drawing, and with it an open pass.
  core.passOpen = false;
  backend::Present();
}

void CloseRenderSurface() {
  Core& core = State();
  ForgetEverything(core);
  if (core.surfaceOpen) backend::CloseSurface();
  core.surfaceOpen = false;
  core.frameWidth = 0;
  core.frameHeight = 0;
}

int32_t FrameWidth() { return State().frameWidth; }
int32_t FrameHeight() { return State().frameHeight; }

// --- sprites --------------------------------------------------------------

void RegisterPngDecoder() { State().pngRegistered = true; }

SpriteId DecodeSprite(SpriteId id, const uint8_t* data, size_t size, SpriteFlags flags) {
  Core& core = State();
  if (!core.surfaceOpen || !core.pngRegistered || !NameableId(id)) return NoId;
  const bool keepsAlpha = (flags & SpriteKeepAlpha) != 0;
  const bool quadCapable = (flags & SpriteQuadCapable) != 0;
  Image image;
  if (!DecodePng(data, size, keepsAlpha, image)) return NoId;
  backend::Texture* made = backend::MakeTexture(image, keepsAlpha, quadCapable);
  if (made == nullptr) return NoId;
  SharedTexture texture(made, TextureFree{});
  const SpriteId chosen = id == AnyId ? PickId(core.sprites, core.nextSpriteId) : id;
  core.sprites[chosen] = SpriteRecord{std::move(texture), image.width, image.height, quadCapable};
  return chosen;
}

int32_t SpriteWidth(SpriteId sprite) {
  const SpriteRecord* record = Find(State().sprites, sprite);
  return record == nullptr ? 0 : record->width;
}

int32_t SpriteHeight(SpriteId sprite) {
  const SpriteRecord* record = Find(State().sprites, sprite);
  return record == nullptr ? 0 : record->height;
}

void BlitSprite(SpriteId sprite, int32_t x, int32_t y) {
  Core& core = State();
  if (!core.surfaceOpen || core.passOpen) return;
  const SpriteRecord* record = Find(core.sprites, sprite);
  if (record == nullptr) return;
  // Wholly outside the frame: nothing to copy (and no far coordinates for
  // the backend to overflow on).
  if (x >= core.frameWidth || y >= core.frameHeight || int64_t{x} + record->width <= 0 ||
      int64_t{y} + record->height <= 0) {
    return;
  }
  if (!backend::BeginDrawing()) return;
  backend::Blit(*record->texture, x, y);
}

void ClearFrame() {
  Core& core = State();
  if (!core.surfaceOpen || core.passOpen || !backend::BeginDrawing()) return;
  backend::Clear();
}

// --- quads ----------------------------------------------------------------

QuadId CreateQuad(QuadId id, SpriteId sprite) {
  Core& core = State();
  if (!NameableId(id)) return NoId;
  const SpriteRecord* over = Find(core.sprites, sprite);
  if (over == nullptr || !over->quadCapable) return NoId;
  QuadRecord quad;
  quad.texture = over->texture;
  quad.width = over->width;
  quad.height = over->height;
  const QuadId chosen = id == AnyId ? PickId(core.quads, core.nextQuadId) : id;
  core.quads[chosen] = std::move(quad);
  return chosen;
}

void SetQuadAngle(QuadId quad, float degrees, int32_t mode) {
  QuadRecord* record = Find(State().quads, quad);
  if (record == nullptr) return;
  const float turn = Radians(degrees);
  record->radians = mode == AngleRelative ? record->radians + turn : turn;
  record->cornersValid = false;
}

void SetQuadSize(QuadId quad, int32_t width, int32_t height) {
  QuadRecord* record = Find(State().quads, quad);
  if (record == nullptr) return;
  record->width = width;
  record->height = height;
  record->cornersValid = false;
}

void DrawQuad(QuadId quad, int32_t x, int32_t y, int32_t opacity) {
  Core& core = State();
  if (!core.surfaceOpen || !core.passOpen) return;
  QuadRecord* record = Find(core.quads, quad);
  // A quad without area covers nothing; a negative size is not a mirror.
  if (record == nullptr || record->width <= 0 || record->height <= 0) return;
  if (!record->cornersValid) {
    record->corners =
        QuadCornerOffsets(record->width, record->height, CachedTurn(core.turns, record->radians));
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
  const backend::QuadShading shading{core.smoothing, opacity & 0xFF, core.sourceFactor,
                                     core.destinationFactor};
  backend::DrawQuad(*record->texture, cornerX, cornerY, shading);
}

void SetQuadBlending(BlendFactor sourceFactor, BlendFactor destinationFactor) {
  Core& core = State();
  core.sourceFactor = sourceFactor;
  core.destinationFactor = destinationFactor;
}

void SetQuadSmoothing(int32_t on) { State().smoothing = on != 0; }

void BeginQuadPass() {
  Core& core = State();
  if (!core.surfaceOpen || core.passOpen) return;
  // A frame that cannot be drawn (a lost device) keeps the pass closed: the
  // quads until the next frame do not appear.
  core.passOpen = backend::BeginDrawing();
}

void EndQuadPass() { State().passOpen = false; }

}  // namespace velmora
