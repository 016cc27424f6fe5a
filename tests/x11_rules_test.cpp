// The pure rules of the X11 platform: pixel formats, monitor layouts and
// the idle time of the MIT-SCREEN-SAVER extension.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "platform/x11/idle_time.h"
#include "platform/x11/monitor_layout.h"
#include "platform/x11/pixel_format.h"

namespace velmora {
namespace {

constexpr bool LittleEndian = std::endian::native == std::endian::little;

PixelFormat TrueColor(int32_t depth, int32_t bits, bool msb, uint32_t r, uint32_t g, uint32_t b) {
  return PixelFormat{true, depth, bits, msb, r, g, b};
}

std::vector<uint8_t> Convert(const PixelFormat& format, std::vector<uint32_t> frame) {
  std::vector<uint8_t> row(frame.size() * static_cast<size_t>(format.bitsPerPixel / 8), 0xAA);
  ConvertRow(frame.data(), static_cast<int32_t>(frame.size()), row.data(), MakePixelTables(format));
  return row;
}

TEST(PixelFormat, TheUsualVisualTakesTheFrameWordsAsTheyAre) {
  EXPECT_EQ(LayoutOf(TrueColor(24, 32, !LittleEndian, 0xFF0000, 0xFF00, 0xFF)), PixelLayout::Words);
  // The other byte order, or another channel order, must be converted.
  EXPECT_EQ(LayoutOf(TrueColor(24, 32, LittleEndian, 0xFF0000, 0xFF00, 0xFF)),
            PixelLayout::Convert);
  EXPECT_EQ(LayoutOf(TrueColor(24, 32, !LittleEndian, 0xFF, 0xFF00, 0xFF0000)),
            PixelLayout::Convert);
}

struct ConvertCase {
  const char* name;
  PixelFormat format;
  uint32_t frame;
  std::vector<uint8_t> bytes;
};

TEST(PixelFormat, ConvertedPixelsCarryEachChannelInItsMask) {
  const ConvertCase cases[] = {
      // 32 bits, most significant byte first: 00 RR GG BB.
      {"msb32",
       TrueColor(24, 32, true, 0xFF0000, 0xFF00, 0xFF),
       0x123456,
       {0x00, 0x12, 0x34, 0x56}},
      // Blue in the high byte, least significant first.
      {"bgr32", TrueColor(24, 32, false, 0xFF, 0xFF00, 0xFF0000), 0x123456, {0x12, 0x34, 0x56, 0}},
      // A 32-bit visual with alpha: the alpha byte is set, so it is opaque.
      {"argb32",
       TrueColor(32, 32, false, 0xFF0000, 0xFF00, 0xFF),
       0x123456,
       {0x56, 0x34, 0x12, 0xFF}},
      // 5-6-5: F8 FC F8 -> all ones; 0x10 0x20 0x30 -> 00010 001000 00110.
      {"rgb565 white", TrueColor(16, 16, false, 0xF800, 0x07E0, 0x001F), 0xFFFFFF, {0xFF, 0xFF}},
      {"rgb565", TrueColor(16, 16, false, 0xF800, 0x07E0, 0x001F), 0x102030, {0x06, 0x11}},
      {"rgb565 msb", TrueColor(16, 16, true, 0xF800, 0x07E0, 0x001F), 0x102030, {0x11, 0x06}},
      // Ten bits a channel: 255 widens to 1023, 0x80 to 0x202.
      {"rgb30",
       TrueColor(30, 32, false, 0x3FF00000, 0xFFC00, 0x3FF),
       0xFF8000,
       {0x00, 0x08, 0xF8, 0x3F}},
      // Packed 24-bit pixels.
      {"rgb24", TrueColor(24, 24, false, 0xFF0000, 0xFF00, 0xFF), 0x123456, {0x56, 0x34, 0x12}},
      // 3-3-2 in one byte.
      {"rgb332", TrueColor(8, 8, false, 0xE0, 0x1C, 0x03), 0xFFFFFF, {0xFF}},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LayoutOf(c.format), PixelLayout::Convert);
    EXPECT_EQ(Convert(c.format, {c.frame}), c.bytes);
  }
}

TEST(PixelFormat, RowsOfSeveralPixelsFollowEachOther) {
  const PixelFormat format = TrueColor(16, 16, false, 0xF800, 0x07E0, 0x001F);
  EXPECT_EQ(Convert(format, {0xFFFFFF, 0x000000, 0xFF0000}),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF8}));
}

