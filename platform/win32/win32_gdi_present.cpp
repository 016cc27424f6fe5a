// The Windows render backend's software path on the screen: the software
// renderer's pixels (raster/, the same code and bits as the headless build)
// in a frame in memory, presented with GDI as a top-down 32-bit DIB.
//
// Where the render area already holds the frame of the present before, one
// to one, a present puts only the rectangles that changed since; the first
// present, any present after the area was painted or resized, and every
// stretched present put the whole frame. Pixels the system takes from the
// area (a window over it) are clipped out of presents and come back as an
// update region, which WM_PAINT fills from the frame. Each further
// monitor's copy is the frame scaled by the software renderer's own rules
// (frame_scale.h) into pixels kept for that window, so a present rescales
// and puts only the parts that read what changed: bit for bit the whole
// frame rescaled, at a small part of its cost.
#include "platform/win32/win32_render_state.h"

namespace velmora::win32 {

namespace {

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

// A SetDIBitsToDevice call costs about as much as copying this many pixels
// (some 0.2 us a call against 0.1 ns a pixel, measured under Wine). A
// battle's damage at 1280 x 720, some 70 rectangles holding a tenth of the
// frame spread over most of it, then goes as it is.
constexpr int64_t PutCallPixels = 2000;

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
  const bool current = copy->width == width && copy->height == height && copy->shownPresent >= 0 &&
                       copy->shownPresent == R.presents - 1;
  copy->shownPresent = -1;
  bool taken = true;
  if (current) {
    struct Target {
      MirrorCopy* copy;
      HDC context;
      const uint32_t* frame;
    } target{copy, context, frame};
    ChangePresenter presenter;
    presenter.context = &target;
    presenter.write = [](void* state, const SoftwareRect& part) {
      const auto& t = *static_cast<const Target*>(state);
      ScaleFrameRect(t.copy->scaler, t.frame, R.frame.width, R.frame.height, R.frame.width,
                     t.copy->pixels.data(), t.copy->width, t.copy->height, t.copy->width, part);
    };
    presenter.put = [](void* state, const SoftwareRect& rect) {
      const auto& t = *static_cast<const Target*>(state);
      return PutMirrorRect(t.context, *t.copy, rect);
    };
    presenter.putPixels = PutCallPixels;
    taken = PresentChanges(copy->scaler, R.frame.width, R.frame.height, width, height,
                           SoftwarePresentDamage(), presenter);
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

}  // namespace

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

bool ClientSizeOf(HWND window, int32_t& width, int32_t& height) {
  RECT client{};
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
  width = client.right;
  height = client.bottom;
  return true;
}

// The frame into the render area after the tracking's present: only the
// rectangles that changed since the present before when the area holds
// that one's frame one to one, else the whole frame.
void PresentSoftware() {
  const bool current = R.areaCurrent;
  R.areaCurrent = false;
  int32_t width = 0;
  int32_t height = 0;
  if (!ClientSizeOf(R.area, width, height)) return;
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
  HBITMAP bitmap = memory != nullptr
                       ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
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

bool PaintMirror(HWND window) {
  MirrorCopy* copy = R.path == RenderPath::Software ? FindMirror(window) : nullptr;
  if (copy == nullptr || copy->shownPresent < 0) return false;
  PAINTSTRUCT paint;
  HDC context = BeginPaint(window, &paint);
  if (context != nullptr)
    PutMirrorRect(context, *copy, SoftwareRect{0, 0, copy->width, copy->height});
  EndPaint(window, &paint);
  return true;
}

}  // namespace velmora::win32

namespace velmora {

using win32::R;

bool DrawFrameInto(HWND window) {
  if (R.path != RenderPath::Software) return false;
  if (window == R.area) R.areaCurrent = false;
  // Over the window's whole client area, so nothing of it is left stale.
  int32_t width = 0;
  int32_t height = 0;
  HDC context = win32::ClientSizeOf(window, width, height) ? GetDC(window) : nullptr;
  if (context != nullptr) {
    if (window == R.area) {
      win32::DrawFrame(context, width, height);
    } else {
      win32::DrawMirror(window, context, width, height);
    }
    ReleaseDC(window, context);
  }
  return true;
}

}  // namespace velmora
