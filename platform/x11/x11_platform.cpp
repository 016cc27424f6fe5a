// The saver platform on X11 (Xlib): numbered windows (override-redirect
// windows on each monitor, a normal top-level window, or another program's
// window adopted to draw into), the event wait with its timers on a
// monotonic clock, the monitors from RandR 1.5 or Xinerama, the input the
// idle rule counts (XInput 2 raw events, else the MIT-SCREEN-SAVER idle
// time), the cursor hidden through XFixes, and the signals that end a run.
//
// Nothing is drawn that nobody sees: while every numbered window is unmapped
// or fully covered, or the monitors are powered down (DPMS), the timers do
// not tick, so the battle holds still and nothing is drawn or put; the wait
// then wakes only for X events, and about once a second to ask about DPMS,
// which sends no event. Seen again, the windows show the current battle at
// once and the ticks resume from then, none made up.
#include "platform/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/stop_signals.h"
#include "platform/render.h"
#include "platform/x11/idle_time.h"
#include "platform/x11/monitor_layout.h"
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

}  // namespace x11

using x11::SaverWindow;
using x11::X;

namespace {

constexpr int32_t QuietMilliseconds = 50;
constexpr int64_t NanosecondsPerMillisecond = 1000000;
// How often DPMS is asked whether the monitors are on.
constexpr int64_t SightCheckNanoseconds = 1000 * NanosecondsPerMillisecond;

SaverWindow* NumberedWindow(Window id) {
  if (id == 0) return nullptr;
  for (SaverWindow& window : X().windows) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

int32_t NumberOf(const SaverWindow& window) {
  return static_cast<int32_t>(&window - X().windows);
}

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

// --- events ------------------------------------------------------------------

Key KeyOf(XKeyEvent& event) {
  const KeySym symbol = XLookupKeysym(&event, 0);
  if (symbol == XK_Escape) return Key::Escape;
  if (symbol == XK_q || symbol == XK_Q) return Key::Q;
  return Key::Other;
}

void GrabKeyboard(SaverWindow& window) {
  x11::State& x = X();
  if (x.keyboardGrabbed) return;
  // The key that ends Show mode goes to us, not to the program that had the
  // focus. Without the grab the input still counts.
  x.keyboardGrabbed = XGrabKeyboard(x.display, window.id, False, GrabModeAsync, GrabModeAsync,
                                    CurrentTime) == GrabSuccess;
}

// Handles one event and says what WaitEvent reports for it.
EventKind HandleEvent(XEvent& event) {
  x11::State& x = X();
  switch (event.type) {
    case ClientMessage: {
      const XClientMessageEvent& message = event.xclient;
      // Only a window of our own can be asked to close: an adopted window
      // belongs to the host, which ends us with a signal, and a message sent
      // to all who listen on it (the root window's most of all) is not ours.
      const SaverWindow* window = NumberedWindow(message.window);
      if (message.message_type == x.wmProtocols && message.format == 32 &&
          static_cast<Atom>(message.data.l[0]) == x.wmDeleteWindow && window != nullptr &&
          window->style != WindowStyle::Adopted) {
        return CloseEvent;
      }
      break;
    }
    case DestroyNotify:
      if (SaverWindow* window = NumberedWindow(event.xdestroywindow.window)) {
        window->lost = true;
        return CloseEvent;
      }
      break;
    case ConfigureNotify:
      if (SaverWindow* window = NumberedWindow(event.xconfigure.window)) {
        if (window->width != event.xconfigure.width || window->height != event.xconfigure.height) {
          window->width = event.xconfigure.width;
          window->height = event.xconfigure.height;
          window->needsPaint = true;
        }
      }
      break;
    case Expose:
      if (SaverWindow* window = NumberedWindow(event.xexpose.window)) {
        if (event.xexpose.count == 0) window->needsPaint = true;
      }
      break;
    case MapNotify:
      if (SaverWindow* window = NumberedWindow(event.xmap.window)) {
        window->mapped = true;
        window->obscured = false;  // until its visibility, which follows, says otherwise
        if (window->style == WindowStyle::Popup && NumberOf(*window) == 0) GrabKeyboard(*window);
      }
      break;
    case UnmapNotify:
      if (SaverWindow* window = NumberedWindow(event.xunmap.window)) window->mapped = false;
      break;
    case VisibilityNotify:
      if (SaverWindow* window = NumberedWindow(event.xvisibility.window)) {
        // Only a viewable window has a visibility: one mapped inside a
        // parent that was not says so here, with no map event of its own.
        window->mapped = true;
        window->obscured = event.xvisibility.state == VisibilityFullyObscured;
      }
      break;
    case KeyPress:
      ++x.inputActivity;
      x.key = KeyOf(event.xkey);
      return KeyEvent;
    case ButtonPress:
      ++x.inputActivity;
      break;
    case MotionNotify:
      // The server moves the pointer too: when a monitor goes and the
      // screen shrinks under it, or a window moves beneath it. Raw events
      // come only from devices, so where they are watched they alone tell
      // that the user moved the pointer.
      if (x.xiOpcode == 0 || !x.watchingInput) ++x.inputActivity;
      break;
    case GenericEvent:
      // XInput 2 below; RandR's events have numbers of their own (default).
      if (x.xiOpcode != 0 && event.xcookie.extension == x.xiOpcode &&
          XGetEventData(x.display, &event.xcookie)) {
        switch (event.xcookie.evtype) {
          case XI_RawKeyPress:
          case XI_RawButtonPress:
          case XI_RawMotion:
            ++x.inputActivity;
            break;
          default:
            break;
        }
        XFreeEventData(x.display, &event.xcookie);
      }
      break;
    default:
      if (x.randrEventBase >= 0 && (event.type == x.randrEventBase + RRScreenChangeNotify ||
                                    event.type == x.randrEventBase + RRNotify)) {
        // Xlib's idea of the screen's size follows only through this call.
        XRRUpdateConfiguration(&event);
        return DesktopsEvent;
      }
      break;
  }
  return OtherEvent;
}

// Handles every event already read (and with `read`, what the connection
// has besides), without reporting them; a close or a change of the monitors
// stays pending for WaitEvent.
void TakeQueuedEvents(bool read) {
  x11::State& x = X();
  while (XEventsQueued(x.display, read ? QueuedAfterReading : QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(x.display, &event);
    const EventKind kind = HandleEvent(event);
    if (kind == CloseEvent) x.closePending = true;
    if (kind == DesktopsEvent) x.desktopsPending = true;
  }
}

bool AnyWindowLost() {
  for (const SaverWindow& window : X().windows) {
    if (window.id != 0 && window.lost) return true;
  }
  return false;
}

// Sleeps until a signal came, `timeout` nanoseconds passed (-1: no limit),
// or, with `display`, the display has something.
void Sleep(int64_t timeout, bool display) {
  x11::State& x = X();
  pollfd waits[2] = {{posix::StopSignalFd(), POLLIN, 0}, {ConnectionNumber(x.display), POLLIN, 0}};
  const bool pipe = posix::StopSignalFd() >= 0;
  pollfd* first = pipe ? waits : waits + 1;
  const nfds_t count = (pipe ? 1 : 0) + (display ? 1 : 0);
  timespec limit{};
  if (timeout >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout / 1000000000);
    limit.tv_nsec = static_cast<long>(timeout % 1000000000);
  }
  if (count == 0 && timeout < 0) return;  // nothing could ever wake it
  ppoll(first, count, timeout >= 0 ? &limit : nullptr, nullptr);
  if (pipe && (waits[0].revents & POLLIN) != 0) posix::DrainStopSignals();
}

// The earliest running timer, or null.
x11::Timer* NextTimer() {
  x11::Timer* next = nullptr;
  for (x11::Timer& timer : X().timers) {
    if (timer.schedule.period <= 0) continue;
    if (next == nullptr || timer.schedule.next < next->schedule.next) next = &timer;
  }
  return next;
}

// --- seen or not ----------------------------------------------------------------

bool AnyWindowSeen() {
  for (const SaverWindow& window : X().windows) {
    if (window.id != 0 && !window.lost && window.mapped && !window.obscured) return true;
  }
  return false;
}

// Asks DPMS when it is time, pauses or resumes the ticks as the battle went
// out of sight or came back, and says whether it is seen.
bool FollowSight() {
  x11::State& x = X();
  const int64_t now = posix::MonotonicNanoseconds();
  if (x.dpms && now >= x.sightCheckAt) {
    x.sightCheckAt = now + SightCheckNanoseconds;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    x.monitorsOff = DPMSInfo(x.display, &level, &enabled) && enabled && level != DPMSModeOn;
  }
  const bool seen = !x.monitorsOff && AnyWindowSeen();
  if (seen != x.paused) return seen;
  x.paused = !seen;
  if (seen) {
    for (x11::Timer& timer : x.timers) {
      if (timer.schedule.period > 0) timer.schedule = StartTicks(now, timer.schedule.period);
    }
    // Whatever the windows hold now, they get the whole current frame.
    for (SaverWindow& window : x.windows) {
      if (window.id != 0) window.needsPaint = true;
    }
  }
  return seen;
}

// --- windows -------------------------------------------------------------------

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
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(parent));
  XWindowAttributes attributes{};
  if (parent == 0 || !XGetWindowAttributes(x.display, parent, &attributes)) {
    x.problem = std::string("no window ") + id + " on the display";
    return false;
  }
  if (attributes.c_class == InputOnly) {
    x.problem = std::string("window ") + id + " is input-only: nothing can be drawn into it";
    return false;
  }
  const PixelFormat format = x11::DescribeVisual(attributes.visual, attributes.depth);
  if (LayoutOf(format) == PixelLayout::Unsupported) {
    x.problem = std::string("window ") + id + " has a visual Velmora cannot draw (depth " +
                std::to_string(attributes.depth) + ", " +
                (format.trueColor ? "unusual pixel layout" : "not TrueColor") + ")";
    return false;
  }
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
  XSync(x.display, False);
  if (window.lost) {
    XFreeGC(x.display, window.gc);
    window = SaverWindow{};
    x.problem = std::string("window ") + id + " went away";
    return false;
  }
  return true;
}

