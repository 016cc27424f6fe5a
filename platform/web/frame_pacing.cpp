#include "platform/web/frame_pacing.h"

#include <cmath>

namespace velmora {

int32_t TicksDue(FramePacer& pacer, double now) {
  if (!std::isfinite(now)) return 0;
  if (!pacer.started || pacer.due - now > TickMilliseconds) {
    pacer.started = true;
    pacer.due = now;
  }
  int32_t ticks = 0;
  while (ticks < MaxTicksPerFrame && pacer.due <= now) {
    ++ticks;
    pacer.due += TickMilliseconds;
  }
  // Owing more than one frame may run: the rest is dropped.
  if (pacer.due <= now) pacer.due = now + TickMilliseconds;
  return ticks;
}

}  // namespace velmora
