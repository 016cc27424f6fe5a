// What the Win32 saver platform needs of the Direct3D 9 render backend
// beyond platform/render.h: the render area's window class, following the
// parent's size, the last release, and reading the frame back for checks.
#pragma once

#include <windows.h>

#include "sprites/png.h"

namespace velmora {

// Registers the render area's window class. Called once by PreparePlatform.
void PrepareRenderArea(HINSTANCE instance);
// The window `parent` changed size: a stretched render area inside it
// follows, and the last frame is presented again.
void FollowRenderAreaParent(HWND parent);
// True when the device presents into this window.
bool IsRenderArea(HWND window);
// Repaints a window that is the render area by presenting the last frame
// again; false (nothing done) for any other window.
bool PaintRenderArea(HWND window);
// Unloads d3d9.dll after CloseRenderSurface; the last thing before exit.
void ReleaseRenderLibrary();
// Copies the frame into `out` as opaque 0xAARRGGBB pixels; false without a
// drawable frame. Closes an open scene first.
bool ReadFramePixels(Image& out);

}  // namespace velmora
