// The Windows render backend under the shared render core. It draws on one
// of two paths, chosen when the surface opens and switched by a plain branch
// on that choice in every backend function:
// - Direct3D 9 (d3d9_device.cpp) when a device can be made;
// - otherwise the software renderer's pixels (platform/software, the same
//   code and bits as the headless build) in a frame in memory, presented
//   with GDI as a top-down 32-bit DIB.
// VELMORA_RENDERER forces either. A device that is lost and cannot be reset,
// or stays lost, hands over to the software path: every sprite keeps its
// software form beside the device texture, since nothing is decoded again.
//
// The frame is presented stretched onto the render area: the given window
// itself when the frame is to cover its whole client area (the way the saver
// opens it), or else a child window placed inside it. Presenting straight
// into the window spares a child that some systems (Wine) never show
// Direct3D output in.
#include "platform/win32/win32_render.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/render_backend.h"
#include "platform/renderer_choice.h"
#include "platform/software/software_sprite.h"
#include "platform/win32/d3d9_device.h"

namespace velmora {

namespace backend {

struct Texture {
  software::Sprite sprite;               // drawn on the software path; outlives any device
  IDirect3DTexture9* device = nullptr;  // on the Direct3D 9 path
};

}  // namespace backend

namespace {

constexpr const char* RenderAreaClassName = "VelmoraRenderArea";
// How long a lost device may stay lost (another program holding the screen)
// before the software path takes over.
constexpr DWORD LostPatienceMilliseconds = 2000;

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
  uint32_t* frame = nullptr;  // the software path's frame, 0x00RRGGBB, rows top-down
  std::vector<backend::Texture*> textures;  // every live texture, for a switch of path
  bool lost = false;
  DWORD lostSince = 0;
};

Renderer R;

RendererChoice ChoiceFromEnvironment() {
  char value[16] = "";
  const DWORD length = GetEnvironmentVariableA("VELMORA_RENDERER", value, sizeof value);
  if (length == 0 || length >= sizeof value) return RendererChoice::Automatic;
  return ParseRendererChoice(std::string_view(value, length));
}

bool OpenSoftwareFrame() {
  const size_t count = static_cast<size_t>(R.frameWidth) * static_cast<size_t>(R.frameHeight);
  R.frame = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  return R.frame != nullptr;
}

software::Target FrameTarget() { return software::Target{R.frame, R.frameWidth, R.frameHeight}; }

// A 32-bit DIB of width x height whose rows run top-down (negative height),
// each width words with no padding: the layout of the frame.
BITMAPINFO TopDownDib(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The frame stretched over 0, 0 to width x height of the context, handed
// over as it is held, without a copy.
void DrawFrame(HDC context, int32_t width, int32_t height) {
  const BITMAPINFO info = TopDownDib(R.frameWidth, R.frameHeight);
  if (width == R.frameWidth && height == R.frameHeight) {
    // Show mode: one to one, the cheapest copy.
    SetDIBitsToDevice(context, 0, 0, width, height, 0, 0, 0, static_cast<UINT>(height), R.frame,
                      &info, DIB_RGB_COLORS);
    return;
  }
  // Averaging, so that a shrunk picture (the preview) keeps its stars.
  SetStretchBltMode(context, HALFTONE);
  SetBrushOrgEx(context, 0, 0, nullptr);
  StretchDIBits(context, 0, 0, width, height, 0, 0, R.frameWidth, R.frameHeight, R.frame, &info,
                DIB_RGB_COLORS, SRCCOPY);
}

// The frame over the window's whole client area, so nothing of it is left
// stale.
void PresentSoftware(HWND window) {
  RECT client{};
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return;
  HDC context = GetDC(window);
  if (context == nullptr) return;
  DrawFrame(context, client.right, client.bottom);
  ReleaseDC(window, context);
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

bool ReadWindowPixels(HWND window, Image& out) {
  RECT client{};
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
  const int32_t width = client.right;
  const int32_t height = client.bottom;
  HDC source = GetDC(window);
  if (source == nullptr) return false;
  HDC memory = CreateCompatibleDC(source);
  const BITMAPINFO info = TopDownDib(width, height);
  void* bits = nullptr;
  HBITMAP bitmap =
      memory != nullptr ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                        : nullptr;
  bool ok = false;
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
    GdiFlush();
    if (ok) {
      const auto* pixels = static_cast<const uint32_t*>(bits);
      out.width = width;
      out.height = height;
      out.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
      for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
    }
    SelectObject(memory, previous);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(window, source);
  return ok;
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
  if (!IsRenderArea(window)) return false;
  PAINTSTRUCT paint;
  HDC context = BeginPaint(window, &paint);
  RECT client{};
  if (R.path == RenderPath::Software && context != nullptr && GetClientRect(window, &client) &&
      client.right > 0 && client.bottom > 0) {
    DrawFrame(context, client.right, client.bottom);
  }
  EndPaint(window, &paint);
  if (R.path == RenderPath::Direct3D9) d3d9::PresentAgain();
  return true;
}

bool DrawFrameInto(HWND window) {
  if (R.path != RenderPath::Software) return false;
  PresentSoftware(window);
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
    case RenderPath::Software:
      out.width = R.frameWidth;
      out.height = R.frameHeight;
      out.pixels.assign(R.frame, R.frame + static_cast<size_t>(R.frameWidth) * R.frameHeight);
      for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
      return true;
    case RenderPath::None:
      break;
  }
  return false;
}

bool ReadPresentedPixels(Image& out) {
  if (R.path == RenderPath::Software) return ReadWindowPixels(R.area, out);
  return ReadFramePixels(out);
}

// --- the backend -------------------------------------------------------------

namespace backend {

void CloseSurface() {
  d3d9::CloseDevice();
  std::free(R.frame);
  R.frame = nullptr;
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
  if (R.choice != RendererChoice::Software && d3d9::OpenDevice(R.area, width, height)) {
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
  if (R.path == RenderPath::Software) PresentSoftware(R.area);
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
  delete texture;
}

void Blit(const Texture& texture, int32_t x, int32_t y) {
  if (R.path == RenderPath::Direct3D9) {
    d3d9::Blit(texture.device, texture.sprite.width, texture.sprite.height, x, y);
  } else {
    software::CopySprite(FrameTarget(), texture.sprite, x, y);
  }
}

void Clear() {
  if (R.path == RenderPath::Direct3D9) {
    d3d9::Clear();
  } else {
    software::ClearFrame(FrameTarget());
  }
}

void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading) {
  if (R.path == RenderPath::Direct3D9) {
    d3d9::DrawQuad(texture.device, cornerX, cornerY, shading);
  } else {
    const software::Shading raster{shading.bilinear, shading.alpha, shading.sourceFactor,
                                   shading.destinationFactor};
    software::DrawSpriteQuad(FrameTarget(), texture.sprite, cornerX, cornerY, raster);
  }
}

}  // namespace backend

}  // namespace velmora
