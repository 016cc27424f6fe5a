// Small PNG files for tests, written with libpng directly so that every
// form the decoder meets (gamma chunks, interlacing, grey, palette, 16-bit)
// can be made on the spot. Header-only: the tests are one glob of *_test.cpp.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/png.h"
#include "tests/test_images.h"  // MakeImage

namespace velmora::testing {

struct PngForm {
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bitDepth = 8;                           // 8 or 16 (palette: 8)
  bool interlaced = false;
  bool gamma = false;  // a gAMA chunk of 1.0, far from the usual 1/2.2
  bool srgb = false;   // an sRGB chunk with its matching gAMA and cHRM
};

namespace detail {

inline void AppendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void NoFlush(png_structp) {}

inline uint8_t Red(uint32_t p) { return static_cast<uint8_t>(p >> 16); }
inline uint8_t Green(uint32_t p) { return static_cast<uint8_t>(p >> 8); }
inline uint8_t Blue(uint32_t p) { return static_cast<uint8_t>(p); }
inline uint8_t Alpha(uint32_t p) { return static_cast<uint8_t>(p >> 24); }

// Writes prepared rows; kept apart so the setjmp frame holds plain values only.
inline bool WriteRows(png_structp png, png_infop info, const PngForm* form, int width, int height,
                      png_colorp palette, int paletteSize, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               form->bitDepth, form->colourType,
               form->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (form->colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, paletteSize);
  if (form->gamma) png_set_gAMA(png, info, 1.0);
  if (form->srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace detail

// Encodes `image` (0xAARRGGBB words) in the given form. Grey forms take the
// green channel; palette form builds a palette of the distinct colours
// (alpha is dropped) and needs at most 256 of them; 16-bit forms repeat each
// byte (v * 257). Returns an empty vector on failure.
inline std::vector<uint8_t> EncodeFixture(const Image& image, const PngForm& form = {}) {
  std::vector<uint8_t> out;
  const int channels = form.colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                       : form.colourType == PNG_COLOR_TYPE_RGB        ? 3
                       : form.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
  const int bytesPerSample = form.bitDepth == 16 ? 2 : 1;
  const size_t rowBytes = static_cast<size_t>(image.width) * channels * bytesPerSample;
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(image.height));
  std::vector<png_color> palette;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      uint8_t samples[4] = {};
      int count = 0;
      switch (form.colourType) {
        case PNG_COLOR_TYPE_GRAY:
          samples[count++] = detail::Green(p);
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          samples[count++] = detail::Green(p);
          samples[count++] = detail::Alpha(p);
          break;
        case PNG_COLOR_TYPE_RGB:
          samples[count++] = detail::Red(p);
          samples[count++] = detail::Green(p);
          samples[count++] = detail::Blue(p);
          break;
        case PNG_COLOR_TYPE_PALETTE: {
          size_t index = 0;
          while (index < palette.size() && !(palette[index].red == detail::Red(p) &&
                                             palette[index].green == detail::Green(p) &&
                                             palette[index].blue == detail::Blue(p))) {
            ++index;
          }
          if (index == palette.size()) {
            if (palette.size() == 256) return {};
            palette.push_back(png_color{detail::Red(p), detail::Green(p), detail::Blue(p)});
          }
          samples[count++] = static_cast<uint8_t>(index);
          break;
        }
        default:
          samples[count++] = detail::Red(p);
          samples[count++] = detail::Green(p);
          samples[count++] = detail::Blue(p);
          samples[count++] = detail::Alpha(p);
          break;
      }
      uint8_t* dst = pixels.data() + static_cast<size_t>(y) * rowBytes +
                     static_cast<size_t>(x) * channels * bytesPerSample;
      for (int c = 0; c < count; ++c) {
        for (int b = 0; b < bytesPerSample; ++b) *dst++ = samples[c];
      }
    }
  }
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) rows[y] = pixels.data() + rowBytes * y;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  if (ok) {
    png_set_write_fn(png, &out, detail::AppendBytes, detail::NoFlush);
    ok = detail::WriteRows(png, info, &form, image.width, image.height, palette.data(),
                           static_cast<int>(palette.size()), rows.data());
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

// The byte offset just past the chunk of the given type, or 0 if absent.
inline size_t ChunkEnd(const std::vector<uint8_t>& png, const char type[4]) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const size_t length = (static_cast<size_t>(png[at]) << 24) | (png[at + 1] << 16) |
                          (png[at + 2] << 8) | png[at + 3];
    const size_t end = at + 12 + length;
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return end;
    at = end;
  }
  return 0;
}

// Puts new width and height into IHDR and mends its CRC.
inline void ForgeSize(std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
  uint8_t* ihdr = png.data() + 8;  // length, "IHDR", 13 bytes of data, CRC
  for (int i = 0; i < 4; ++i) {
    ihdr[8 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    ihdr[12 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 4; i < 4 + 4 + 13; ++i) {
    crc ^= ihdr[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) ihdr[21 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

}  // namespace velmora::testing
