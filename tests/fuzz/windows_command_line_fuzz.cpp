// libFuzzer target: the saver's command-line reader on any text (properties
// in windows_command_line_check.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/windows_command_line_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  velmora::fuzz::Require(velmora::fuzz::CheckCommandLine(line));
  return 0;
}
