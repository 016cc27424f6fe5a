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
