// PNG reading and writing with libpng. Decoding takes every pixel value as
// stored (gamma and colour-space chunks are ignored) and never reads past the
// given length; corrupt or truncated data fails cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/large_memory.h"

namespace velmora {

// Decoded pixels, row-major, one 0xAARRGGBB word per pixel. Images without
// an alpha channel (or decoded without keeping it) have alpha 255. A
// screen-sized image lies in huge pages where the system has them: its
// first touch is then a few page faults rather than thousands, which on a
// virtual machine was most of the time the starfield took to decode.
using ImagePixels = std::vector<uint32_t, LargeAllocator<uint32_t>>;
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  ImagePixels pixels;
};

// Decodes 8-bit RGB (colour type 2) and RGBA (6) images, and converts the
// other common forms (grey, palette, 16-bit) to 8-bit RGBA. With keepAlpha
// false every alpha is 255. Returns false, leaving `out` empty, on any error.
bool DecodePng(const uint8_t* data, size_t size, bool keepAlpha, Image& out);

// Colour-space chunks written ahead of the image data. They only describe
// the pixels; decoding ignores them.
struct PngTags {
  uint32_t gamma = 0;  // gAMA as gamma x 100000 (45455 for 1/2.2); 0 writes none
  bool srgb = false;   // also an sRGB chunk, perceptual intent
};

// Writes 8-bit PNG. `pixels` holds width*height 0xAARRGGBB words; withAlpha
// picks colour type 6 (RGBA) over 2 (RGB). Output is the same bytes for the
// same input on every run. Returns false on any error.
bool EncodePng(const Image& image, bool withAlpha, std::vector<uint8_t>& out,
               const PngTags& tags = {});
bool WritePngFile(const std::string& path, const Image& image, bool withAlpha,
                  const PngTags& tags = {});

}  // namespace velmora
