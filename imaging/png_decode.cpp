// PNG decoding from memory with libpng.
//
// libpng reports errors by longjmp. The two functions that call setjmp
// (ReadHeader and ReadRows) keep only plain values in their frames, so the
// jump never skips a destructor; the pixel buffer is allocated by the caller
// between the two stages, outside any setjmp frame.
//
// The rows are read straight into the output pixels and turned into words in
// place, so a decode holds one buffer of four bytes per pixel and no more.
//
// No gamma or colour-space transform is ever requested, so every value comes
// out exactly as stored, whatever gAMA, sRGB or iCCP chunks say.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "imaging/png.h"

namespace velmora {

namespace {

// Larger images are refused before any pixel memory is taken. No side may
// exceed the largest frame's, and no image may hold more pixels than an 8K
// desktop (7680 x 4320) fits in: 2^25 pixels, 128 MiB decoded. Velmora's own
// images are far smaller; the cap keeps the one allocation of a decode within
// what even a 32-bit process can be sure to get, since a failed allocation
// would end the program.
constexpr png_uint_32 MaxSide = 16384;
constexpr uint64_t MaxPixels = uint64_t{1} << 25;

// Deflate cannot expand input by more than about 1032 times (a 258-byte match
// in two bits). Image data that would need more than that much expansion of
// the whole file cannot be there, so such headers are refused before the
// pixel buffer is allocated.
constexpr uint64_t MaxInflateRatio = 1032;

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->position) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->position, length);
  reader->position += length;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng allocates (and zeroes) what a chunk's length claims before it reads
// the chunk, and a claim too large is only a warning to it. No chunk can be
// longer than the whole input, and its own rows and zlib's state stay well
// under a mebibyte at the largest side, so nothing larger is handed out: a
// forged length would otherwise cost up to 2 GiB.
struct AllocationLimit {
  size_t largest;
};

png_voidp LimitedMalloc(png_structp png, png_alloc_size_t size) {
  const auto* limit = static_cast<const AllocationLimit*>(png_get_mem_ptr(png));
  if (limit != nullptr && size > limit->largest) return nullptr;
  return std::malloc(size);
}

void FreeAllocation(png_structp, png_voidp block) { std::free(block); }
void OnWarning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width;
  png_uint_32 height;
  int passes;
};

// Reads the chunks before the image data, asks for 8-bit RGBA output and
// checks that the result is a sane size. Returns false on any error.
bool ReadHeader(png_structp png, png_infop info, size_t dataSize, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, MaxSide, MaxSide);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return false;
  if (static_cast<uint64_t>(width) * height > MaxPixels) return false;

  const uint64_t storedRowBytes = png_get_rowbytes(png, info);
  const uint64_t storedBytes = (storedRowBytes + 1) * height;
  if (storedBytes > static_cast<uint64_t>(dataSize) * MaxInflateRatio + 1024) return false;

  if (bitDepth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no-op when alpha is already there
  header->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;
  header->width = width;
  header->height = height;
  return true;
}

// Reads every row (all passes of an interlaced image) into `rows`, 4 bytes
// R, G, B, A per pixel, then the chunks up to IEND, so that data cut short
// anywhere fails. Returns false on any error.
bool ReadRows(png_structp png, const Header* header, png_bytep rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  const size_t rowBytes = static_cast<size_t>(header->width) * 4;
  for (int pass = 0; pass < header->passes; ++pass) {
    for (png_uint_32 y = 0; y < header->height; ++y) {
      png_read_row(png, rows + rowBytes * y, nullptr);
    }
  }
  png_read_end(png, nullptr);  // checks the rest of the stream, up to IEND
  return true;
}

// Owns the libpng structures for the life of one decode.
struct PngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadGuard() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, bool keepAlpha, Image& out) {
  out = Image{};
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;

  PngReadGuard guard;
  AllocationLimit limit{size + (size_t{1} << 20)};
  guard.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, &limit,
                                       LimitedMalloc, FreeAllocation);
  if (guard.png == nullptr) return false;
  guard.info = png_create_info_struct(guard.png);
  if (guard.info == nullptr) return false;

  MemoryReader reader{data, size, 0};
  png_set_read_fn(guard.png, &reader, ReadFromMemory);

  Header header{};
  if (!ReadHeader(guard.png, guard.info, size, &header)) return false;

  Image image;
  image.width = static_cast<int32_t>(header.width);
  image.height = static_cast<int32_t>(header.height);
  image.pixels.resize(static_cast<size_t>(header.width) * header.height);
  // libpng writes R, G, B, A bytes into the words; each word is then read as
  // bytes and rewritten as 0xAARRGGBB in the same place.
  auto* const bytes = reinterpret_cast<uint8_t*>(image.pixels.data());
  if (!ReadRows(guard.png, &header, bytes)) return false;

  const uint32_t alphaOr = keepAlpha ? 0u : 0xFF000000u;
  const uint8_t* p = bytes;
  for (uint32_t& pixel : image.pixels) {
    pixel = (static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
             static_cast<uint32_t>(p[1]) << 8 | p[2]) |
            alphaOr;
    p += 4;
  }
  out = std::move(image);
  return true;
}

}  // namespace velmora
