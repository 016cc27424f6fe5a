// Writing the frame's 0x00RRGGBB words in the pixel format of an X image:
// the visual's channel masks, the bits per pixel of its depth and the
// server's byte order. Pure functions over plain records, tested without a
// display.
//
// Any TrueColor layout of 8, 16, 24 or 32 bits per pixel whose three masks
// are contiguous, do not overlap and fit the pixel is drawn; each eight-bit
// channel is cut or widened to its mask. Bits of the depth that belong to no
// channel (the alpha of a 32-bit visual) are set, so the picture is opaque
// under a compositor. Anything else is refused, never drawn as garbage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora {

struct PixelFormat {
  bool trueColor = false;  // the visual's class is TrueColor
  int32_t depth = 0;
  int32_t bitsPerPixel = 0;
  bool mostSignificantFirst = false;  // the image's byte order
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
};

enum class PixelLayout : int32_t {
  Unsupported,
  Words,    // 32-bit words exactly as the frame holds them: copied as they are
  Convert,  // written pixel by pixel through the channel tables
};

namespace pixel_format_detail {

inline int32_t LowestBit(uint32_t mask) {
  int32_t shift = 0;
  while (shift < 32 && ((mask >> shift) & 1u) == 0) ++shift;
  return shift;
}

inline int32_t BitCount(uint32_t mask) {
  int32_t bits = 0;
  for (; mask != 0; mask &= mask - 1) ++bits;
  return bits;
}

inline bool Contiguous(uint32_t mask) {
  if (mask == 0) return false;
  const uint32_t shifted = mask >> LowestBit(mask);
  return (shifted & (shifted + 1)) == 0;
}

inline bool LittleEndianHost() {
  const uint32_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

inline uint32_t DepthBits(int32_t depth) {
  return depth >= 32 ? 0xFFFFFFFFu : ((1u << depth) - 1u);
}

}  // namespace pixel_format_detail

// The bits of the depth that no channel uses; they are written as ones.
inline uint32_t OpaqueBits(const PixelFormat& format) {
  using namespace pixel_format_detail;
  if (format.depth <= 24) return 0;
  return DepthBits(format.depth) & ~(format.redMask | format.greenMask | format.blueMask);
}

inline PixelLayout LayoutOf(const PixelFormat& format) {
  using namespace pixel_format_detail;
  if (!format.trueColor) return PixelLayout::Unsupported;
  if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 24 &&
      format.bitsPerPixel != 32) {
    return PixelLayout::Unsupported;
  }
  if (format.depth <= 0 || format.depth > format.bitsPerPixel) return PixelLayout::Unsupported;
  const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
  const uint32_t room = DepthBits(format.depth);
  for (const uint32_t mask : masks) {
    if (!Contiguous(mask) || (mask & ~room) != 0 || BitCount(mask) > 16) {
      return PixelLayout::Unsupported;
    }
  }
  if ((masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 || (masks[1] & masks[2]) != 0) {
    return PixelLayout::Unsupported;
  }
  const bool hostOrder = format.mostSignificantFirst != LittleEndianHost();
  if (format.bitsPerPixel == 32 && hostOrder && format.redMask == 0x00FF0000u &&
      format.greenMask == 0x0000FF00u && format.blueMask == 0x000000FFu &&
      OpaqueBits(format) == 0) {
    return PixelLayout::Words;
  }
  return PixelLayout::Convert;
}

// What a channel value of 0..255 becomes in each mask, ready to be or-ed.
struct PixelTables {
  std::array<uint32_t, 256> red{};
  std::array<uint32_t, 256> green{};
  std::array<uint32_t, 256> blue{};
  uint32_t opaque = 0;
  int32_t bytesPerPixel = 0;
  bool mostSignificantFirst = false;
  bool hostOrder = false;  // the image's byte order is the processor's
};

namespace pixel_format_detail {

// An eight-bit value widened or cut to `bits`, replicating its top bits
// when widened so that 255 stays full scale.
inline uint32_t FitChannel(uint32_t value, int32_t bits) {
  if (bits <= 8) return value >> (8 - bits);
  uint32_t wide = 0;
  int32_t filled = 0;
  while (filled < bits) {
    wide = (wide << 8) | value;
    filled += 8;
  }
  return wide >> (filled - bits);
}

inline void FillTable(std::array<uint32_t, 256>& table, uint32_t mask) {
  const int32_t shift = LowestBit(mask);
  const int32_t bits = BitCount(mask);
  for (uint32_t v = 0; v < 256; ++v) table[v] = FitChannel(v, bits) << shift;
}

}  // namespace pixel_format_detail

// Tables for a format that LayoutOf does not refuse.
inline PixelTables MakePixelTables(const PixelFormat& format) {
  using namespace pixel_format_detail;
  PixelTables tables;
  FillTable(tables.red, format.redMask);
  FillTable(tables.green, format.greenMask);
  FillTable(tables.blue, format.blueMask);
  tables.opaque = OpaqueBits(format);
  tables.bytesPerPixel = format.bitsPerPixel / 8;
  tables.mostSignificantFirst = format.mostSignificantFirst;
  tables.hostOrder = format.mostSignificantFirst != LittleEndianHost();
  return tables;
}

// Writes `count` frame pixels as one row of the image.
inline void ConvertRow(const uint32_t* frame, int32_t count, uint8_t* row,
                       const PixelTables& tables) {
  const int32_t bytes = tables.bytesPerPixel;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t in = frame[i];
    const uint32_t pixel = tables.red[(in >> 16) & 0xFFu] | tables.green[(in >> 8) & 0xFFu] |
                           tables.blue[in & 0xFFu] | tables.opaque;
    if (bytes == 4 && tables.hostOrder) {
      std::memcpy(row + static_cast<ptrdiff_t>(i) * 4, &pixel, 4);
      continue;
    }
    uint8_t* out = row + static_cast<ptrdiff_t>(i) * bytes;
    for (int32_t b = 0; b < bytes; ++b) {
      const int32_t shift = tables.mostSignificantFirst ? 8 * (bytes - 1 - b) : 8 * b;
      out[b] = static_cast<uint8_t>(pixel >> shift);
    }
  }
}

}  // namespace velmora
