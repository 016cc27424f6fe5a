// The Wayland platform's pure rules, kept apart from the protocol so that
// they are tested without a compositor: which outputs are desktops and in
// what order, the size and scale of a surface's buffers, and which buffer a
// new picture goes into.
#pragma once

#include <cstdint>
#include <span>

#include "platform/saver_platform.h"  // DesktopRect

namespace velmora::wayland {

// What the compositor told about one output (wl_output), in the order the
// outputs were announced.
struct OutputFacts {
  int32_t x = 0;  // its corner in the compositor's space
  int32_t y = 0;
  int32_t modeWidth = 0;  // the current mode, in device pixels
  int32_t modeHeight = 0;
  int32_t transform = 0;  // wl_output.transform: odd values turn it a quarter
  int32_t scale = 1;      // the integer scale
  bool done = false;      // every fact of the first round has come
};

// The desktops Velmora covers: every output whose facts are complete and
// whose mode is not empty, in the order announced (the first such is the
// primary), each as large as its device pixels (turned a quarter where
// the transform says so), placed relative to the primary, which lies at
// 0, 0. Writes at most `capacity` desktops and, for each, the index of its
// output in `outputIndex` (may be null); returns the count written.
int32_t LayoutOutputs(std::span<const OutputFacts> outputs, DesktopRect* desktops,
                      int32_t* outputIndex, int32_t capacity);

// A surface's buffers: their size in device pixels and how the compositor
// is told to map them onto the surface's logical size.
struct BufferPlan {
  int32_t width = 0;  // 0: nothing to draw yet
  int32_t height = 0;
  int32_t bufferScale = 1;  // wl_surface.set_buffer_scale
  bool viewport = false;    // a viewport maps the buffer onto the logical size
};

// The buffers for a surface of logical size `width` x `height`: with a
// preferred fractional scale (in 120ths; 0: none) and a viewporter, the
// logical size times that scale rounded to the nearest pixel (halves up),
// shown through a viewport; otherwise the logical size times the integer
// scale (1 at least), with that buffer scale. A side beyond `maxSide` falls
// back to the next plan (the integer scale, then the logical size itself,
// cut to maxSide). An empty logical size gives an empty plan.
BufferPlan PlanBuffers(int32_t width, int32_t height, int32_t integerScale, uint32_t fractional120,
                       bool haveViewporter, int32_t maxSide);

// One of a surface's buffers as the choice sees it.
struct BufferSlot {
  bool made = false;  // the buffer exists
  bool held = false;  // the compositor has it and has not released it
  int32_t width = 0;
  int32_t height = 0;
  int64_t shown = -1;  // the present whose picture it holds (-1: none)
};

// The buffer the next picture of width x height is written into: never one
// the compositor holds; of the free ones, a made one of that size holding
// the latest picture (the least to write), else one of another size to be
// remade (its memory goes back), else one to be made.
// -1 when the compositor holds every buffer: the surface waits.
int32_t ChooseBuffer(std::span<const BufferSlot> slots, int32_t width, int32_t height);

}  // namespace velmora::wayland