void ReleaseWindow(SaverWindow& window) {
  x11::State& x = X();
  if (window.id == 0) return;
  x11::ReleasePicture(window);
  if (window.gc != nullptr) XFreeGC(x.display, window.gc);
  if (!window.lost) {
    if (window.style == WindowStyle::Adopted) {
      // Back to its own background, as the owner had it.
      XSelectInput(x.display, window.id, NoEventMask);
      XClearWindow(x.display, window.id);
    } else {
      XDestroyWindow(x.display, window.id);
    }
  }
  window = SaverWindow{};
}

// Popup windows cover the monitors, so they follow them: RandR tells when
// one is switched on or off or the layout changes.
void WatchMonitors() {
  x11::State& x = X();
  if (x.watchingMonitors || x.randrEventBase < 0) return;
  x.watchingMonitors = true;
  int mask = RRScreenChangeNotifyMask;
  if (x.randr12) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
  XRRSelectInput(x.display, x.root, mask);
}

Cursor BlankCursor() {
  x11::State& x = X();
  if (x.blankCursor == 0) {
    const char empty[1] = {0};
    Pixmap pixmap = XCreateBitmapFromData(x.display, x.root, empty, 1, 1);
    XColor black{};
    x.blankCursor = XCreatePixmapCursor(x.display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(x.display, pixmap);
  }
  return x.blankCursor;
}

void StartWatchingInput() {
  x11::State& x = X();
  x.watchingInput = true;
  if (x.xiOpcode == 0) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  if (XISelectEvents(x.display, x.root, &mask, 1) != Success) x.xiOpcode = 0;
  XFlush(x.display);
}

// Without raw events, the server's idle time (idle_time.h).
void ReadIdleTime() {
  x11::State& x = X();
  if (x.xiOpcode != 0 || !x.screenSaverInfo) return;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return;
  const int64_t before = posix::MonotonicNanoseconds() / NanosecondsPerMillisecond;
  if (XScreenSaverQueryInfo(x.display, x.root, info)) {
    const int64_t idle = static_cast<int64_t>(info->idle);
    if (x.haveIdleReading && IdleShowsNewInput(idle, before - x.idleReadAt)) {
      ++x.inputActivity;
    }
    x.haveIdleReading = true;
    x.idleReadAt = posix::MonotonicNanoseconds() / NanosecondsPerMillisecond;
  }
  XFree(info);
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
  for (SaverWindow& window : x.windows) ReleaseWindow(window);
  if (x.blankCursor != 0) XFreeCursor(x.display, x.blankCursor);
  if (x.ownColormap) XFreeColormap(x.display, x.colormap);
  XCloseDisplay(x.display);
  x = x11::State{};
}

// --- saver_platform.h ------------------------------------------------------------

void PreparePlatform() {
  std::string ignored;
  OpenX11Display(ignored);
}

bool OpenSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                     const char* title, WindowStyle style, NativeWindow parent) {
  x11::State& state = X();
  if (state.display == nullptr || number < 0 || number >= x11::MaxWindows ||
      state.windows[number].id != 0) {
    return false;
  }
  SaverWindow& window = state.windows[number];
  if (style == WindowStyle::Adopted) return AdoptWindow(window, static_cast<Window>(parent));
  if (state.visual == nullptr) return false;
  Display* d = state.display;
  width = std::max(1, width);
  height = std::max(1, height);
  Window parentWindow = state.root;
  switch (style) {
    case WindowStyle::Child:
      if (parent == 0 || !WindowExists(parent)) return false;
      parentWindow = static_cast<Window>(parent);
      break;
    case WindowStyle::Popup:
      x += state.originX;
      y += state.originY;
      WatchMonitors();
      break;
    case WindowStyle::Normal:
    case WindowStyle::Adopted:
      break;
  }
  XSetWindowAttributes attributes{};
  attributes.colormap = state.colormap;
  attributes.background_pixel = state.blackPixel;
  attributes.border_pixel = 0;
  attributes.override_redirect = style == WindowStyle::Popup ? True : False;
  attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask |
                          KeyPressMask | ButtonPressMask | (style == WindowStyle::Popup ? PointerMotionMask : 0);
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
  if (style == WindowStyle::Normal) XSetWMProtocols(d, id, &state.wmDeleteWindow, 1);
  window.gc = XCreateGC(d, id, 0, nullptr);
  if (state.cursorHidden) XDefineCursor(d, id, BlankCursor());
  XMapRaised(d, id);
  XFlush(d);
  return true;
}

void PlaceSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height) {
  x11::State& state = X();
  if (state.display == nullptr || number < 0 || number >= x11::MaxWindows) return;
  const SaverWindow& window = state.windows[number];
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
  std::erase_if(state.timers, [number](const x11::Timer& timer) { return timer.window == number; });
  ReleaseWindow(state.windows[number]);
  XFlush(state.display);
}

NativeWindow WindowHandle(int32_t number) {
  if (number < 0 || number >= x11::MaxWindows) return 0;
  return static_cast<NativeWindow>(X().windows[number].id);
}

bool WindowExists(NativeWindow window) {
  x11::State& x = X();
  if (x.display == nullptr || window == 0 || window > 0xFFFFFFFFu) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x.display, static_cast<Window>(window), &attributes) != 0;
}

bool ClientSize(NativeWindow window, int32_t& width, int32_t& height) {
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

EventKind WaitEvent() {
  x11::State& x = X();
  if (x.display == nullptr) return CloseEvent;
  for (;;) {
    if (posix::StopSignalArrived() || x.closePending || AnyWindowLost()) {
      x.closePending = false;
      return CloseEvent;
    }
    if (x.desktopsPending) {
      x.desktopsPending = false;
      return DesktopsEvent;
    }
    // Ticks and X events take turns: when frames take longer than the
    // period a tick is always due, and a flood of events never stops, yet
    // neither may starve the other (a window's loss must get through).
    // The connection is looked at (read) once between two waits, and after
    // every tick, so that ticks due back to back cannot keep what the
    // display sent unread.
    const bool seen = FollowSight();
    bool looked = false;
    if (seen) {
      bool mayTick = !x.tickedLast;
      if (!mayTick) {
        looked = true;
        mayTick = XPending(x.display) == 0;
      }
      const int64_t now = posix::MonotonicNanoseconds();
      if (x11::Timer* timer = NextTimer();
          mayTick && timer != nullptr && TakeTick(timer->schedule, now)) {
        x.timerId = timer->id;
        x.tickedLast = true;
        return TimerEvent;
      }
    }
    x.tickedLast = false;
    if ((looked ? XEventsQueued(x.display, QueuedAlready) : XPending(x.display)) > 0) {
      XEvent event;
      XNextEvent(x.display, &event);
      return HandleEvent(event);
    }
    x11::PaintExposedWindows();
    if (XEventsQueued(x.display, QueuedAlready) > 0) continue;
    const int64_t now = posix::MonotonicNanoseconds();
    const int64_t toSightCheck = x.dpms ? std::max<int64_t>(0, x.sightCheckAt - now) : -1;
    if (!seen) {
      // Out of sight nothing ticks: only an event, a signal or the next
      // DPMS question wakes the wait. Such a wake-up is reported, so the
      // idle rule also gets its look at the input.
      Sleep(toSightCheck, true);
      if (!posix::StopSignalArrived() && XPending(x.display) == 0) return OtherEvent;
      continue;
    }
    const x11::Timer* timer = NextTimer();
    if (timer == nullptr) {
      Sleep(toSightCheck, true);
      continue;
    }
    // While the battle ticks, what the display sends waits for the next
    // tick, at most a period away: one wake-up a tick, not one more for
    // each event (a shared put's completion, every pointer motion).
    int64_t timeout = TimeToTick(timer->schedule, now);
    if (toSightCheck >= 0 && toSightCheck < timeout) timeout = toSightCheck;
    Sleep(timeout, false);
  }
}

int32_t TimerId() { return X().timerId; }

Key PressedKey() { return X().key; }

void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds) {
  x11::State& x = X();
  if (WindowHandle(window) == 0) return;
  const TickSchedule schedule = StartTicks(
      posix::MonotonicNanoseconds(), static_cast<int64_t>(periodMilliseconds) * NanosecondsPerMillisecond);
  for (x11::Timer& timer : x.timers) {
    if (timer.window == window && timer.id == id) {
      timer.schedule = schedule;
      return;
    }
  }
  x.timers.push_back(x11::Timer{window, id, schedule});
}

