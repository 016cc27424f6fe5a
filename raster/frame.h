// What the frame in memory shows to its readers (memory_backend.cpp).
//
// The frame is FrameWidth() x FrameHeight() words, row-major with no padding,
// each 0x00RRGGBB (the top byte is always 0; the frame has no alpha and reads
// as opaque). PresentFrame changes nothing in it; a headless program reads it
// after each present, or registers a present hook to be called with it; a
// window system backend (platform/x11/, platform/wayland/) shows it through
// that hook, putting only what changed (damage.h).
#pragma once

#include <cstdint>

#include "platform/render.h"  // NativeWindow

namespace velmora {

// The frame's pixels, or nullptr when no render surface is open.
const uint32_t* SoftwareFramePixels();

// Called by PresentFrame with the frame (never with a closed surface).
using SoftwarePresentHook = void (*)(const uint32_t* pixels, int32_t width, int32_t height,
                                     void* context);
// Installs the hook (nullptr removes it). It survives CloseRenderSurface.
void SetSoftwarePresentHook(SoftwarePresentHook hook, void* context);
// How many times PresentFrame has run on an open surface since it was opened.
int64_t SoftwarePresentCount();

// Where a surface's frame is drawn: a window system backend may lend memory
// its display server reads by itself (shared memory), so that the frame is
// drawn where it is shown and never copied to be put. The memory is
// width x height words with no padding; the renderer clears it as the
// surface opens and lets go of it as the surface closes. While the server
// may still be reading the last frame put from it, `beforeDrawing` (called
// before the first drawing after each present) waits until it may be
// written again, or hands over other memory of the store's to draw in from
// then on (a compositor still holds one buffer while another is free): the
// renderer brings it to the frame's picture, cheaply where it is memory
// the frame was drawn in before, which the store must not have written.
struct SoftwareFrameStore {
  // The memory for a frame of width x height shown in `window`, or nullptr
  // for the renderer's own.
  uint32_t* (*lend)(NativeWindow window, int32_t width, int32_t height, void* context) = nullptr;
  // Gets back the memory the frame was last drawn in.
  void (*takeBack)(uint32_t* pixels, void* context) = nullptr;
  // Returns where to draw: `pixels`, or the other memory.
  uint32_t* (*beforeDrawing)(uint32_t* pixels, void* context) = nullptr;
  void* context = nullptr;
};
// Installs the store for the surfaces opened from now on (a default-made one
// removes it). It survives CloseRenderSurface.
void SetSoftwareFrameStore(const SoftwareFrameStore& store);
// Whether the open surface's frame is drawn in the store's memory.
bool SoftwareFrameLent();

// Where the open surface is shown, as OpenRenderSurface was told: a window
// system backend presents the frame there. All zero without a surface.
struct SoftwareSurfacePlacement {
  NativeWindow window = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool stretch = false;
  int32_t rightOffset = 0;
  int32_t bottomOffset = 0;
};
SoftwareSurfacePlacement SoftwareSurfaceWindow();

}  // namespace velmora
