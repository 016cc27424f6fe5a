// A broken property ends the run like a crash, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velmora::fuzz {

// `broken` names the property an input breaks; nullptr when all hold.
inline void Require(const char* broken) {
  if (broken == nullptr) return;
  std::fprintf(stderr, "property broken: %s\n", broken);
  std::abort();
}

}  // namespace velmora::fuzz
