#include "platform/web/canvas_frame.h"

#include <bit>
#include <cstdlib>

#include "platform/render.h"
#include "platform/software/software_frame.h"

namespace velmora {

namespace {

struct CanvasFrame {
  uint32_t* bytes = nullptr;  // one word per pixel, read as four bytes
  int32_t width = 0;
  int32_t height = 0;
  bool fresh = false;  // a frame was presented since the page last took one
};

CanvasFrame Canvas;

void NotePresent(const uint32_t*, int32_t, int32_t, void*) { Canvas.fresh = true; }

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
  uint8_t* rgba = reinterpret_cast<uint8_t*>(Canvas.bytes);
  FrameToCanvasBytes(frame, static_cast<size_t>(Canvas.width) * Canvas.height, rgba);
  return rgba;
}

}  // namespace velmora
