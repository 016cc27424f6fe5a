// The Wayland platform's event wait with its timers on the monotonic clock.
//
// Nothing is drawn that nobody sees: a surface is written only once the
// compositor has taken up its last picture (its frame callback came back),
// and while no surface is waiting to be drawn the timers do not tick, so
// the battle holds still; the wait then wakes only for the compositor or a
// signal. Seen again, the ticks resume from then, none made up.
#include <poll.h>

#include <cerrno>

#include "platform/posix/stop_signals.h"
#include "platform/posix/timers.h"
#include "platform/wayland/wayland_state.h"

namespace velmora::wayland {

bool Flush() {
  wayland::State& w = W();
  while (wl_display_flush(w.display) < 0) {
    if (errno != EAGAIN) {
      ConnectionLost();
      return false;
    }
    pollfd out{wl_display_get_fd(w.display), POLLOUT, 0};
    if (poll(&out, 1, -1) < 0 && errno != EINTR) {
      ConnectionLost();
      return false;
    }
  }
  return true;
}

}  // namespace velmora::wayland

namespace velmora {

using wayland::ConnectionLost;
using wayland::Flush;
using wayland::SaverWindow;
using wayland::W;

namespace {

// Handles what the compositor sent, waiting for it at most `timeout`
// nanoseconds (-1: until something comes or a signal). True when anything
// was handled (or the connection failed, or a signal came).
bool Dispatch(int64_t timeout) {
  wayland::State& w = W();
  if (w.failed) return true;
  int handled = 0;
  while (wl_display_prepare_read(w.display) != 0) {
    const int count = wl_display_dispatch_pending(w.display);
    if (count < 0) {
      ConnectionLost();
      return true;
    }
    handled += count;
  }
  if (handled > 0 || !Flush()) {
    wl_display_cancel_read(w.display);
    return true;
  }
  const short ready = posix::PollWait(wl_display_get_fd(w.display), timeout);
  if ((ready & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(w.display) < 0) {
      ConnectionLost();
      return true;
    }
  } else {
    wl_display_cancel_read(w.display);
  }
  const int dispatched = wl_display_dispatch_pending(w.display);
  if (dispatched < 0) {
    ConnectionLost();
    return true;
  }
  return dispatched > 0 || posix::StopSignalArrived();
}

// A surface the compositor has taken up its last picture of, so that the
// next tick's picture would be seen.
bool AnyWindowReady() {
  for (const SaverWindow& window : W().windows) {
    if (window.open && window.configured && !window.gone && window.frame == nullptr) return true;
  }
  return false;
}

}  // namespace

EventKind WaitEvent() {
  wayland::State& w = W();
  if (w.display == nullptr) return CloseEvent;
  bool looked = false;
  for (;;) {
    if (posix::StopSignalArrived() || w.closePending || w.failed) {
      w.closePending = false;
      return CloseEvent;
    }
    if (w.desktopsPending) {
      w.desktopsPending = false;
      return DesktopsEvent;
    }
    if (w.keyPending) {
      w.keyPending = false;
      return KeyEvent;
    }
    // Ticks and the compositor's events take turns: what came is handled
    // before each tick, so that ticks due back to back (frames slower than
    // the period) never leave a close or an input unread.
    if (!looked) {
      looked = true;
      if (Dispatch(0)) return OtherEvent;
      continue;
    }
    const int64_t now = posix::MonotonicNanoseconds();
    posix::Timer* timer = posix::NextTimer(posix::Loop().timers);
    const bool seen = AnyWindowReady();
    if (seen && timer != nullptr && TakeTick(timer->schedule, now)) {
      posix::Loop().timerId = timer->id;
      return TimerEvent;
    }
    // Out of sight nothing ticks: only the compositor or a signal wakes
    // the wait.
    const int64_t timeout = seen && timer != nullptr ? TimeToTick(timer->schedule, now) : -1;
    if (Dispatch(timeout)) return OtherEvent;
  }
}

void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds) {
  if (WindowHandle(window) != 0)
    posix::StartTimer(posix::Loop().timers, window, id, periodMilliseconds);
}

void DrainPendingEvents(uint32_t milliseconds) {
  // Stops once nothing has come for a short while, or when the time is up.
  // Closes, keys and output changes stay pending for WaitEvent.
  wayland::State& w = W();
  if (w.display == nullptr) return;
  posix::DrainClock clock = posix::StartDrain(milliseconds);
  for (;;) {
    const int64_t left = posix::DrainTimeLeft(clock);
    if (left <= 0 || posix::StopSignalArrived() || w.failed) return;
    if (Dispatch(left)) clock.lastEvent = posix::MonotonicNanoseconds();
  }
}

}  // namespace velmora
