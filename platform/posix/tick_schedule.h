// The rule of a periodic timer on a monotonic clock, as pure functions so
// that it is tested without waiting: ticks fall on a fixed grid counted from
// the start, so the period never drifts however late each tick is taken;
// one due tick is handed out at a time, and after a stall the ticks that
// were missed are dropped, not made up in a burst. Times are in any unit
// (the X11 platform uses nanoseconds of CLOCK_MONOTONIC).
#pragma once

#include <cstdint>

namespace velmora {

struct TickSchedule {
  int64_t period = 0;  // 0: not running
  int64_t next = 0;    // the next grid point
};

// A schedule whose first tick comes one period after `now`. A period of 0
// or less gives a schedule that never ticks.
inline TickSchedule StartTicks(int64_t now, int64_t period) {
  if (period <= 0) return TickSchedule{};
  return TickSchedule{period, now + period};
}

inline bool TickDue(const TickSchedule& schedule, int64_t now) {
  return schedule.period > 0 && now >= schedule.next;
}

// Takes the due tick, if there is one: the next tick is the first grid
// point after `now`, whatever number of grid points went by.
inline bool TakeTick(TickSchedule& schedule, int64_t now) {
  if (!TickDue(schedule, now)) return false;
  const int64_t passed = (now - schedule.next) / schedule.period;
  schedule.next += (passed + 1) * schedule.period;
  return true;
}

// How long to sleep until the next tick: 0 when one is due, -1 when the
// schedule never ticks.
inline int64_t TimeToTick(const TickSchedule& schedule, int64_t now) {
  if (schedule.period <= 0) return -1;
  return schedule.next > now ? schedule.next - now : 0;
}

}  // namespace velmora
