// What the Win32 saver platform and the Windows tools need of the Windows
// render backend beyond platform/render.h: the render area's window class,
// following the parent's size, repainting, the copy onto further windows,
// the last release, which path draws, and reading the frame back.
//
// The backend draws on one of two paths, chosen when a surface opens:
// Direct3D 9 when a device can be made that does not draw on the processor,
// else the software renderer's pixels in memory, presented with GDI.
// VELMORA_RENDERER=software or d3d9 (any case) forces one (d3d9 keeps a
// device the processor emulates too); any other value is ignored. The software path also
// takes over when the device is lost and cannot be had back.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imaging/png.h"

namespace velmora {

enum class RenderPath : int32_t { None, Direct3D9, Software };

// The path the open surface draws on; None without a surface.
RenderPath ActiveRenderPath();
// True once no path can draw: neither Direct3D 9 nor memory for a software
// frame could be had when a surface was to open, or when the software path
// was to take over. The saver then ends (WaitEvent reports a close).
bool RenderFailed();

// Registers the render area's window class. Called once by PreparePlatform.
void PrepareRenderArea(HINSTANCE instance);
// The window `parent` changed size: a stretched render area inside it
// follows, and the last frame is presented again.
void FollowRenderAreaParent(HWND parent);
// True when the frame is presented into this window.
bool IsRenderArea(HWND window);
// Repaints a window that is the render area with the last frame, or a
// further monitor's window with the copy it was last given; false (nothing
// done) for any other window.
bool PaintRenderArea(HWND window);
// On the software path: draws the frame stretched over the window's whole
// client area and returns true; a window other than the render area (a
// further monitor) is given only the parts that changed since the present
// it shows. False on any other path.
bool DrawFrameInto(HWND window);
// Unloads d3d9.dll after CloseRenderSurface; the last thing before exit.
void ReleaseRenderLibrary();

// Leaves Direct3D 9 for the software path at once, as a device that is lost
// for good does: every texture's device copy and the device are released,
// and drawing goes on in a black frame in memory. True when the device went
// away whole (nothing still held it) and the software path draws; false,
// and nothing changed, when the surface is not on Direct3D 9.
bool FallBackToSoftware();

// Copies the frame into `out` as opaque 0xAARRGGBB pixels; false without a
// drawable frame. Ends the frame's drawing first.
bool ReadFramePixels(Image& out);
// The picture as presented: on Direct3D 9 the back buffer (the device
// stretches it), on the software path the render area's client area read
// back through GDI. False when nothing can be read.
bool ReadPresentedPixels(Image& out);

}  // namespace velmora
