// PNG files of any colour type and bit depth, written row by row from packed
// sample bytes, so that large images of little data (1-bit grey of thousands
// of pixels a side) and every form libpng accepts can be made on the spot.
// Header-only: used by the tests and by the fuzzers' seed maker.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace velmora::testing {

struct RawPngForm {
  uint32_t width = 1;
  uint32_t height = 1;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_GRAY;
  bool interlaced = false;
  std::vector<png_color> palette;     // colour type 3 only
  std::vector<uint8_t> paletteAlpha;  // tRNS for colour type 3
  bool transparentColour = false;     // tRNS for grey and RGB: the colour below
  png_color_16 transparent{};
};

// Packed bytes per row of the form, without the filter byte.
inline size_t RawRowBytes(const RawPngForm& form) {
  const int channels = form.colourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                       : form.colourType == PNG_COLOR_TYPE_RGB        ? 3
                       : form.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
  return (static_cast<size_t>(form.width) * channels * form.bitDepth + 7) / 8;
}

namespace detail {

inline void AppendRawBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void NoRawFlush(png_structp) {}

// Kept apart so that the setjmp frame holds plain values only.
template <typename FillRow>
bool WriteRawRows(png_structp png, png_infop info, const RawPngForm* form, uint8_t* row,
                  FillRow* fill) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, form->width, form->height, form->bitDepth, form->colourType,
               form->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!form->palette.empty()) {
    png_set_PLTE(png, info, form->palette.data(), static_cast<int>(form->palette.size()));
  }
  if (!form->paletteAlpha.empty()) {
    png_set_tRNS(png, info, form->paletteAlpha.data(), static_cast<int>(form->paletteAlpha.size()),
                 nullptr);
  } else if (form->transparentColour) {
    png_color_16 colour = form->transparent;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < form->height; ++y) {
      (*fill)(y, row);
      png_write_row(png, row);
    }
  }
  png_write_end(png, info);
  return true;
}

}  // namespace detail

// Writes the form with fill(y, row) giving each row's packed samples
// (RawRowBytes of them). Returns an empty vector when libpng refuses.
template <typename FillRow>
std::vector<uint8_t> WriteRawPng(const RawPngForm& form, FillRow fill) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> row(RawRowBytes(form));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  if (ok) {
    png_set_write_fn(png, &out, detail::AppendRawBytes, detail::NoRawFlush);
    ok = detail::WriteRawRows(png, info, &form, row.data(), &fill);
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

}  // namespace velmora::testing
