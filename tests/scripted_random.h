// A random source for tests: hands out scripted outputs in order and counts
// the draws, then falls back to a fixed output once the script runs out.
#pragma once

#include <cstdint>
#include <vector>

#include "base/random.h"

namespace velmora {

struct ScriptedRandom {
  std::vector<uint32_t> outputs;
  size_t next = 0;
  uint32_t fallback = 0x80000000u;
  size_t draws = 0;
};

inline uint32_t NextScripted(void* state) {
  auto& s = *static_cast<ScriptedRandom*>(state);
  ++s.draws;
  return s.next < s.outputs.size() ? s.outputs[s.next++] : s.fallback;
}

inline RandomSource Source(ScriptedRandom& scripted) {
  return RandomSource{NextScripted, &scripted};
}

// The smallest generator output for which RandomInt(n) yields `value`.
inline uint32_t OutputFor(int32_t value, int32_t n) {
  const uint64_t range = static_cast<uint64_t>(n) + 1u;
  return static_cast<uint32_t>(((static_cast<uint64_t>(value) << 32) + range - 1u) / range);
}

}  // namespace velmora
