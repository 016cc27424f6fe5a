// The Windows render backend under the shared render core. It draws on one
// of two paths, chosen when the surface opens and switched by a plain branch
// on that choice in every backend function:
// - Direct3D 9 (d3d9_device.cpp) when a device can be made;
// - otherwise the software renderer's pixels (raster/, the same
//   code and bits as the headless build) in a frame in memory, presented
//   with GDI as a top-down 32-bit DIB.
// VELMORA_RENDERER forces either. A device that is lost and cannot be reset,
// or stays lost, hands over to the software path: every sprite keeps its
// software form beside the device texture, since nothing is decoded again.
//
// The software path draws through the shared frame operations and their
// damage tracking (sprite.h), so a repeated starfield restores only
// what was drawn over it. Where the render area already holds the frame of
// the present before, one to one, a present puts only the rectangles that
// changed since; the first present, any present after the area was painted
// or resized, and every stretched present put the whole frame. Pixels the
// system takes from the area (a window over it) are clipped out of presents
// and come back as an update region, which WM_PAINT fills from the frame.
// Each further monitor's copy is the frame scaled by the software renderer's
// own rules (frame_scale.h) into pixels kept for that window, so a present
// rescales and puts only the parts that read what changed: bit for bit the
// whole frame rescaled, at a small part of its cost.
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
#include "platform/win32/renderer_choice.h"
#include "raster/frame_scale.h"
#include "raster/damage.h"
#include "raster/sprite.h"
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

