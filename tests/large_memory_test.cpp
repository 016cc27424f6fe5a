#include "base/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps;
// empty when it cannot be read.
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long low = 0;
    unsigned long long high = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &low, &high) == 2) {
      inside = low <= at && at < high;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(LargeMemory, ZeroedWritableAndAlignedForHugePages) {
  constexpr size_t HugePage = size_t{2} << 20;
  const size_t sizes[] = {
      1, 4095, HugePage - 4, HugePage, HugePage + 4, size_t{1920} * 1080 * 4, 3 * HugePage};
  for (const size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    auto* memory = static_cast<unsigned char*>(AllocateLarge(bytes, 1));
    ASSERT_NE(memory, nullptr);
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; ++i) nonzero += memory[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    memory[0] = 1;
    memory[bytes - 1] = 2;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= HugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % HugePage, 0u);
      // Marked over every huge page it touches, the last one whole too.
      const size_t whole = (bytes + HugePage - 1) / HugePage * HugePage;
      std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
      if (thp) {
        EXPECT_NE(MappingFlags(memory).find(" hg"), std::string::npos);
        EXPECT_NE(MappingFlags(memory + whole - 1).find(" hg"), std::string::npos);
      }
    }
#endif
    std::free(memory);
  }
}

TEST(LargeMemory, VectorKeepsItsContentsAcrossGrowth) {
  std::vector<uint32_t, LargeAllocator<uint32_t>> store(1000, 7u);
  store.resize(size_t{1} << 20);  // 4 MiB: from plain memory to huge pages
  EXPECT_EQ(store[999], 7u);
  EXPECT_EQ(store[1000], 0u);
  EXPECT_EQ(store.back(), 0u);
  store.back() = 9u;
  std::vector<uint32_t, LargeAllocator<uint32_t>> copy = store;
  EXPECT_EQ(copy.back(), 9u);
  EXPECT_EQ(copy[999], 7u);
}

// A size that wraps around is refused, never a small buffer.
TEST(LargeMemory, SizeBeyondTheAddressSpaceIsRefused) {
  EXPECT_EQ(AllocateLarge(static_cast<size_t>(-1) / 4 + 1, 4), nullptr);
  EXPECT_EQ(AllocateLarge(static_cast<size_t>(-1) / 2 + 1, 2), nullptr);
}

TEST(LargeMemoryDeathTest, CountTooLargeForMemoryEndsTheProgram) {
  LargeAllocator<uint32_t> allocator;
  EXPECT_DEATH(allocator.allocate(static_cast<size_t>(-1) / 2), "");
}

#if defined(VELMORA_ASAN)
// The rounding up to whole huge pages is not the caller's to use.
TEST(LargeMemoryDeathTest, SanitizerReportsWritesPastTheEnd) {
  const size_t bytes = (size_t{2} << 20) + 4;
  auto* memory = static_cast<volatile unsigned char*>(AllocateLarge(bytes, 1));
  ASSERT_NE(memory, nullptr);
  EXPECT_DEATH(memory[bytes] = 1, "AddressSanitizer");
  std::free(const_cast<unsigned char*>(memory));
}
#endif

}  // namespace
}  // namespace velmora
