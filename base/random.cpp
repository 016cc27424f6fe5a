/*
 * Turns raw 32-bit generator outputs into bounded integers, and wraps a Mersenne twister as such a
 * generator.
 */
#include "base/random.h"

namespace velmora {

int32_t RandomInt(RandomSource& random, int32_t n) {
  // The output is taken before n is checked.
  const uint64_t r = random.next(random.state);
  if (n < 0) return 0;
  // Since r is below 2^32, the product fits in 64 bits; with n = 2 and r = 0xC0000000, 3 * 0.75 =
  // 2.25 gives 2.
  return static_cast<int32_t>((r * (static_cast<uint64_t>(n) + 1u)) >> 32);
}

namespace {
uint32_t NextMersenne(void* state) {
  return static_cast<uint32_t>((*static_cast<std::mt19937*>(state))());
}
}  // namespace

RandomSource MersenneSource(std::mt19937& engine) { return RandomSource{NextMersenne, &engine}; }

}  // namespace velmora
