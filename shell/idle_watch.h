// The idle rule of Show mode: any input after the baseline ends the run.
// The baseline is the system's time of the last input; where the system
// cannot tell that time, the platform's own count of input messages and
// pointer moves stands in for it.
#pragma once

#include <cstdint>

namespace velmora {

// One reading of the input state.
struct InputReading {
  bool haveTime = false;  // the system reported its last-input time
  uint32_t time = 0;      // that time, in system ticks
  uint32_t activity = 0;  // the platform's input counter
};

struct IdleWatch {
  InputReading baseline;
};

inline IdleWatch StartIdleWatch(const InputReading& reading) { return IdleWatch{reading}; }

// True once input has happened since the baseline: the last-input time
// differs from the baseline's, in either direction, or, when either reading
// lacks that time, the input counter has moved.
inline bool InputSinceBaseline(const IdleWatch& watch, const InputReading& now) {
  if (watch.baseline.haveTime && now.haveTime) return now.time != watch.baseline.time;
  return now.activity != watch.baseline.activity;
}

}  // namespace velmora