void DrainPendingEvents(uint32_t milliseconds) {
  // Stops once nothing has come for a short while, or when the time is up.
  // Close requests stay pending for WaitEvent.
  x11::State& x = X();
  if (x.display == nullptr) return;
  const int64_t start = posix::MonotonicNanoseconds();
  int64_t lastEvent = start;
  for (;;) {
    XSync(x.display, False);
    if (XEventsQueued(x.display, QueuedAfterReading) > 0) {
      TakeQueuedEvents(true);
      lastEvent = posix::MonotonicNanoseconds();
    }
    x11::PaintExposedWindows();
    const int64_t now = posix::MonotonicNanoseconds();
    const int64_t limit = start + static_cast<int64_t>(milliseconds) * NanosecondsPerMillisecond;
    const int64_t quiet = lastEvent + QuietMilliseconds * NanosecondsPerMillisecond;
    if (now >= limit || now >= quiet || posix::StopSignalArrived()) return;
    Sleep(std::min(limit, quiet) - now, true);
  }
}

int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity) {
  x11::State& x = X();
  if (x.display == nullptr) return 0;
  std::vector<MonitorArea> monitors;
  if (x.randr15) {
    int count = 0;
    XRRMonitorInfo* listed = XRRGetMonitors(x.display, x.root, True, &count);
    for (int i = 0; listed != nullptr && i < count; ++i) {
      monitors.push_back(MonitorArea{listed[i].x, listed[i].y, listed[i].width, listed[i].height,
                                     listed[i].primary != 0});
    }
    if (listed != nullptr) XRRFreeMonitors(listed);
  }
  if (monitors.empty() && x.xinerama) {
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(x.display, &count);
    for (int i = 0; screens != nullptr && i < count; ++i) {
      // Xinerama lists the primary monitor first.
      monitors.push_back(MonitorArea{screens[i].x_org, screens[i].y_org, screens[i].width,
                                     screens[i].height, i == 0});
    }
    if (screens != nullptr) XFree(screens);
  }
  const MonitorLayout layout = LayoutMonitors(monitors, DisplayWidth(x.display, x.screen),
                                              DisplayHeight(x.display, x.screen));
  x.originX = layout.originX;
  x.originY = layout.originY;
  const int32_t count = static_cast<int32_t>(layout.desktops.size());
  for (int32_t i = 0; i < count && i < capacity; ++i) {
    desktops[i] = layout.desktops[static_cast<size_t>(i)];
  }
  return count;
}

