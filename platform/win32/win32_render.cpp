// The Windows render backend under the shared render core. It draws on one
// of two paths, chosen when the surface opens and switched by a plain branch
// on that choice in every backend function:
// - Direct3D 9 (d3d9_device.cpp) when a device can be made that does not
//   draw on the processor;
// - otherwise the software renderer's pixels in a frame in memory,
//   presented with GDI (win32_gdi_present.cpp).
// VELMORA_RENDERER forces either. A device that is lost and cannot be reset,
// or stays lost, hands over to the software path: every sprite keeps its
// software form beside the device texture, since nothing is decoded again.
//
// The software path draws through the shared frame operations and their
// damage tracking (sprite.h), so a repeated starfield restores only
// what was drawn over it.
//
// The frame is presented stretched onto the render area: the given window
// itself when the frame is to cover its whole client area (the way the saver
// opens it), or else a child window placed inside it. Presenting straight
// into the window spares a child that some systems (Wine) never show
// Direct3D output in.
#include "platform/win32/win32_render.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/render_backend.h"
#include "platform/win32/d3d9_device.h"
#include "platform/win32/renderer_choice.h"
#include "platform/win32/win32_render_state.h"
#include "raster/sprite.h"

namespace velmora {

namespace backend {

struct Texture {
  software::Sprite sprite;              // drawn on the software path; outlives any device
  IDirect3DTexture9* device = nullptr;  // on the Direct3D 9 path
};

}  // namespace backend

namespace win32 {

Renderer R;

}  // namespace win32

using win32::ClientSizeOf;
using win32::DrawFrame;
using win32::R;

namespace {

constexpr const char* RenderAreaClassName = "VelmoraRenderArea";
// How long a lost device may stay lost (another program holding the screen)
// before the software path takes over.
constexpr DWORD LostPatienceMilliseconds = 2000;

RendererChoice ChoiceFromEnvironment() {
  char value[16] = "";
  const DWORD length = GetEnvironmentVariableA("VELMORA_RENDERER", value, sizeof value);
  if (length == 0 || length >= sizeof value) return RendererChoice::Automatic;
  return ParseRendererChoice(std::string_view(value, length));
}

bool OpenSoftwareFrame() {
  R.areaCurrent = false;
  R.presents = 0;
  R.mirrors.clear();
  return software::OpenFrame(R.frame, R.frameWidth, R.frameHeight);
}

// Releases the device and every texture's device copy, and goes on in a
// black frame in memory. With no memory for it, nothing can draw any more.
bool TakeOverInSoftware() {
  for (backend::Texture* texture : R.textures) {
    d3d9::FreeTexture(texture->device);
    texture->device = nullptr;
  }
  const bool whole = d3d9::CloseDevice();
  R.lost = false;
  R.path = RenderPath::None;
  if (!OpenSoftwareFrame()) {
    R.failed = true;
    return false;
  }
  R.path = RenderPath::Software;
  return whole;
}

void PlaceRenderArea() {
  if (R.area == nullptr) return;
  if (!R.ownArea) {
    // The window itself: presenting stretches onto its new client area.
    InvalidateRect(R.area, nullptr, FALSE);
    R.areaCurrent = false;
    return;
  }
  int32_t width = R.frameWidth;
  int32_t height = R.frameHeight;
  if (R.stretch) {
    RECT client{};
    GetClientRect(R.areaParent, &client);
    width = client.right - R.areaX - R.rightOffset;
    height = client.bottom - R.areaY - R.bottomOffset;
  }
  MoveWindow(R.area, R.areaX, R.areaY, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
  R.areaCurrent = false;
}

LRESULT CALLBACK RenderAreaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if (PaintRenderArea(hwnd)) return 0;
      break;
    case WM_ERASEBKGND:
      return 1;  // the frame covers every pixel
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// --- Win32 side --------------------------------------------------------------

RenderPath ActiveRenderPath() { return R.path; }

bool RenderFailed() { return R.failed; }

void PrepareRenderArea(HINSTANCE instance) {
  R.instance = instance;
  WNDCLASSEXA areaClass{};
  areaClass.cbSize = sizeof areaClass;
  areaClass.style = CS_DBLCLKS;
  areaClass.lpfnWndProc = RenderAreaProc;
  areaClass.hInstance = instance;
  areaClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  areaClass.lpszClassName = RenderAreaClassName;
  RegisterClassExA(&areaClass);
}

bool IsRenderArea(HWND window) { return window != nullptr && window == R.area; }

bool PaintRenderArea(HWND window) {
  // A further monitor's window gets back what it showed, from its copy.
  if (!IsRenderArea(window)) return win32::PaintMirror(window);
  // A paint means the area lost pixels (uncovered, resized, shown anew); it
  // fills only its update region, whatever that held, so the next present
  // puts the whole frame rather than build on what the area holds.
  R.areaCurrent = false;
  PAINTSTRUCT paint;
  HDC context = BeginPaint(window, &paint);
  int32_t width = 0;
  int32_t height = 0;
  if (R.path == RenderPath::Software && context != nullptr && ClientSizeOf(window, width, height)) {
    DrawFrame(context, width, height);
  }
  EndPaint(window, &paint);
  if (R.path == RenderPath::Direct3D9) d3d9::PresentAgain();
  return true;
}

void FollowRenderAreaParent(HWND parent) {
  if (R.area != nullptr && parent == R.areaParent && R.stretch) PlaceRenderArea();
}

void ReleaseRenderLibrary() { d3d9::UnloadLibrary(); }

bool FallBackToSoftware() {
  if (R.path != RenderPath::Direct3D9) return false;
  return TakeOverInSoftware();
}

bool ReadFramePixels(Image& out) {
  switch (R.path) {
    case RenderPath::Direct3D9:
      return d3d9::ReadBackBuffer(out);
    case RenderPath::Software: {
      const uint32_t* pixels = R.frame.pixels.get();
      out.width = R.frame.width;
      out.height = R.frame.height;
      out.pixels.assign(pixels, pixels + static_cast<size_t>(R.frame.width) * R.frame.height);
      for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
      return true;
    }
    case RenderPath::None:
      break;
  }
  return false;
}

bool ReadPresentedPixels(Image& out) {
  if (R.path == RenderPath::Software) return win32::ReadWindowPixels(R.area, out);
  return ReadFramePixels(out);
}

// --- the backend -------------------------------------------------------------

namespace backend {

void CloseSurface() {
  d3d9::CloseDevice();
  software::CloseFrame(R.frame);
  R.areaCurrent = false;
  R.mirrors.clear();
  if (R.area != nullptr && R.ownArea) DestroyWindow(R.area);
  R.area = nullptr;
  R.ownArea = false;
  R.areaParent = nullptr;
  R.frameWidth = 0;
  R.frameHeight = 0;
  R.path = RenderPath::None;
  R.lost = false;
}

bool OpenSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool stretch, int32_t rightOffset, int32_t bottomOffset) {
  R.failed = false;
  HWND parent = reinterpret_cast<HWND>(window);
  if (parent == nullptr || !IsWindow(parent)) return false;

  R.areaParent = parent;
  R.stretch = stretch;
  R.areaX = x;
  R.areaY = y;
  R.rightOffset = rightOffset;
  R.bottomOffset = bottomOffset;
  R.frameWidth = width;
  R.frameHeight = height;
  R.ownArea = !(stretch && x == 0 && y == 0 && rightOffset == 0 && bottomOffset == 0);
  R.area = R.ownArea ? CreateWindowExA(0, RenderAreaClassName, "", WS_CHILD | WS_VISIBLE, x, y,
                                       width, height, parent, nullptr, R.instance, nullptr)
                     : parent;
  if (R.area == nullptr) {
    CloseSurface();
    return false;
  }
  R.choice = ChoiceFromEnvironment();
  // A device the processor emulates costs more than the software path; only
  // asking for Direct3D 9 takes it.
  const bool direct3d =
      R.choice == RendererChoice::Direct3D9 ||
      (R.choice == RendererChoice::Automatic && !d3d9::DrawsOnProcessor(width, height));
  if (direct3d && d3d9::OpenDevice(R.area, width, height)) {
    R.path = RenderPath::Direct3D9;
  } else if (R.choice != RendererChoice::Direct3D9 && OpenSoftwareFrame()) {
    R.path = RenderPath::Software;
  } else {
    CloseSurface();
    R.failed = true;
    return false;
  }
  PlaceRenderArea();
  return true;
}

bool BeginDrawing() {
  switch (R.path) {
    case RenderPath::Direct3D9:
      return d3d9::BeginScene();
    case RenderPath::Software:
      return true;
    case RenderPath::None:
      break;
  }
  return false;
}

void Present() {
  if (R.path == RenderPath::Direct3D9) {
    switch (d3d9::CheckDevice()) {
      case d3d9::DeviceState::Ready:
        R.lost = false;
        d3d9::Present();
        return;
      case d3d9::DeviceState::Lost:
        if (!R.lost) {
          R.lost = true;
          R.lostSince = GetTickCount();
        }
        if (GetTickCount() - R.lostSince < LostPatienceMilliseconds) return;
        break;
      case d3d9::DeviceState::Gone:
        break;
    }
    // The device will not be back soon: the software path takes over,
    // unless Direct3D 9 alone was asked for.
    if (R.choice == RendererChoice::Direct3D9) return;
    TakeOverInSoftware();
  }
  if (R.path != RenderPath::Software) return;
  ++R.presents;
  software::DamagePresent();
  win32::PresentSoftware();
}

Texture* MakeTexture(const Image& image, bool, bool quadCapable) {
  auto texture = std::make_unique<Texture>();
  software::MakeSprite(image, quadCapable, texture->sprite);
  if (R.path == RenderPath::Direct3D9) {
    texture->device = d3d9::MakeTexture(image);
    if (texture->device == nullptr) return nullptr;
  }
  R.textures.push_back(texture.get());
  return texture.release();
}

void FreeTexture(Texture* texture) {
  if (texture == nullptr) return;
  R.textures.erase(std::remove(R.textures.begin(), R.textures.end(), texture), R.textures.end());
  d3d9::FreeTexture(texture->device);
  software::ForgetSprite(texture->sprite);
  delete texture;
}

void Blit(const Texture& texture, int32_t x, int32_t y) {
  if (R.path == RenderPath::Direct3D9) {
    d3d9::Blit(texture.device, texture.sprite.width, texture.sprite.height, x, y);
  } else {
    software::CopySprite(R.frame, texture.sprite, x, y);
  }
}

void Clear() {
  if (R.path == RenderPath::Direct3D9) {
    d3d9::Clear();
  } else {
    software::ClearFrame(R.frame);
  }
}

void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading) {
  if (R.path == RenderPath::Direct3D9) {
    d3d9::DrawQuad(texture.device, cornerX, cornerY, shading);
  } else {
    software::DrawSpriteQuad(R.frame, texture.sprite, cornerX, cornerY, shading);
  }
}

}  // namespace backend

}  // namespace velmora
