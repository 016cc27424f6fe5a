// libFuzzer target: velmora's options, window ids and XSCREENSAVER_WINDOW on
// any input (properties in linux_options_check.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/linux_options_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velmora::fuzz::Require(velmora::fuzz::CheckProgramOptions(text));
  return 0;
}
