#include "platform/web/canvas_frame.h"

#include <bit>
#include <cstdlib>
#include <vector>

#include "platform/render.h"
#include "raster/damage.h"
#include "raster/frame.h"

namespace velmora {

namespace {

// What one putImageData call costs beyond its pixels, in pixels: the damage
// of a present is merged into the rectangle around it when the calls that
// saves cost more than the pixels it adds.
constexpr int64_t PutCallPixels = 2000;
// More changed parts than this between two pictures (many ticks run at
// once) hand over the whole frame instead.
constexpr size_t MaxPendingRects = 1024;

struct CanvasFrame {
  uint32_t* bytes = nullptr;  // one word per pixel, read as four bytes
  int32_t width = 0;
  int32_t height = 0;
  bool fresh = false;                 // a frame was presented since the page last took one
  bool whole = true;                  // the next picture is the whole frame
  std::vector<SoftwareRect> pending;  // changed since the last picture
  std::vector<int32_t> handed{0};     // the last picture's parts, count first
};

CanvasFrame Canvas;

void NotePresent(const uint32_t*, int32_t, int32_t, void*) {
  Canvas.fresh = true;
  if (Canvas.whole) return;
  const SoftwareDamage damage = SoftwarePresentDamage();
  if (Canvas.pending.size() + static_cast<size_t>(damage.count) > MaxPendingRects) {
    Canvas.whole = true;
    Canvas.pending.clear();
    return;
  }
  Canvas.pending.insert(Canvas.pending.end(), damage.rects, damage.rects + damage.count);
}

void Hand(const SoftwareRect& r) {
  Canvas.handed.insert(Canvas.handed.end(), {r.x, r.y, r.width, r.height});
  ++Canvas.handed[0];
}

}  // namespace

void FrameToCanvasBytes(const uint32_t* frame, size_t count, uint8_t* rgba) {
  // Whole words at a time: on a little-endian machine (as WebAssembly is)
  // 0xFFBBGGRR lies in memory as R, G, B, 255.
  static_assert(std::endian::native == std::endian::little);
  uint32_t* out = reinterpret_cast<uint32_t*>(rgba);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = frame[i];
    out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
  }
}

bool OpenCanvasFrame(int32_t width, int32_t height) {
  CloseCanvasFrame();
  if (width < 1 || height < 1) return false;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  Canvas.bytes = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
  if (Canvas.bytes == nullptr) return false;
  Canvas.width = width;
  Canvas.height = height;
  SetSoftwarePresentHook(NotePresent, nullptr);
  return true;
}

void CloseCanvasFrame() {
  SetSoftwarePresentHook(nullptr, nullptr);
  std::free(Canvas.bytes);
  Canvas = CanvasFrame{};
}

const uint8_t* TakeCanvasPicture() {
  const uint32_t* frame = SoftwareFramePixels();
  if (!Canvas.fresh || frame == nullptr || FrameWidth() != Canvas.width ||
      FrameHeight() != Canvas.height) {
    return nullptr;
  }
  Canvas.fresh = false;
  Canvas.handed.assign(1, 0);
  uint8_t* rgba = reinterpret_cast<uint8_t*>(Canvas.bytes);
  const size_t width = static_cast<size_t>(Canvas.width);
  if (Canvas.whole) {
    Canvas.whole = false;
    Canvas.pending.clear();
    FrameToCanvasBytes(frame, width * static_cast<size_t>(Canvas.height), rgba);
    Hand(SoftwareRect{0, 0, Canvas.width, Canvas.height});
    return rgba;
  }
  SoftwareRect around{};
  const SoftwareDamage puts = SoftwareDamagePuts(
      SoftwareDamage{Canvas.pending.data(), static_cast<int32_t>(Canvas.pending.size())},
      PutCallPixels, around);
  for (int32_t k = 0; k < puts.count; ++k) {
    const SoftwareRect& r = puts.rects[k];
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(r.x);
      FrameToCanvasBytes(frame + at, static_cast<size_t>(r.width), rgba + 4 * at);
    }
    Hand(r);
  }
  Canvas.pending.clear();
  return rgba;
}

const int32_t* CanvasPictureRects() { return Canvas.handed.data(); }

void ShowWholeCanvas() {
  Canvas.whole = true;
  Canvas.fresh = true;
  Canvas.pending.clear();
}

}  // namespace velmora
