// The X11 platform's numbered windows: override-redirect windows on each
// monitor, a normal top-level window, a child of a host's window, or
// another program's window adopted to draw into.
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/posix/timers.h"
#include "platform/x11/x11_state.h"

namespace velmora {

using x11::SaverWindow;
using x11::X;

namespace {

// Opens, places and closes the numbered windows kept in the shared state's table, where a slot's
// index is the number the rest of the program uses. OpenSaverWindow either adopts another
// program's window through AdoptWindow or creates one under the root or a host's window, then
// names, maps and flushes it. ReleaseWindow undoes either kind: an adopted window gets its own
// background back, and a created one is destroyed. A record learns its new size from
// ConfigureNotify, so PlaceSaverWindow only sends the request. A failed adoption leaves its reason
// in the state's problem string.
void NameWindow(Window id, const char* title) {
  x11::State& x = X();
  XStoreName(x.display, id, title);
  XChangeProperty(x.display, id, x.netWmName, x.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title),
                  static_cast<int>(std::strlen(title)));
  XClassHint hint;
  char name[] = "velmora";
  char className[] = "Velmora";
  hint.res_name = name;
  hint.res_class = className;
  XSetClassHint(x.display, id, &hint);
}

bool AdoptWindow(SaverWindow& window, Window parent) {
  x11::State& x = X();
  char id[32];
  // The parent's id, in hex, is used only in the problem messages below.
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(parent));
  XWindowAttributes attributes{};
  // A zero return means the server has no such window. The platform's X error handlers keep that
  // error from ending the program.
  if (parent == 0 || !XGetWindowAttributes(x.display, parent, &attributes)) {
    x.problem = std::string("no window ") + id + " on the display";
    return false;
  }
  if (attributes.c_class == InputOnly) {
    x.problem = std::string("window ") + id + " is input-only: nothing can be drawn into it";
    return false;
  }
  const PixelFormat format = x11::DescribeVisual(attributes.visual, attributes.depth);
  // Only a visual the pixel-format code can write is adopted, so every later present has a layout
  // to write its pixels in.
  if (LayoutOf(format) == PixelLayout::Unsupported) {
    x.problem = std::string("window ") + id + " has a visual Velmora cannot draw (depth " +
                std::to_string(attributes.depth) + ", " +
                (format.trueColor ? "unusual pixel layout" : "not TrueColor") + ")";
    return false;
  }
  // The record is cleared first, so no field of a slot's earlier window survives.
  window = SaverWindow{};
  window.id = parent;
  window.style = WindowStyle::Adopted;
  window.width = attributes.width;
  window.height = attributes.height;
  window.visual = attributes.visual;
  window.depth = attributes.depth;
  window.mapped = attributes.map_state == IsViewable;
  // Our own interest in the window; the program that owns it keeps its own.
  XSelectInput(x.display, parent, StructureNotifyMask | ExposureMask | VisibilityChangeMask);
  window.gc = XCreateGC(x.display, parent, 0, nullptr);
  // The round trip makes the server handle the select and the GC now, so an error or a destroy
  // event for the window has already been seen when lost is checked.
  XSync(x.display, False);
  if (window.lost) {
    XFreeGC(x.display, window.gc);
    window = SaverWindow{};
    x.problem = std::string("window ") + id + " went away";
    return false;
  }
  return true;
}

}  // namespace

namespace x11 {

void ReleaseWindow(SaverWindow& window) {
  x11::State& x = X();
  if (window.id == 0) return;
  // The picture goes first, while the display still holds the shared segment it may detach.
  x11::ReleasePicture(window);
  if (window.gc != nullptr) XFreeGC(x.display, window.gc);
  // A lost window gets no more requests, since they would only come back as errors.
  if (!window.lost) {
    if (window.style == WindowStyle::Adopted) {
      // Back to its own background, as the owner had it.
      XSelectInput(x.display, window.id, NoEventMask);
      XClearWindow(x.display, window.id);
    } else {
      XDestroyWindow(x.display, window.id);
    }
  }
  // An id of 0 marks the slot free again for OpenSaverWindow.
  window = SaverWindow{};
}

}  // namespace x11

