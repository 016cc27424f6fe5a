// The Direct3D 9 path of the Windows render backend (win32_render.cpp): one
// windowed device whose back buffer is the frame, presented stretched onto
// the window it was made for. d3d9.dll is loaded at run time, so a system
// without it still runs the saver, on the software path.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "imaging/png.h"
#include "platform/render_backend.h"

namespace velmora::d3d9 {

// Makes a device presenting into `window` with a width x height back buffer
// cleared to black. False when d3d9.dll, Direct3D 9 or a device cannot be
// had; nothing is left open then.
bool OpenDevice(HWND window, int32_t width, int32_t height);
// True when Direct3D 9's device for a width x height frame would draw on
// the processor, so that the software path costs less: the adapter says so,
// or trial frames on a device of its own, on a hidden window (a window that
// once had a device may not show GDI's drawing again), took that much of
// the process's CPU. False when no device can be had to try; nothing is
// left open.
bool DrawsOnProcessor(int32_t width, int32_t height);
// Releases the device; every texture made on it must be freed before.
// Returns true when that was the device's last reference.
bool CloseDevice();
// Unloads d3d9.dll; after CloseDevice, the last thing before exit.
void UnloadLibrary();

enum class DeviceState { Ready, Lost, Gone };
// Before presenting: a device that was lost and can be reset is reset and
// is Ready; Lost while it cannot be reset yet; Gone when resetting failed or
// the device reports a fault, so that it will not come back.
DeviceState CheckDevice();

// Begins the frame's drawing if it is not yet begun; false while the device
// is lost.
bool BeginScene();
// Presents the whole back buffer, which keeps its pixels (the frame's
// drawing ends first). A device lost on the way reports so at the next
// CheckDevice.
void Present();
// The last frame again, for a repaint.
void PresentAgain();

// A texture of the image's exact size; nullptr when it cannot be made.
IDirect3DTexture9* MakeTexture(const Image& image);
void FreeTexture(IDirect3DTexture9* texture);

void Blit(IDirect3DTexture9* texture, int32_t width, int32_t height, int32_t x, int32_t y);
void Clear();
void DrawQuad(IDirect3DTexture9* texture, const float cornerX[4], const float cornerY[4],
              const backend::QuadShading& shading);

// The back buffer as opaque 0xAARRGGBB pixels; false without a drawable
// device. Ends the frame's drawing first.
bool ReadBackBuffer(Image& out);

}  // namespace velmora::d3d9
