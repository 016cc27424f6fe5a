// The decoder's size bound, on real image data rather than forged headers: a
// 1-bit grey image packs 32 pixels into each byte of row data and deflate
// shrinks plain rows a thousandfold, so a few kilobytes can describe an image
// of hundreds of millions of pixels. Such an image decodes only while it fits
// in 2^25 pixels, and a decode holds one buffer of four bytes per pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/png.h"
#include "tests/raw_png.h"

// Under AddressSanitizer the allocator reports every allocation and release
// to hooks, which lets a test see the heap's peak during one call.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_HEAP_HOOKS 1
#endif
#endif

#ifdef VELMORA_HEAP_HOOKS
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                              void (*)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void*);
}
#endif

namespace velmora {
namespace {

#ifdef VELMORA_HEAP_HOOKS
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void OnMalloc(const volatile void*, size_t size) {
  const int64_t now = liveBytes += static_cast<int64_t>(size);
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

// Runs before the block is released, while its size can still be read.
void OnFree(const volatile void* block) {
  liveBytes -= static_cast<int64_t>(__sanitizer_get_allocated_size(block));
}
#endif

constexpr uint32_t Black = 0xFF000000u;
constexpr uint32_t White = 0xFFFFFFFFu;

// Rows alternate 0xA5 (pixels 1,0,1,0,0,1,0,1) and 0x0F, so every decoded
// pixel has one expected value.
std::vector<uint8_t> OneBitGrey(uint32_t width, uint32_t height) {
  testing::RawPngForm form;
  form.width = width;
  form.height = height;
  form.bitDepth = 1;
  form.colourType = PNG_COLOR_TYPE_GRAY;
  const size_t rowBytes = testing::RawRowBytes(form);
  return testing::WriteRawPng(form, [rowBytes](uint32_t y, uint8_t* row) {
    std::memset(row, y % 2 == 0 ? 0xA5 : 0x0F, rowBytes);
  });
}

uint32_t ExpectedPixel(uint32_t x, uint32_t y) {
  const uint8_t byte = y % 2 == 0 ? 0xA5 : 0x0F;
  return (byte >> (7 - x % 8)) & 1u ? White : Black;
}

TEST(DecodePngSizeBound, AnImageOfExactlyTheCapDecodes) {
  // The widest side a frame can have, and 2^25 pixels in all.
  const std::vector<uint8_t> png = OneBitGrey(16384, 2048);
  ASSERT_FALSE(png.empty());
  ASSERT_LT(png.size(), 8192u);  // a few kilobytes hold it
  Image decoded;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), true, decoded));
  ASSERT_EQ(decoded.width, 16384);
  ASSERT_EQ(decoded.height, 2048);
  ASSERT_EQ(decoded.pixels.size(), size_t{1} << 25);
  for (uint32_t y = 0; y < 2048; ++y) {
    for (uint32_t x = 0; x < 16384; ++x) {
      const uint32_t pixel = decoded.pixels[static_cast<size_t>(y) * 16384 + x];
      if (pixel != ExpectedPixel(x, y)) {
        FAIL() << "pixel " << x << "," << y << " is " << std::hex << pixel;
      }
    }
  }
}

TEST(DecodePngSizeBound, ADecodeHoldsOneBufferOfTheOutputsSize) {
#ifdef VELMORA_HEAP_HOOKS
  const std::vector<uint8_t> png = OneBitGrey(16384, 2048);
  ASSERT_FALSE(png.empty());
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  ASSERT_TRUE(installed);
  Image decoded;
  liveBytes = 0;
  peakBytes = 0;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), true, decoded));
  const int64_t output = int64_t{4} << 25;
  // libpng's own rows and zlib's window come to well under a mebibyte.
  EXPECT_GE(peakBytes.load(), output);
  EXPECT_LE(peakBytes.load(), output + (int64_t{1} << 20));
#else
  GTEST_SKIP() << "heap hooks need AddressSanitizer";
#endif
}

TEST(DecodePngSizeBound, AForgedChunkLengthAllocatesNothingOfItsSize) {
#ifdef VELMORA_HEAP_HOOKS
  // A 7x5 image's header, then a suggested palette (sPLT) chunk that claims
  // 654,311,444 bytes in a 70-byte file (found by the fuzzer).
  const std::vector<uint8_t> png = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x08, 0x00, 0x00, 0x00,
      0x00, 0xac, 0xf1, 0xa9, 0x04, 0x00, 0x00, 0x00, 0x02, 0x74, 0x52, 0x4e, 0x53, 0x00,
      0x9b, 0x5a, 0x07, 0xe8, 0xf7, 0x27, 0x00, 0x00, 0x14, 0x73, 0x50, 0x4c, 0x54, 0x45,
      0xb2, 0x6f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  ASSERT_TRUE(installed);
  Image decoded;
  liveBytes = 0;
  peakBytes = 0;
  EXPECT_FALSE(DecodePng(png.data(), png.size(), true, decoded));
  EXPECT_LE(peakBytes.load(), int64_t{1} << 20);
#else
  GTEST_SKIP() << "heap hooks need AddressSanitizer";
#endif
}

TEST(DecodePngSizeBound, LargerImagesAreRefusedWhateverTheirData) {
  struct Size {
    uint32_t width;
    uint32_t height;
  };
  // One row or one column past the cap, and the largest image the sides
  // allow: 16384 x 16384 in 32 KB, which would decode to 1 GiB.
  for (const Size s : {Size{16384, 2049}, Size{4097, 8192}, Size{16384, 16384}}) {
    const std::vector<uint8_t> png = OneBitGrey(s.width, s.height);
    ASSERT_FALSE(png.empty());
    Image decoded;
    decoded.width = 7;
    decoded.pixels.assign(3, 1u);
    EXPECT_FALSE(DecodePng(png.data(), png.size(), true, decoded)) << s.width << "x" << s.height;
    EXPECT_EQ(decoded.width, 0);
    EXPECT_EQ(decoded.height, 0);
    EXPECT_TRUE(decoded.pixels.empty());
  }
}

}  // namespace
}  // namespace velmora
