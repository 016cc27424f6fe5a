/*
 * Holds the event-loop pieces every POSIX backend shares: one per-process LoopState with the
 * window timers on the monotonic clock, a ppoll wait on a display descriptor beside the
 * stop-signal pipe, and a drain clock. StartTimer restarts a timer matched by window and id, or
 * adds a new one. NextTimer picks the earliest tick to bound the wait, and RestartTimers rebases
 * every running timer on a given time. TimerId and PressedKey read back what the last wait stored
 * in Loop().
 */
#include "platform/posix/timers.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/posix/stop_signals.h"

namespace velmora::posix {

namespace {

// How long a drain waits for the next event before it counts as quiet.
constexpr int64_t QuietNanoseconds = 50 * NanosecondsPerMillisecond;

}  // namespace

void StartTimer(std::vector<Timer>& timers, int32_t window, int32_t id,
                uint32_t periodMilliseconds) {
  const TickSchedule schedule = StartTicks(
      MonotonicNanoseconds(), static_cast<int64_t>(periodMilliseconds) * NanosecondsPerMillisecond);
  for (Timer& timer : timers) {
    if (timer.window == window && timer.id == id) {
      timer.schedule = schedule;
      return;
    }
  }
  timers.push_back(Timer{window, id, schedule});
}

LoopState& Loop() {
  static LoopState loop;
  return loop;
}

Timer* NextTimer(std::vector<Timer>& timers) {
  Timer* next = nullptr;
  for (Timer& timer : timers) {
    // A schedule whose period is 0 or less never yields the next tick, so it never bounds the
    // wait.
    if (timer.schedule.period <= 0) continue;
    if (next == nullptr || timer.schedule.next < next->schedule.next) next = &timer;
  }
  return next;
}

void RestartTimers(std::vector<Timer>& timers, int64_t now) {
  for (Timer& timer : timers) {
    if (timer.schedule.period > 0) timer.schedule = StartTicks(now, timer.schedule.period);
  }
}

void StopTimers(std::vector<Timer>& timers, int32_t window) {
  std::erase_if(timers, [window](const Timer& timer) { return timer.window == window; });
}

short PollWait(int fd, int64_t timeout) {
  const int pipe = StopSignalFd();
  pollfd waits[2] = {{pipe, POLLIN, 0}, {fd, POLLIN, 0}};
  // Without the pipe, the array starts at the fd's entry. With the pipe but fd -1, a count of 1
  // limits ppoll to the pipe alone.
  pollfd* first = pipe >= 0 ? waits : waits + 1;
  const nfds_t count = (pipe >= 0 ? 1 : 0) + (fd >= 0 ? 1 : 0);
  if (count == 0 && timeout < 0) return 0;
  timespec limit{};
  if (timeout >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout / 1000000000);
    limit.tv_nsec = static_cast<long>(timeout % 1000000000);
  }
  ppoll(first, count, timeout >= 0 ? &limit : nullptr, nullptr);
  if (pipe >= 0 && (waits[0].revents & POLLIN) != 0) DrainStopSignals();
  return fd >= 0 ? waits[1].revents : 0;
}

DrainClock StartDrain(uint32_t milliseconds) {
  const int64_t start = MonotonicNanoseconds();
  return DrainClock{start + static_cast<int64_t>(milliseconds) * NanosecondsPerMillisecond, start};
}

int64_t DrainTimeLeft(const DrainClock& clock) {
  // A drain started at 0 with a 200 ms limit and its last event at 10 ms ends at min(200, 60) ms,
  // less the time now.
  return std::min(clock.limit, clock.lastEvent + QuietNanoseconds) - MonotonicNanoseconds();
}

}  // namespace velmora::posix

namespace velmora {

int32_t TimerId() { return posix::Loop().timerId; }

Key PressedKey() { return posix::Loop().key; }

uint32_t TickCount() {
  // Truncated to 32 bits, so the count wraps after about 49.7 days.
  return static_cast<uint32_t>(posix::MonotonicNanoseconds() / posix::NanosecondsPerMillisecond);
}

}  // namespace velmora
