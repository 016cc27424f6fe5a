// The battle's 25 ms tick on a browser's animation frames, which come at the
// display's rate, late when the machine is busy, and not at all while the
// page is hidden.
//
// An animation frame at time `now` runs the ticks that fell due since the
// last one, at most MaxTicksPerFrame of them, which keeps the tick's 40 a
// second on displays down to 20 frames a second. What it owes beyond that (a
// hidden page, a stalled machine) is dropped and the clock restarts at
// `now`: nothing is caught up, so no burst of ticks ever follows a pause.
#pragma once

#include <cstdint>

#include "base/tick.h"

namespace velmora {

inline constexpr int32_t MaxTicksPerFrame = 2;

struct FramePacer {
  bool started = false;
  double due = 0.0;  // when the next tick falls due, in the frames' clock
};

// The number of ticks to run in the animation frame at `now` (milliseconds
// of a steady clock), 0 to MaxTicksPerFrame. The first frame runs one. A
// time that is not finite runs none and changes nothing; a clock that went
// back by more than a tick restarts the clock.
int32_t TicksDue(FramePacer& pacer, double now);

}  // namespace velmora