TEST(PixelFormat, LayoutsThatCannotBeDrawnAreRefused) {
  PixelFormat pseudo = TrueColor(8, 8, false, 0, 0, 0);
  pseudo.trueColor = false;
  const PixelFormat refused[] = {
      pseudo,
      TrueColor(24, 32, false, 0xFF0000, 0xFF00, 0),       // no blue
      TrueColor(24, 32, false, 0xFF0000, 0xFF0F00, 0xFF),  // overlapping
      TrueColor(24, 32, false, 0xF0F000, 0xFF00, 0xFF),    // not contiguous
      TrueColor(16, 16, false, 0xFF0000, 0xFF00, 0xFF),    // beyond the depth
      TrueColor(24, 12, false, 0xF00, 0xF0, 0xF),          // 12 bits a pixel
      TrueColor(1, 1, false, 1, 1, 1),
      TrueColor(48, 32, false, 0xFF0000, 0xFF00, 0xFF),  // depth beyond the pixel
  };
  for (const PixelFormat& format : refused) EXPECT_EQ(LayoutOf(format), PixelLayout::Unsupported);
}

MonitorArea Monitor(int32_t x, int32_t y, int32_t w, int32_t h, bool primary = false) {
  return MonitorArea{x, y, w, h, primary};
}

std::vector<std::vector<int32_t>> Rects(const MonitorLayout& layout) {
  std::vector<std::vector<int32_t>> rects;
  for (const DesktopRect& d : layout.desktops) rects.push_back({d.x, d.y, d.width, d.height});
  return rects;
}

TEST(MonitorLayout, ThePrimaryComesFirstAtZeroZero) {
  // A primary at 800,0 with a smaller monitor to its left.
  const MonitorLayout layout =
      LayoutMonitors({Monitor(0, 0, 800, 600), Monitor(800, 0, 1024, 768, true)}, 1824, 768);
  EXPECT_EQ(Rects(layout),
            (std::vector<std::vector<int32_t>>{{0, 0, 1024, 768}, {-800, 0, 800, 600}}));
  EXPECT_EQ(layout.originX, 800);
  EXPECT_EQ(layout.originY, 0);
}

TEST(MonitorLayout, WithoutAPrimaryTheFirstListedIsIt) {
  const MonitorLayout layout = LayoutMonitors(
      {Monitor(1920, 0, 1280, 1024), Monitor(0, 100, 1920, 1080), Monitor(3200, 0, 800, 600)}, 4000,
      1180);
  EXPECT_EQ(Rects(layout), (std::vector<std::vector<int32_t>>{
                               {0, 0, 1280, 1024}, {-1920, 100, 1920, 1080}, {1280, 0, 800, 600}}));
}

TEST(MonitorLayout, EmptyAndRepeatedMonitorsAreLeftOut) {
  // A cloned output listed twice, once as the primary, and an empty one.
  const MonitorLayout layout =
      LayoutMonitors({Monitor(0, 0, 1024, 768), Monitor(0, 0, 0, 768),
                      Monitor(0, 0, 1024, 768, true), Monitor(1024, 0, 640, 480)},
                     1664, 768);
  EXPECT_EQ(Rects(layout),
            (std::vector<std::vector<int32_t>>{{0, 0, 1024, 768}, {1024, 0, 640, 480}}));
}

TEST(MonitorLayout, NoMonitorMeansTheWholeScreenOrNothing) {
  EXPECT_EQ(Rects(LayoutMonitors({}, 1280, 720)),
            (std::vector<std::vector<int32_t>>{{0, 0, 1280, 720}}));
  EXPECT_EQ(Rects(LayoutMonitors({Monitor(5, 5, -1, 10)}, 640, 480)),
            (std::vector<std::vector<int32_t>>{{0, 0, 640, 480}}));
  EXPECT_TRUE(LayoutMonitors({}, 0, 720).desktops.empty());
}

TEST(IdleTime, OnlyAnIdleTimeShorterThanTheGapSinceTheLastReadingIsInput) {
  // Read every 25 ms without input, the idle time grows with the gap.
  EXPECT_FALSE(IdleShowsNewInput(5000, 25));
  EXPECT_FALSE(IdleShowsNewInput(30, 25));
  // Input 10 ms before this reading, 25 ms after the last one.
  EXPECT_TRUE(IdleShowsNewInput(10, 25));
  EXPECT_TRUE(IdleShowsNewInput(0, 3));
  // Within the tolerance of the last reading: not yet.
  EXPECT_FALSE(IdleShowsNewInput(23, 25));
  EXPECT_FALSE(IdleShowsNewInput(0, 2));
}

}  // namespace
}  // namespace velmora
