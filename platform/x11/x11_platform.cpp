// The X11 platform's display: opening it with its extensions and the
// visual our windows use, the X error handlers, and the end of a run. The
// rest of the saver platform on Xlib: the windows (x11_windows.cpp), the
// events (x11_events.cpp), the wait with its timers (x11_loop.cpp), the
// monitors (x11_monitors.cpp), the input and cursor (x11_input.cpp), and
// presenting (x11_present.cpp).
#include "platform/x11/x11_platform.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/stop_signals.h"
#include "platform/posix/timers.h"
#include "platform/render.h"
#include "platform/x11/x11_state.h"

namespace velmora {

namespace x11 {

State& X() {
  static State state;
  return state;
}

PixelFormat DescribeVisual(Visual* visual, int32_t depth) {
  PixelFormat format;
  State& x = X();
  if (visual == nullptr || x.display == nullptr) return format;
  format.trueColor = visual->c_class == TrueColor;
  format.depth = depth;
  format.redMask = static_cast<uint32_t>(visual->red_mask);
  format.greenMask = static_cast<uint32_t>(visual->green_mask);
  format.blueMask = static_cast<uint32_t>(visual->blue_mask);
  format.mostSignificantFirst = ImageByteOrder(x.display) == MSBFirst;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(x.display, &count);
  for (int i = 0; formats != nullptr && i < count; ++i) {
    if (formats[i].depth == depth) format.bitsPerPixel = formats[i].bits_per_pixel;
  }
  if (formats != nullptr) XFree(formats);
  return format;
}

SaverWindow* NumberedWindow(Window id) {
  if (id == 0) return nullptr;
  for (SaverWindow& window : X().windows) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

int32_t NumberOf(const SaverWindow& window) { return static_cast<int32_t>(&window - X().windows); }

}  // namespace x11

using x11::NumberedWindow;
using x11::SaverWindow;
using x11::X;

namespace {

// X errors arrive long after the request that caused them. None ends the
// program: a window that is gone marks its record lost (the run then ends
// through a CloseEvent), a MIT-SHM failure turns shared memory off, and
// anything else is noted on standard error a few times.
int OnXError(Display*, XErrorEvent* error) {
  x11::State& x = X();
  // A put into a window that is gone fails with BadDrawable, through
  // MIT-SHM or not; that is the window's loss, not shared memory's.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    if (SaverWindow* window = NumberedWindow(static_cast<Window>(error->resourceid))) {
      window->lost = true;
    }
    return 0;
  }
  if (x.shmOpcode != 0 && error->request_code == x.shmOpcode) {
    x.shmFailed = true;
    return 0;
  }
  static int reported = 0;
  if (reported < 5) {
    ++reported;
    std::fprintf(stderr, "velmora: X error %d on request %d.%d ignored\n", error->error_code,
                 error->request_code, error->minor_code);
  }
  return 0;
}

int OnXIoError(Display*) {
  static const char message[] = "velmora: lost the connection to the X display\n";
  const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  (void)written;
  _exit(1);
}

// MIT-SHM only where the server shares our memory: a display reached
// through a local socket. Over TCP the attach could find another machine's
// segment of the same id.
bool LocalDisplay(const char* name) {
  if (name == nullptr) return false;
  if (name[0] == ':' || name[0] == '/') return true;
  return std::strncmp(name, "unix:", 5) == 0;
}

void QueryExtensions() {
  x11::State& x = X();
  Display* d = x.display;
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  Bool pixmaps = False;
  if (XQueryExtension(d, "MIT-SHM", &x.shmOpcode, &event, &error) &&
      XShmQueryVersion(d, &major, &minor, &pixmaps)) {
    x.shmUsable = LocalDisplay(DisplayString(d));
  } else {
    x.shmOpcode = 0;
  }
  if (XFixesQueryExtension(d, &event, &error)) {
    major = 4;
    minor = 0;
    x.fixes = XFixesQueryVersion(d, &major, &minor) && major >= 4;
  }
  if (XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor)) {
    x.randrEventBase = event;
    x.randr12 = major > 1 || (major == 1 && minor >= 2);
    x.randr15 = major > 1 || (major == 1 && minor >= 5);
  }
  x.xinerama = XineramaQueryExtension(d, &event, &error) && XineramaIsActive(d);
  int opcode = 0;
  if (XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) {
    major = 2;
    minor = 2;
    if (XIQueryVersion(d, &major, &minor) == Success && major >= 2) x.xiOpcode = opcode;
  }
  x.screenSaverInfo = XScreenSaverQueryExtension(d, &event, &error);
  x.dpms = DPMSQueryExtension(d, &event, &error);
}

// Our windows use the default visual when its pixels can be written, else
// a TrueColor visual that can.
bool ChooseVisual() {
  x11::State& x = X();
  Display* d = x.display;
  Visual* visual = DefaultVisual(d, x.screen);
  int32_t depth = DefaultDepth(d, x.screen);
  if (LayoutOf(x11::DescribeVisual(visual, depth)) != PixelLayout::Unsupported) {
    x.visual = visual;
    x.depth = depth;
    x.colormap = DefaultColormap(d, x.screen);
  } else {
    for (const int wanted : {24, 32, 30, 16}) {
      XVisualInfo info{};
      if (XMatchVisualInfo(d, x.screen, wanted, TrueColor, &info) &&
          LayoutOf(x11::DescribeVisual(info.visual, wanted)) != PixelLayout::Unsupported) {
        x.visual = info.visual;
        x.depth = wanted;
        x.colormap = XCreateColormap(d, x.root, info.visual, AllocNone);
        x.ownColormap = true;
        break;
      }
    }
  }
  if (x.visual == nullptr) {
    x.problem = "the display offers no TrueColor visual to draw with";
    return false;
  }
  x.blackPixel = OpaqueBits(x11::DescribeVisual(x.visual, x.depth));
  return true;
}

}  // namespace

// --- the program's extras -------------------------------------------------------

bool OpenX11Display(std::string& problem) {
  x11::State& x = X();
  if (x.display != nullptr) return true;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') {
    problem = x.problem = "no X display: DISPLAY is not set";
    return false;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    problem = x.problem = std::string("cannot open the X display '") + name + "'";
    return false;
  }
  x.display = display;
  x.screen = DefaultScreen(display);
  x.root = RootWindow(display, x.screen);
  x.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
  x.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  x.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  x.utf8String = XInternAtom(display, "UTF8_STRING", False);
  QueryExtensions();
  ChooseVisual();
  posix::InstallStopSignals();
  x11::InstallPresenter();
  return true;
}

NativeWindow X11RootWindow() { return static_cast<NativeWindow>(X().root); }

std::string X11Problem() { return X().problem; }

void CloseX11Platform() {
  x11::State& x = X();
  if (x.display == nullptr) return;
  if (x.cursorHidden) ShowMouseCursor(true);
  if (x.keyboardGrabbed) XUngrabKeyboard(x.display, CurrentTime);
  CloseRenderSurface();
  for (SaverWindow& window : x.windows) x11::ReleaseWindow(window);
  if (x.blankCursor != 0) XFreeCursor(x.display, x.blankCursor);
  if (x.ownColormap) XFreeColormap(x.display, x.colormap);
  XCloseDisplay(x.display);
  x = x11::State{};
  posix::Loop() = posix::LoopState{};
}

// --- saver_platform.h ------------------------------------------------------------

void PreparePlatform() {
  std::string ignored;
  OpenX11Display(ignored);
}

void EndProgram() {
  CloseX11Platform();
  CloseRenderSurface();
  posix::CloseStopSignals();
  std::exit(0);
}

}  // namespace velmora