// The idle rule runs on InputActivity: X11 has no system tick count of the
// last input that could be compared across readings.
bool LastInputTime(uint32_t&) { return false; }

uint32_t InputActivity() {
  x11::State& x = X();
  if (x.display == nullptr) return x.inputActivity;
  if (!x.watchingInput) StartWatchingInput();
  // What the last look at the connection read; what came since is read at
  // the next one, within a tick.
  TakeQueuedEvents(false);
  ReadIdleTime();
  return x.inputActivity;
}

uint32_t TickCount() {
  return static_cast<uint32_t>(posix::MonotonicNanoseconds() / NanosecondsPerMillisecond);
}

void ShowMouseCursor(bool show) {
  x11::State& x = X();
  if (x.display == nullptr || show != x.cursorHidden) return;
  for (const SaverWindow& window : x.windows) {
    if (window.id == 0 || window.lost || window.style == WindowStyle::Adopted) continue;
    if (show) {
      XUndefineCursor(x.display, window.id);
    } else {
      XDefineCursor(x.display, window.id, BlankCursor());
    }
  }
  if (x.fixes) {
    if (show) {
      XFixesShowCursor(x.display, x.root);
    } else {
      XFixesHideCursor(x.display, x.root);
    }
  }
  x.cursorHidden = !show;
  XFlush(x.display);
}

void EndProgram() {
  CloseX11Platform();
  CloseRenderSurface();
  posix::CloseStopSignals();
  std::exit(0);
}

}  // namespace velmora
