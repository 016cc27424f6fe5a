/*
 * Turns 0x00RRGGBB pixels into a YUV4MPEG2 stream with full-resolution 4:4:4 planes.
 * Y4mStreamHeader describes the stream once. AppendY4mFrame converts each pixel with RgbToYuv and
 * lays out the FRAME marker, the whole Y plane, then Cb, then Cr.
 */
#include "shell/y4m.h"

#include <cstdio>
#include <string_view>

#include "base/tick.h"

namespace velmora {

std::string Y4mStreamHeader(int32_t width, int32_t height) {
  char header[96];
  // The frame rate is TicksPerSecond over 1, so each frame stands for one tick.
  std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n",
                width, height, TicksPerSecond);
  return header;
}

Yuv RgbToYuv(uint32_t rgb) {
  const int32_t r = static_cast<int32_t>((rgb >> 16) & 0xFFu);
  const int32_t g = static_cast<int32_t>((rgb >> 8) & 0xFFu);
  const int32_t b = static_cast<int32_t>(rgb & 0xFFu);
  // The usual 8-bit coefficients of BT.601 scaled by 256, rounded; each
  // result stays inside 16..235 (luma) and 16..240 (chroma) by construction.
  const int32_t y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  const int32_t cb = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  const int32_t cr = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
  return Yuv{static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr)};
}

void AppendY4mFrame(const uint32_t* pixels, int32_t width, int32_t height,
                    std::vector<uint8_t>& out) {
  static constexpr char Marker[] = "FRAME\n";
  const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Resizing rather than appending leaves out holding exactly one frame: 6 marker bytes plus 3 * W
  // * H plane bytes.
  out.resize(sizeof Marker - 1 + 3 * plane);
  uint8_t* y = out.data();
  for (const char c : std::string_view(Marker, sizeof Marker - 1)) *y++ = static_cast<uint8_t>(c);
  uint8_t* cb = y + plane;
  uint8_t* cr = cb + plane;
  for (size_t i = 0; i < plane; ++i) {
    const Yuv yuv = RgbToYuv(pixels[i]);
    y[i] = yuv.y;
    cb[i] = yuv.cb;
    cr[i] = yuv.cr;
  }
}

}  // namespace velmora
