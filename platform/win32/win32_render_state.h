// The Windows render backend's own state, shared by its parts: the backend
// and its choice of path (win32_render.cpp), and the GDI present of the
// software renderer's pixels (win32_gdi_present.cpp). Direct3D 9 keeps its
// own (d3d9_device.cpp).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "imaging/png.h"
#include "platform/render_backend.h"
#include "platform/win32/renderer_choice.h"
#include "platform/win32/win32_render.h"
#include "raster/damage.h"
#include "raster/frame_scale.h"
#include "raster/sprite.h"

namespace velmora::win32 {

// A further monitor's window and the scaled frame it shows.
struct MirrorCopy {
  HWND window = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int64_t shownPresent = -1;  // the present whose frame `pixels` holds and the window shows
  FrameScaler scaler;
  std::vector<uint32_t> pixels;
};

struct Renderer {
  HINSTANCE instance = nullptr;

  HWND area = nullptr;        // the window the frame is presented into
  HWND areaParent = nullptr;  // the window the surface was opened in
  bool ownArea = false;       // the area is a child window of our own
  bool stretch = false;
  int32_t areaX = 0;
  int32_t areaY = 0;
  int32_t rightOffset = 0;
  int32_t bottomOffset = 0;

  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  RenderPath path = RenderPath::None;
  RendererChoice choice = RendererChoice::Automatic;
  bool failed = false;
  software::Frame frame;  // the software path's
  // The render area shows the frame of the last present, one to one, so the
  // next present may put only what changed since.
  bool areaCurrent = false;
  std::vector<backend::Texture*> textures;  // every live texture, for a switch of path
  int64_t presents = 0;                     // on the software frame since it opened
  std::vector<MirrorCopy> mirrors;
  bool lost = false;
  DWORD lostSince = 0;
};

extern Renderer R;

// --- the GDI present (win32_gdi_present.cpp) ------------------------------

// The frame into the render area after the tracking's present: only the
// rectangles that changed since the present before when the area holds
// that one's frame one to one, else the whole frame.
void PresentSoftware();
// The whole frame over 0, 0 to width x height of the context. True when it
// went one to one and GDI took it.
bool DrawFrame(HDC context, int32_t width, int32_t height);
// Gives a further monitor's window back what it showed, from its copy;
// false when it has none.
bool PaintMirror(HWND window);
// The window's client area as GDI reads it back.
bool ReadWindowPixels(HWND window, Image& out);
// The window's client size; false when it has none.
bool ClientSizeOf(HWND window, int32_t& width, int32_t& height);

}  // namespace velmora::win32
