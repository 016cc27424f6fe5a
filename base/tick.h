// The battle's tick. Every program steps the battle once per tick, and the
// battle counts its speeds, turns, lives and fades in ticks, so this is what
// makes them seconds: the saver's frame timer, the web page's pacing and the
// video's frame rate all follow it.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr int32_t TickMilliseconds = 25;
inline constexpr int32_t TicksPerSecond = 1000 / TickMilliseconds;
static_assert(TicksPerSecond * TickMilliseconds == 1000, "a video's rate is whole ticks a second");

}  // namespace velmora
