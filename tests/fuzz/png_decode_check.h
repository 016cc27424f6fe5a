// DecodePng's properties on any bytes, shared by the fuzz target and by the
// test that replays the committed corpus. Each input is decoded as it is and
// again with the CRC of every whole chunk mended, so that mutations reach
// past libpng's checksum test into the chunk and image data.
//
// Properties: a failed decode leaves an empty image; a decoded image has
// sides of 1 to 16384, at most 2^25 pixels, one word per pixel, and no more
// pixels than its data could hold (one bit each, deflate expanding at most
// 1032 times); decoding without alpha gives the same colours, all opaque.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/png.h"

namespace velmora::fuzz {

namespace png_detail {

inline uint32_t ReadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Rewrites the CRC of every chunk that lies wholly inside the data.
inline void MendChunkCrcs(std::vector<uint8_t>& png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = ReadBig32(png.data() + at);
    if (length > png.size() - at - 12) break;
    const uLong crc = crc32(0L, png.data() + at + 4, static_cast<uInt>(length) + 4);
    uint8_t* out = png.data() + at + 8 + length;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + static_cast<size_t>(length);
  }
}

// Returns the property that the decode breaks, or nullptr.
inline const char* CheckDecode(const uint8_t* data, size_t size) {
  Image image;
  if (!DecodePng(data, size, true, image)) {
    if (image.width != 0 || image.height != 0 || !image.pixels.empty()) {
      return "a failed decode leaves the image empty";
    }
    return nullptr;
  }
  if (image.width < 1 || image.width > 16384 || image.height < 1 || image.height > 16384) {
    return "sides from 1 to 16384";
  }
  const uint64_t pixels = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
  if (pixels > (uint64_t{1} << 25)) return "at most 2^25 pixels";
  if (image.pixels.size() != pixels) return "one word per pixel";
  if (pixels > 8 * (static_cast<uint64_t>(size) * 1032 + 1024)) {
    return "no more pixels than the data could hold";
  }

  // The second decode costs as much as the first; images near the cap are
  // checked once.
  if (pixels > (uint64_t{1} << 20)) return nullptr;
  Image opaque;
  if (!DecodePng(data, size, false, opaque)) return "decoding without alpha succeeds too";
  if (opaque.width != image.width || opaque.height != image.height ||
      opaque.pixels.size() != image.pixels.size()) {
    return "decoding without alpha gives the same size";
  }
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (opaque.pixels[i] != (image.pixels[i] | 0xFF000000u)) {
      return "decoding without alpha gives the same colours, opaque";
    }
  }
  return nullptr;
}

}  // namespace png_detail

// The input as it is, then with its chunk CRCs mended.
inline const char* CheckPngDecode(const uint8_t* data, size_t size) {
  if (const char* broken = png_detail::CheckDecode(data, size)) return broken;
  std::vector<uint8_t> mended(data, data + size);
  png_detail::MendChunkCrcs(mended);
  if (size > 0 && std::memcmp(mended.data(), data, size) != 0) {
    return png_detail::CheckDecode(mended.data(), mended.size());
  }
  return nullptr;
}

}  // namespace velmora::fuzz
