// libFuzzer target: DecodePng on any bytes (properties in png_decode_check.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/png_decode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::fuzz::Require(velmora::fuzz::CheckPngDecode(data, size));
  return 0;
}
