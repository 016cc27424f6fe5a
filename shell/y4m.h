// Frames as a YUV4MPEG2 stream, the plain video format ffmpeg and most
// encoders read from a pipe: a stream header, then per frame the line
// "FRAME" and three full planes, Y, Cb and Cr.
//
// Colour: BT.601, limited range (Y 16..235, Cb and Cr 16..240), the matrix
// and range ffmpeg assumes for such a stream, and 4:4:4, so the colours of
// small things (shots, sparks) are not smeared; an encoder subsamples later
// if it wants to. The stream says all of this in its header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// "YUV4MPEG2 W.. H.. F40:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n": one frame
// per tick of the battle (base/tick.h), 40 a second.
std::string Y4mStreamHeader(int32_t width, int32_t height);

// One frame of 0x??RRGGBB pixels (the top byte is ignored) as "FRAME\n" and
// its three planes, appended to `out` (cleared first).
void AppendY4mFrame(const uint32_t* pixels, int32_t width, int32_t height,
                    std::vector<uint8_t>& out);

// The BT.601 limited-range conversion of one colour, in 8-bit fixed point.
struct Yuv {
  uint8_t y, cb, cr;
};
Yuv RgbToYuv(uint32_t rgb);

}  // namespace velmora
