// The X events the saver platform follows: closes, the windows' size,
// exposure, mapping and visibility, keys, the input the idle rule counts
// (XInput 2 raw events where watched) and RandR's changes of the monitors.
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "platform/x11/x11_state.h"

namespace velmora::x11 {

namespace {

Key KeyOf(XKeyEvent& event) {
  const KeySym symbol = XLookupKeysym(&event, 0);
  if (symbol == XK_Escape) return Key::Escape;
  if (symbol == XK_q || symbol == XK_Q) return Key::Q;
  return Key::Other;
}

void GrabKeyboard(SaverWindow& window) {
  State& x = X();
  if (x.keyboardGrabbed) return;
  // The key that ends Show mode goes to us, not to the program that had the
  // focus. Without the grab the input still counts.
  x.keyboardGrabbed = XGrabKeyboard(x.display, window.id, False, GrabModeAsync, GrabModeAsync,
                                    CurrentTime) == GrabSuccess;
}

// A close asked of a window. Only a window of our own can be asked to
// close: an adopted window belongs to the host, which ends us with a
// signal, and a message sent to all who listen on it (the root window's
// most of all) is not ours.
EventKind OnClientMessage(const XClientMessageEvent& message) {
  const State& x = X();
  const SaverWindow* window = NumberedWindow(message.window);
  if (message.message_type == x.wmProtocols && message.format == 32 &&
      static_cast<Atom>(message.data.l[0]) == x.wmDeleteWindow && window != nullptr &&
      window->style != WindowStyle::Adopted) {
    return CloseEvent;
  }
  return OtherEvent;
}

// The window a window's event is about (structure events name the window
// they were reported on first, then the one they tell of).
Window ChangedWindow(const XEvent& event) {
  switch (event.type) {
    case DestroyNotify:
      return event.xdestroywindow.window;
    case ConfigureNotify:
      return event.xconfigure.window;
    case MapNotify:
      return event.xmap.window;
    case UnmapNotify:
      return event.xunmap.window;
    case Expose:
      return event.xexpose.window;
    case VisibilityNotify:
      return event.xvisibility.window;
    default:
      return 0;
  }
}

// What happened to a numbered window: destroyed, resized, exposed, mapped,
// unmapped, covered or uncovered.
EventKind OnWindowChange(const XEvent& event) {
  SaverWindow* window = NumberedWindow(ChangedWindow(event));
  if (window == nullptr) return OtherEvent;
  switch (event.type) {
    case DestroyNotify:
      window->lost = true;
      return CloseEvent;
    case ConfigureNotify:
      if (window->width != event.xconfigure.width || window->height != event.xconfigure.height) {
        window->width = event.xconfigure.width;
        window->height = event.xconfigure.height;
        window->needsPaint = true;
      }
      break;
    case Expose:
      if (event.xexpose.count == 0) window->needsPaint = true;
      break;
    case MapNotify:
      window->mapped = true;
      window->obscured = false;  // until its visibility, which follows, says otherwise
      if (window->style == WindowStyle::Popup && NumberOf(*window) == 0) GrabKeyboard(*window);
      break;
    case UnmapNotify:
      window->mapped = false;
      break;
    case VisibilityNotify:
      // Only a viewable window has a visibility: one mapped inside a
      // parent that was not says so here, with no map event of its own.
      window->mapped = true;
      window->obscured = event.xvisibility.state == VisibilityFullyObscured;
      break;
    default:
      break;
  }
  return OtherEvent;
}

// XInput 2's raw events, which only devices send.
void OnGenericEvent(XEvent& event) {
  State& x = X();
  if (x.xiOpcode == 0 || event.xcookie.extension != x.xiOpcode ||
      !XGetEventData(x.display, &event.xcookie)) {
    return;
  }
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

}  // namespace

EventKind HandleEvent(XEvent& event) {
  State& x = X();
  switch (event.type) {
    case ClientMessage:
      return OnClientMessage(event.xclient);
    case DestroyNotify:
    case ConfigureNotify:
    case Expose:
    case MapNotify:
    case UnmapNotify:
    case VisibilityNotify:
      return OnWindowChange(event);
    case KeyPress:
      ++x.inputActivity;
      posix::Loop().key = KeyOf(event.xkey);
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
      // XInput 2; RandR's events have numbers of their own (below).
      OnGenericEvent(event);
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

void TakeQueuedEvents(bool read) {
  State& x = X();
  while (XEventsQueued(x.display, read ? QueuedAfterReading : QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(x.display, &event);
    const EventKind kind = HandleEvent(event);
    if (kind == CloseEvent) x.closePending = true;
    if (kind == DesktopsEvent) x.desktopsPending = true;
  }
}

}  // namespace velmora::x11
