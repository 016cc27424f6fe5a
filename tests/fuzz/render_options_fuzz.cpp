// libFuzzer target: velmora-render's options on any argument list, split at
// zero bytes (properties in render_options_check.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/render_options_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  velmora::fuzz::Require(velmora::fuzz::CheckRenderOptions(text));
  return 0;
}