// A further monitor's window and the scaled frame it shows.
struct MirrorCopy {
  HWND window = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int64_t shownPresent = -1;  // the present whose frame `pixels` holds and the window shows
  FrameScaler scaler;
  std::vector<uint32_t> pixels;
  std::vector<SoftwareRect> changed;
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

Renderer R;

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

// One rectangle of the frame onto the same place of the context, one to
// one. The rectangle's rows go as a DIB of their own, so that its first row
// is the DIB's row 0 whichever corner a top-down DIB's source is counted
// from. False when GDI did not take it.
bool PutRect(HDC context, const SoftwareRect& r) {
  const BITMAPINFO info = TopDownDib(R.frame.width, r.height);
  const uint32_t* rows = R.frame.pixels.get() + static_cast<ptrdiff_t>(r.y) * R.frame.width;
  return SetDIBitsToDevice(context, r.x, r.y, static_cast<DWORD>(r.width),
                           static_cast<DWORD>(r.height), r.x, 0, 0, static_cast<UINT>(r.height),
                           rows, &info, DIB_RGB_COLORS) != 0;
}

// The whole frame over 0, 0 to width x height of the context, handed over
// as it is held, without a copy. True when it went one to one and GDI took
// it.
bool DrawFrame(HDC context, int32_t width, int32_t height) {
  if (width == R.frame.width && height == R.frame.height) {
    // Show mode: one to one, the cheapest copy.
    return PutRect(context, SoftwareRect{0, 0, width, height});
  }
  // Averaging, so that a shrunk picture (the preview) keeps its stars.
  const BITMAPINFO info = TopDownDib(R.frame.width, R.frame.height);
  SetStretchBltMode(context, HALFTONE);
  SetBrushOrgEx(context, 0, 0, nullptr);
  StretchDIBits(context, 0, 0, width, height, 0, 0, R.frame.width, R.frame.height,
                R.frame.pixels.get(), &info, DIB_RGB_COLORS, SRCCOPY);
  return false;
}

bool ClientSize(HWND window, int32_t& width, int32_t& height) {
  RECT client{};
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
  width = client.right;
  height = client.bottom;
  return true;
}

// A SetDIBitsToDevice call costs about as much as copying this many pixels
// (some 0.2 us a call against 0.1 ns a pixel, measured under Wine). A
// battle's damage at 1280 x 720, some 70 rectangles holding a tenth of the
// frame spread over most of it, then goes as it is.
constexpr int64_t PutCallPixels = 2000;

// The frame into the render area after the tracking's present: only the
// rectangles that changed since the present before when the area holds
// that one's frame one to one, else the whole frame.
void PresentSoftware() {
  const bool current = R.areaCurrent;
  R.areaCurrent = false;
  int32_t width = 0;
  int32_t height = 0;
  if (!ClientSize(R.area, width, height)) return;
  HDC context = GetDC(R.area);
  if (context == nullptr) return;
  if (current && width == R.frame.width && height == R.frame.height) {
    SoftwareRect around{};
    const SoftwareDamage puts = SoftwareDamagePuts(SoftwarePresentDamage(), PutCallPixels, around);
    bool taken = true;
    for (int32_t k = 0; k < puts.count; ++k) taken = PutRect(context, puts.rects[k]) && taken;
    R.areaCurrent = taken;
  } else {
    R.areaCurrent = DrawFrame(context, width, height);
  }
  ReleaseDC(R.area, context);
}

MirrorCopy* FindMirror(HWND window) {
  for (MirrorCopy& copy : R.mirrors) {
    if (copy.window == window) return &copy;
  }
  return nullptr;
}

// One rectangle of a mirror's pixels onto the same place of the context.
bool PutMirrorRect(HDC context, const MirrorCopy& copy, const SoftwareRect& r) {
  const BITMAPINFO info = TopDownDib(copy.width, r.height);
  const uint32_t* rows = copy.pixels.data() + static_cast<ptrdiff_t>(r.y) * copy.width;
  return SetDIBitsToDevice(context, r.x, r.y, static_cast<DWORD>(r.width),
                           static_cast<DWORD>(r.height), r.x, 0, 0, static_cast<UINT>(r.height),
                           rows, &info, DIB_RGB_COLORS) != 0;
}

// The frame scaled over a further monitor's window: only the parts that read
// what the last present changed when the window shows the present before at
// the same size, else all of it.
void DrawMirror(HWND window, HDC context, int32_t width, int32_t height) {
  MirrorCopy* copy = FindMirror(window);
  if (copy == nullptr) {
    R.mirrors.emplace_back();
    copy = &R.mirrors.back();
    copy->window = window;
  }
  const uint32_t* frame = R.frame.pixels.get();
  const bool current = copy->width == width && copy->height == height &&
                       copy->shownPresent >= 0 && copy->shownPresent == R.presents - 1;
  copy->shownPresent = -1;
  bool taken = true;
  if (current) {
    const SoftwareDamage damage = SoftwarePresentDamage();
    copy->changed.clear();
    for (int32_t k = 0; k < damage.count; ++k) {
      const SoftwareRect part = ScaledRect(copy->scaler, R.frame.width, R.frame.height, width,
                                           height, damage.rects[k]);
      if (part.width > 0 && part.height > 0) copy->changed.push_back(part);
    }
    // The copy then holds the whole present, so the puts may be the parts
    // themselves or, where that is cheaper, the one rectangle around them.
    for (const SoftwareRect& part : copy->changed) {
      ScaleFrameRect(copy->scaler, frame, R.frame.width, R.frame.height, R.frame.width,
                     copy->pixels.data(), width, height, width, part);
    }
    SoftwareRect around{};
    const SoftwareDamage puts = SoftwareDamagePuts(
        SoftwareDamage{copy->changed.data(), static_cast<int32_t>(copy->changed.size())},
        PutCallPixels, around);
    for (int32_t k = 0; k < puts.count; ++k) {
      taken = PutMirrorRect(context, *copy, puts.rects[k]) && taken;
    }
  } else {
    copy->width = width;
    copy->height = height;
    copy->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    ScaleFrame(copy->scaler, frame, R.frame.width, R.frame.height, R.frame.width,
               copy->pixels.data(), width, height, width);
    taken = PutMirrorRect(context, *copy, SoftwareRect{0, 0, width, height});
  }
  if (taken) copy->shownPresent = R.presents;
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
  if (!IsRenderArea(window)) {
    // A further monitor's window gets back what it showed, from its copy.
    MirrorCopy* copy = R.path == RenderPath::Software ? FindMirror(window) : nullptr;
    if (copy == nullptr || copy->shownPresent < 0) return false;
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    if (context != nullptr) PutMirrorRect(context, *copy, SoftwareRect{0, 0, copy->width, copy->height});
    EndPaint(window, &paint);
    return true;
  }
  // A paint means the area lost pixels (uncovered, resized, shown anew); it
  // fills only its update region, whatever that held, so the next present
  // puts the whole frame rather than build on what the area holds.
  R.areaCurrent = false;
  PAINTSTRUCT paint;
  HDC context = BeginPaint(window, &paint);
  int32_t width = 0;
  int32_t height = 0;
  if (R.path == RenderPath::Software && context != nullptr && ClientSize(window, width, height)) {
    DrawFrame(context, width, height);
  }
  EndPaint(window, &paint);
  if (R.path == RenderPath::Direct3D9) d3d9::PresentAgain();
  return true;
}

bool DrawFrameInto(HWND window) {
  if (R.path != RenderPath::Software) return false;
  if (window == R.area) R.areaCurrent = false;
  // Over the window's whole client area, so nothing of it is left stale.
  int32_t width = 0;
  int32_t height = 0;
  HDC context = ClientSize(window, width, height) ? GetDC(window) : nullptr;
  if (context != nullptr) {
    if (window == R.area) {
      DrawFrame(context, width, height);
    } else {
      DrawMirror(window, context, width, height);
    }
    ReleaseDC(window, context);
  }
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
  if (R.path == RenderPath::Software) return ReadWindowPixels(R.area, out);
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
  if (R.path != RenderPath::Software) return;
  ++R.presents;
  software::DamagePresent();
  PresentSoftware();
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
