// The X11 platform's event wait with its timers on the monotonic clock.
//
// Nothing is drawn that nobody sees: while every numbered window is unmapped
// or fully covered, or the monitors are powered down (DPMS), the timers do
// not tick, so the battle holds still and nothing is drawn or put; the wait
// then wakes only for X events, and about once a second to ask about DPMS,
// which sends no event. Seen again, the windows show the current battle at
// once and the ticks resume from then, none made up.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <algorithm>

#include "platform/posix/stop_signals.h"
#include "platform/posix/timers.h"
#include "platform/x11/x11_state.h"

namespace velmora {

using x11::SaverWindow;
using x11::X;

namespace {

// How often DPMS is asked whether the monitors are on.
constexpr int64_t SightCheckNanoseconds = 1000 * posix::NanosecondsPerMillisecond;

bool AnyWindowLost() {
  for (const SaverWindow& window : X().windows) {
    if (window.id != 0 && window.lost) return true;
  }
  return false;
}

// Sleeps until a signal came, `timeout` nanoseconds passed (-1: no limit),
// or, with `display`, the display has something.
void Sleep(int64_t timeout, bool display) {
  posix::PollWait(display ? ConnectionNumber(X().display) : -1, timeout);
}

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
    posix::RestartTimers(posix::Loop().timers, now);
    // Whatever the windows hold now, they get the whole current frame.
    for (SaverWindow& window : x.windows) {
      if (window.id != 0) window.needsPaint = true;
    }
  }
  return seen;
}

}  // namespace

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
      if (posix::Timer* timer = posix::NextTimer(posix::Loop().timers);
          mayTick && timer != nullptr && TakeTick(timer->schedule, now)) {
        posix::Loop().timerId = timer->id;
        x.tickedLast = true;
        return TimerEvent;
      }
    }
    x.tickedLast = false;
    if ((looked ? XEventsQueued(x.display, QueuedAlready) : XPending(x.display)) > 0) {
      XEvent event;
      XNextEvent(x.display, &event);
      return x11::HandleEvent(event);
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
    const posix::Timer* timer = posix::NextTimer(posix::Loop().timers);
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

void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds) {
  if (WindowHandle(window) != 0)
    posix::StartTimer(posix::Loop().timers, window, id, periodMilliseconds);
}

void DrainPendingEvents(uint32_t milliseconds) {
  // Stops once nothing has come for a short while, or when the time is up.
  // Close requests stay pending for WaitEvent.
  x11::State& x = X();
  if (x.display == nullptr) return;
  posix::DrainClock clock = posix::StartDrain(milliseconds);
  for (;;) {
    XSync(x.display, False);
    if (XEventsQueued(x.display, QueuedAfterReading) > 0) {
      x11::TakeQueuedEvents(true);
      clock.lastEvent = posix::MonotonicNanoseconds();
    }
    x11::PaintExposedWindows();
    const int64_t left = posix::DrainTimeLeft(clock);
    if (left <= 0 || posix::StopSignalArrived()) return;
    Sleep(left, true);
  }
}

}  // namespace velmora
