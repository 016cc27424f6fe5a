// Memory for large buffers: the software renderer's frame, the texel stores
// of large sprites such as the starfield, decoded images. On Linux a buffer
// of 2 MiB or more is aligned to 2 MiB, rounded up to whole 2 MiB and marked for
// transparent huge pages, so that touching it the first time costs one page
// fault per 2 MiB instead of one per 4 KiB: on a virtual machine that is some
// 25 ms less for each 1920x1080 buffer, which the saver pays before its first
// picture. Where huge pages are off or the advice is refused, the memory is
// in ordinary pages; where the aligned allocation fails, and for smaller
// buffers and elsewhere, it is plain calloc. Either way it comes from the
// malloc family: std::free releases it, and the address sanitizer checks its
// bounds (the rounding is poisoned for it).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif
#if defined(VELMORA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace velmora {

constexpr size_t HugePageBytes = size_t{2} << 20;

// Zeroed memory for `count` items of `size` bytes, as calloc, or nullptr
// (also when the product does not fit in size_t); released with std::free.
inline void* AllocateLarge(size_t count, size_t size) {
  if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
  const size_t bytes = count * size;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A partial huge page at the end would be faulted in 4 KiB at a time.
  const size_t whole = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  void* memory = nullptr;
  if (bytes >= HugePageBytes && whole >= bytes &&
      posix_memalign(&memory, HugePageBytes, whole) == 0) {
    madvise(memory, whole, MADV_HUGEPAGE);  // advice only: refused, 4 KiB pages
    std::memset(memory, 0, bytes);
#if defined(VELMORA_ASAN)
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + bytes, whole - bytes);
#endif
    return memory;
  }
#endif
  return std::calloc(bytes, 1);
}

// An allocator for containers of large buffers. Without exceptions, a
// failed allocation ends the program, as std::allocator's does.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t count) {
    void* memory = AllocateLarge(count, sizeof(T));
    if (memory == nullptr) std::abort();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t) { std::free(memory); }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

}  // namespace velmora
