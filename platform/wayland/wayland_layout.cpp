/*
 * Turns compositor facts into plain results: outputs into desktop rectangles relative to the first
 * usable one, a logical surface size into buffer size and scale, and a list of buffer slots into
 * the one to draw into. Each function works only on its arguments, so tests can run them without a
 * compositor.
 */
#include "platform/wayland/wayland_layout.h"

#include <algorithm>

namespace velmora::wayland {

namespace {

// An output counts only after its done event and with a non-empty mode.
bool Usable(const OutputFacts& output) {
  return output.done && output.modeWidth > 0 && output.modeHeight > 0;
}

// Rounds to nearest, halves up, in 64 bits: 1366 at 150 (1.25) gives (204900 + 60) / 120 = 1708,
// and 1366 × 1.25 = 1707.5.
int32_t Scaled(int32_t side, uint32_t fractional120) {
  const int64_t scaled = (int64_t{side} * fractional120 + 60) / 120;
  return static_cast<int32_t>(std::min<int64_t>(scaled, INT32_MAX));
}

}  // namespace

// The first usable output sets the origin, and outputs past `capacity` are skipped. An odd
// transform swaps the sides, so a 1920 × 1080 mode turned a quarter becomes 1080 × 1920.
int32_t LayoutOutputs(std::span<const OutputFacts> outputs, DesktopRect* desktops,
                      int32_t* outputIndex, int32_t capacity) {
  int32_t count = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  for (size_t i = 0; i < outputs.size() && count < capacity; ++i) {
    const OutputFacts& output = outputs[i];
    if (!Usable(output)) continue;
    if (count == 0) {
      originX = output.x;
      originY = output.y;
    }
    const bool quarter = (output.transform & 1) != 0;
    desktops[count] = DesktopRect{output.x - originX, output.y - originY,
                                  quarter ? output.modeHeight : output.modeWidth,
                                  quarter ? output.modeWidth : output.modeHeight};
    if (outputIndex != nullptr) outputIndex[count] = static_cast<int32_t>(i);
    ++count;
  }
  return count;
}

BufferPlan PlanBuffers(int32_t width, int32_t height, int32_t integerScale, uint32_t fractional120,
                       bool haveViewporter, int32_t maxSide) {
  if (width <= 0 || height <= 0 || maxSide <= 0) return BufferPlan{};
  const auto fits = [maxSide](int32_t w, int32_t h) { return w <= maxSide && h <= maxSide; };
  if (fractional120 > 0 && haveViewporter) {
    const BufferPlan plan{std::max(1, Scaled(width, fractional120)),
                          std::max(1, Scaled(height, fractional120)), 1, true};
    if (fits(plan.width, plan.height)) return plan;
  }
  const int32_t scale = std::max(1, integerScale);
  // Compared in 64 bits so a large scale cannot overflow before the test.
  if (int64_t{width} * scale <= maxSide && int64_t{height} * scale <= maxSide) {
    return BufferPlan{width * scale, height * scale, scale, false};
  }
  // Too large for a frame even at scale 1: the compositor stretches what
  // we can make over the surface, where a viewport lets it.
  if (fits(width, height)) return BufferPlan{width, height, 1, false};
  // The viewport, where there is one, stretches this cut buffer over the whole surface.
  return BufferPlan{std::min(width, maxSide), std::min(height, maxSide), 1, haveViewporter};
}

// Among free slots, a made one of the right size with the highest `shown` wins. Otherwise the
// first free slot is kept, replaced by the first made one if it was unmade.
int32_t ChooseBuffer(std::span<const BufferSlot> slots, int32_t width, int32_t height) {
  int32_t best = -1;
  int32_t spare = -1;
  for (size_t i = 0; i < slots.size(); ++i) {
    const BufferSlot& slot = slots[i];
    if (slot.held) continue;
    const auto index = static_cast<int32_t>(i);
    if (slot.made && slot.width == width && slot.height == height) {
      if (best < 0 || slot.shown > slots[static_cast<size_t>(best)].shown) best = index;
    } else if (spare < 0 || (!slots[static_cast<size_t>(spare)].made && slot.made)) {
      spare = index;
    }
  }
  return best >= 0 ? best : spare;
}

}  // namespace velmora::wayland
