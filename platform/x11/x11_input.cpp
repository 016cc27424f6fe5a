// The input the X11 platform's idle rule counts (XInput 2 raw events, else
// the MIT-SCREEN-SAVER idle time) and the cursor, hidden through XFixes.
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/posix/stop_signals.h"
#include "platform/posix/timers.h"
#include "platform/x11/idle_time.h"
#include "platform/x11/x11_state.h"

namespace velmora {

using x11::SaverWindow;
using x11::X;

namespace x11 {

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

}  // namespace x11

namespace {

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
  const int64_t before = posix::MonotonicNanoseconds() / posix::NanosecondsPerMillisecond;
  if (XScreenSaverQueryInfo(x.display, x.root, info)) {
    const int64_t idle = static_cast<int64_t>(info->idle);
    if (x.haveIdleReading && IdleShowsNewInput(idle, before - x.idleReadAt)) {
      ++x.inputActivity;
    }
    x.haveIdleReading = true;
    x.idleReadAt = posix::MonotonicNanoseconds() / posix::NanosecondsPerMillisecond;
  }
  XFree(info);
}

}  // namespace

// The idle rule runs on InputActivity: X11 has no system tick count of the
// last input that could be compared across readings.
bool LastInputTime(uint32_t&) { return false; }

uint32_t InputActivity() {
  x11::State& x = X();
  if (x.display == nullptr) return x.inputActivity;
  if (!x.watchingInput) StartWatchingInput();
  // What the last look at the connection read; what came since is read at
  // the next one, within a tick.
  x11::TakeQueuedEvents(false);
  ReadIdleTime();
  return x.inputActivity;
}

void ShowMouseCursor(bool show) {
  x11::State& x = X();
  if (x.display == nullptr || show != x.cursorHidden) return;
  for (const SaverWindow& window : x.windows) {
    if (window.id == 0 || window.lost || window.style == WindowStyle::Adopted) continue;
    if (show) {
      XUndefineCursor(x.display, window.id);
    } else {
      XDefineCursor(x.display, window.id, x11::BlankCursor());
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

}  // namespace velmora
