// PNG writing with libpng's classic interface, into memory. libpng reports
// errors by longjmp back to EncodeRows; nothing between the setjmp and the
// jump owns resources that need unwinding (the buffers live in the caller).
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "imaging/png.h"

namespace velmora {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// Errors end the encode through the jump; warnings (none expected for the
// chunks written here) are dropped rather than printed.
void OnError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void OnWarning(png_structp, png_const_charp) {}

// Unpacks 0xAARRGGBB words into the byte rows libpng writes.
void FillRows(const Image& image, bool withAlpha, std::vector<uint8_t>& bytes,
              std::vector<png_bytep>& rows) {
  const size_t channels = withAlpha ? 4 : 3;
  const size_t stride = static_cast<size_t>(image.width) * channels;
  bytes.resize(stride * static_cast<size_t>(image.height));
  rows.resize(static_cast<size_t>(image.height));
  for (size_t y = 0; y < rows.size(); ++y) {
    uint8_t* row = bytes.data() + y * stride;
    rows[y] = row;
    for (size_t x = 0; x < static_cast<size_t>(image.width); ++x) {
      const uint32_t argb = image.pixels[y * static_cast<size_t>(image.width) + x];
      uint8_t* p = row + x * channels;
      p[0] = static_cast<uint8_t>(argb >> 16);
      p[1] = static_cast<uint8_t>(argb >> 8);
      p[2] = static_cast<uint8_t>(argb);
      if (withAlpha) p[3] = static_cast<uint8_t>(argb >> 24);
    }
  }
}

// The libpng part proper; returns false when libpng raised an error.
bool EncodeRows(png_structp png, png_infop info, const Image& image, bool withAlpha,
                const PngTags& tags, png_bytep* rows, std::vector<uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  // Fixed settings keep the output identical from run to run.
  png_set_compression_level(png, 9);
  png_set_compression_mem_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (tags.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (tags.gamma != 0) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(tags.gamma));
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

bool EncodePng(const Image& image, bool withAlpha, std::vector<uint8_t>& out, const PngTags& tags) {
  out.clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    return false;
  }
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rows;
  FillRows(image, withAlpha, bytes, rows);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool ok = EncodeRows(png, info, image, withAlpha, tags, rows.data(), out);
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return ok;
}

bool WritePngFile(const std::string& path, const Image& image, bool withAlpha,
                  const PngTags& tags) {
  std::vector<uint8_t> encoded;
  if (!EncodePng(image, withAlpha, encoded, tags)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace velmora
