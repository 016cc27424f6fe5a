// The event loop's parts every POSIX backend has alike: the saver's timers
// on the monotonic clock, the millisecond tick count, the wait on a
// display's connection beside the stop signals' pipe, and the clock of a
// drain that ends once events stop coming.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/posix/tick_schedule.h"
#include "platform/saver_platform.h"

namespace velmora::posix {

inline constexpr int64_t NanosecondsPerMillisecond = 1000000;

// One of a window's timers (StartTimer in saver_platform.h).
struct Timer {
  int32_t window = 0;
  int32_t id = 0;
  TickSchedule schedule;
};

// Starts timer `id` of `window`, or starts it again from now with the new
// period when it runs already.
void StartTimer(std::vector<Timer>& timers, int32_t window, int32_t id,
                uint32_t periodMilliseconds);
// The running timer whose tick comes first, or null.
Timer* NextTimer(std::vector<Timer>& timers);
// Every running timer's next tick one period from `now`: ticks resume from
// then, none made up for the time they were held.
void RestartTimers(std::vector<Timer>& timers, int64_t now);
void StopTimers(std::vector<Timer>& timers, int32_t window);

// The wait's own state, alike on every POSIX backend: the timers, and what
// the last TimerEvent and KeyEvent were about (TimerId and PressedKey).
// One wait a process; a backend that closes starts it afresh.
struct LoopState {
  std::vector<Timer> timers;
  int32_t timerId = 0;
  Key key = Key::Other;
};
LoopState& Loop();

// Sleeps until a stop signal came, `timeout` nanoseconds passed (-1: no
// limit) or, when `fd` is not -1, `fd` is readable (or failed). Empties the
// stop signals' pipe when it woke the wait. Returns `fd`'s poll events (0
// when it was not the one that woke it). Returns at once when nothing could
// ever wake it.
short PollWait(int fd, int64_t timeout);

// A drain of events (DrainPendingEvents) ends when its time is up or when
// nothing has come for a short while.
struct DrainClock {
  int64_t limit = 0;      // monotonic nanoseconds
  int64_t lastEvent = 0;  // when the last event came (at first, the start)
};
DrainClock StartDrain(uint32_t milliseconds);
// Nanoseconds the drain may still wait; 0 or less: it is over.
int64_t DrainTimeLeft(const DrainClock& clock);

}  // namespace velmora::posix
