// Random numbers for the battle come from an injectable 32-bit generator, so
// tests can script every output and runs repeat exactly for a given seed.
#pragma once

#include <cstdint>
#include <random>

namespace velmora {

// A 32-bit generator: next(state) gives the next output.
struct RandomSource {
  uint32_t (*next)(void* state);
  void* state;
};

// Uniform integer from 0 to n inclusive: (r * (n + 1)) >> 32 in 64 bits.
// A negative n (which the battle never asks for) still takes one output, so
// the order of draws is kept, and gives 0.
int32_t RandomInt(RandomSource& random, int32_t n);

// The default generator: the standard 32-bit Mersenne twister, whose output
// for a seed is fixed by the C++ standard on every platform.
RandomSource MersenneSource(std::mt19937& engine);

}  // namespace velmora
