// The idle rule of Show mode when the server offers no raw input events:
// the MIT-SCREEN-SAVER extension reports only how long ago the last input
// was. Pure, so the rule is tested without a display.
#pragma once

#include <cstdint>

namespace velmora {

// The server's clock and ours may disagree by this many milliseconds.
inline constexpr int64_t IdleToleranceMilliseconds = 2;

// Whether input came after the previous reading. `idle` is the server's
// idle time now; `sincePrevious` is our time from just after the previous
// reading's reply to just before this request, so it is never longer than
// the time that really passed between the two readings on the server: an
// idle time shorter than it means the last input came after the previous
// reading. Input within the tolerance of that reading shows up only with
// the next input.
inline bool IdleShowsNewInput(int64_t idle, int64_t sincePrevious) {
  return idle + IdleToleranceMilliseconds < sincePrevious;
}

}  // namespace velmora