bool OpenSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                     const char* title, WindowStyle style, NativeWindow parent) {
  x11::State& state = X();
  // A slot in use is refused, never replaced.
  if (state.display == nullptr || number < 0 || number >= x11::MaxWindows ||
      state.windows[number].id != 0) {
    return false;
  }
  SaverWindow& window = state.windows[number];
  if (style == WindowStyle::Adopted) return AdoptWindow(window, static_cast<Window>(parent));
  if (state.visual == nullptr) return false;
  Display* d = state.display;
  // X has no zero-sized windows, so a width of 0 or -5 becomes 1.
  width = std::max(1, width);
  height = std::max(1, height);
  Window parentWindow = state.root;
  switch (style) {
    case WindowStyle::Child:
      if (parent == 0 || !WindowExists(parent)) return false;
      parentWindow = static_cast<Window>(parent);
      break;
    case WindowStyle::Popup:
      // Popup coordinates are relative to the primary monitor: x 0 with originX 1920 creates the
      // window at 1920 on the screen.
      x += state.originX;
      y += state.originY;
      x11::WatchMonitors();
      break;
    case WindowStyle::Normal:
    case WindowStyle::Adopted:
      break;
  }
  XSetWindowAttributes attributes{};
  attributes.colormap = state.colormap;
  attributes.background_pixel = state.blackPixel;
  attributes.border_pixel = 0;
  // Override-redirect keeps the window manager from moving or decorating the popups that cover the
  // monitors.
  attributes.override_redirect = style == WindowStyle::Popup ? True : False;
  attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | KeyPressMask |
                          ButtonPressMask | (style == WindowStyle::Popup ? PointerMotionMask : 0);
  const Window id = XCreateWindow(
      d, parentWindow, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
      state.depth, InputOutput, state.visual,
      CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attributes);
  if (id == 0) return false;
  window = SaverWindow{};
  window.id = id;
  window.style = style;
  window.width = width;
  window.height = height;
  window.visual = state.visual;
  window.depth = state.depth;
  NameWindow(id, title);
  // Only normal top-level windows ask the window manager for a close message instead of being
  // killed.
  if (style == WindowStyle::Normal) XSetWMProtocols(d, id, &state.wmDeleteWindow, 1);
  window.gc = XCreateGC(d, id, 0, nullptr);
  // A window opened while the cursor is hidden hides it too.
  if (state.cursorHidden) XDefineCursor(d, id, x11::BlankCursor());
  XMapRaised(d, id);
  XFlush(d);
  return true;
}

void PlaceSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height) {
  x11::State& state = X();
  if (state.display == nullptr || number < 0 || number >= x11::MaxWindows) return;
  const SaverWindow& window = state.windows[number];
  // Only popups are moved; a child, normal or adopted window keeps the place its owner gives it.
  if (window.id == 0 || window.lost || window.style != WindowStyle::Popup) return;
  // The window's record takes the new size from its ConfigureNotify, as it
  // does for a resize from anywhere else.
  XMoveResizeWindow(state.display, window.id, x + state.originX, y + state.originY,
                    static_cast<unsigned>(std::max(1, width)),
                    static_cast<unsigned>(std::max(1, height)));
  XFlush(state.display);
}

void CloseSaverWindow(int32_t number) {
  x11::State& state = X();
  if (state.display == nullptr || number < 0 || number >= x11::MaxWindows) return;
  // The window's timers stop before its slot is freed, so none fires for a number that another
  // window may take next.
  posix::StopTimers(posix::Loop().timers, number);
  x11::ReleaseWindow(state.windows[number]);
  XFlush(state.display);
}

NativeWindow WindowHandle(int32_t number) {
  if (number < 0 || number >= x11::MaxWindows) return 0;
  return static_cast<NativeWindow>(X().windows[number].id);
}

bool WindowExists(NativeWindow window) {
  x11::State& x = X();
  // A handle wider than 32 bits cannot be an X window, so it is refused without asking the server.
  if (x.display == nullptr || window == 0 || window > 0xFFFFFFFFu) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x.display, static_cast<Window>(window), &attributes) != 0;
}

bool ClientSize(NativeWindow window, int32_t& width, int32_t& height) {
  // Both sizes read 0 whenever false is returned.
  width = 0;
  height = 0;
  x11::State& x = X();
  if (x.display == nullptr || window == 0 || window > 0xFFFFFFFFu) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x.display, static_cast<Window>(window), &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

}  // namespace velmora
