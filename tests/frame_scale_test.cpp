/*
 * Checks the raster scaler: PlanScaleAxis builds a plan for each axis, and ScaleFrame and
 * ScaleFrameRect apply the two plans across and then down. Each target pixel in a plan gets a
 * first source index, a tap count and an offset into eight-bit weights. PresentChanges turns
 * changed source rectangles into target parts, written and then put through a ChangePresenter's
 * callbacks. Results are compared with block means, worked values, a reference computed straight
 * from the plans, and fresh full scales after following single-pixel and battle damage. A
 * FrameScaler is also reused across sizes and strides and must give the same pixels as a fresh
 * one.
 */
#include "raster/frame_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "platform/render.h"
#include "raster/damage.h"
#include "raster/frame.h"
#include "raster/spans.h"
#include "shell/battle_frame.h"

namespace velmora {
namespace {

// Packs 0x00RRGGBB with the top byte left zero; callers keep each channel within 0 to 255 so that
// the shifts do not overlap.
uint32_t Pixel(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>((r << 16) | (g << 8) | b);
}
int32_t Red(uint32_t p) { return static_cast<int32_t>((p >> 16) & 0xFF); }
int32_t Green(uint32_t p) { return static_cast<int32_t>((p >> 8) & 0xFF); }
int32_t Blue(uint32_t p) { return static_cast<int32_t>(p & 0xFF); }

// A picture with every channel different everywhere.
std::vector<uint32_t> Pattern(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Example: (1,0) gives 37, 5, 7 and (0,1) gives 11, 71, 7, so a tap taken from the wrong
      // neighbour or row shows up in red or green.
      pixels[static_cast<size_t>(y) * width + x] =
          Pixel((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * y * 13 + 7) & 0xFF);
    }
  }
  return pixels;
}

// Uses a fresh scaler with strides equal to the widths. The target is prefilled with 0xDEADBEEF,
// so any pixel the scaler skips stands out.
std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, int32_t sw, int32_t sh, int32_t tw,
                            int32_t th) {
  FrameScaler scaler;
  std::vector<uint32_t> target(static_cast<size_t>(tw) * th, 0xDEADBEEFu);
  ScaleFrame(scaler, source.data(), sw, sh, sw, target.data(), tw, th, tw);
  return target;
}

// For every target pixel the weights from offset[t] must add up to exactly 256, and every tap must
// lie in [0, source). The sizes cover shrinks, enlargements, an equal size and one-pixel ends.
TEST(ScaleAxis, WeightsSumTo256AndStayInside) {
  for (const auto& [source, target] : std::vector<std::pair<int32_t, int32_t>>{{1920, 384},
                                                                               {1920, 800},
                                                                               {1080, 600},
                                                                               {100, 99},
                                                                               {3, 1000},
                                                                               {1000, 3},
                                                                               {1, 50},
                                                                               {50, 1},
                                                                               {7, 7},
                                                                               {1366, 1920}}) {
    SCOPED_TRACE(testing::Message() << source << " -> " << target);
    ScaleAxis axis;
    PlanScaleAxis(axis, source, target);
    // The plan has one entry per target pixel.
    ASSERT_EQ(axis.first.size(), static_cast<size_t>(target));
    for (int32_t t = 0; t < target; ++t) {
      const uint16_t* w = axis.weights.data() + axis.offset[t];
      EXPECT_EQ(std::accumulate(w, w + axis.count[t], 0), 256);
      EXPECT_GE(axis.first[t], 0);
      EXPECT_LE(axis.first[t] + axis.count[t], source);
    }
  }
  // An empty source yields an empty plan rather than taps outside it.
  ScaleAxis empty;
  PlanScaleAxis(empty, 0, 10);
  EXPECT_TRUE(empty.first.empty());
}

// At equal sizes nothing may be lost to weights or rounding: every pixel comes back bit for bit.
TEST(ScaleFrame, TheSameSizeCopiesExactly) {
  const auto source = Pattern(37, 23);
  EXPECT_EQ(Scale(source, 37, 23, 37, 23), source);
}

// 40x25 to 8x5 makes each target pixel cover exactly one 5x5 block, so the expected value is that
// block's mean in each channel.
TEST(ScaleFrame, AFivefoldShrinkAveragesEachFiveByFiveBlock) {
  constexpr int32_t W = 40, H = 25;
  const auto source = Pattern(W, H);
  const auto target = Scale(source, W, H, W / 5, H / 5);
  for (int32_t ty = 0; ty < H / 5; ++ty) {
    for (int32_t tx = 0; tx < W / 5; ++tx) {
      int32_t sums[3] = {0, 0, 0};
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
          const uint32_t p = source[static_cast<size_t>(ty * 5 + y) * W + tx * 5 + x];
          sums[0] += Red(p);
          sums[1] += Green(p);
          sums[2] += Blue(p);
        }
      }
      const uint32_t got = target[static_cast<size_t>(ty) * (W / 5) + tx];
      // Eight-bit weights (51 or 52 of 256) and two roundings: within 2.
      EXPECT_NEAR(Red(got), sums[0] / 25.0, 2.0) << tx << "," << ty;
      EXPECT_NEAR(Green(got), sums[1] / 25.0, 2.0) << tx << "," << ty;
      EXPECT_NEAR(Blue(got), sums[2] / 25.0, 2.0) << tx << "," << ty;
    }
  }
}

// Because the weights sum to 256, a flat channel survives each pass exactly. For example, 201 *
// 256 + 128 = 51584, and 51584 >> 8 = 201. This holds for shrinks, enlargements and near-equal
// sizes alike.
TEST(ScaleFrame, APlainColourStaysExactlyThatColour) {
  for (const auto& size : std::vector<std::array<int32_t, 4>>{{1920, 1080, 384, 216},
                                                              {1024, 768, 800, 600},
                                                              {300, 200, 1024, 700},
                                                              {5, 5, 1, 1},
                                                              {1, 1, 33, 17},
                                                              {640, 360, 641, 359}}) {
    const std::vector<uint32_t> source(static_cast<size_t>(size[0]) * size[1], Pixel(201, 3, 255));
    for (const uint32_t p : Scale(source, size[0], size[1], size[2], size[3])) {
      ASSERT_EQ(p, Pixel(201, 3, 255))
          << size[0] << "x" << size[1] << " -> " << size[2] << "x" << size[3];
    }
  }
}

TEST(ScaleFrame, AnEnlargementInterpolatesBetweenNeighbours) {
  // Two pixels, black and white, doubled: the centres of the four target
  // pixels lie at -0.25, 0.25, 0.75 and 1.25 of the source.
  const std::vector<uint32_t> source = {Pixel(0, 0, 0), Pixel(200, 100, 40)};
  const auto target = Scale(source, 2, 1, 4, 1);
  EXPECT_EQ(target[0], Pixel(0, 0, 0));  // clamped at the edge
  // Target 1 sits at 0.25, weighing black 0.75 and the second pixel 0.25: 200/4 = 50, 100/4 = 25,
  // 40/4 = 10. Target 2 at 0.75 gives three quarters, 150, 75 and 30; target 3 at 1.25 is clamped
  // to the last pixel.
  EXPECT_EQ(target[1], Pixel(50, 25, 10));
  EXPECT_EQ(target[2], Pixel(150, 75, 30));
  EXPECT_EQ(target[3], Pixel(200, 100, 40));
}

TEST(ScaleFrame, ShrinkingToOnePixelGivesTheMean) {
  std::vector<uint32_t> source(100 * 50);
  // With the width of 100 even, the flat index has the same parity as x, so columns alternate and
  // the mean is red 127.5 and blue 50.
  for (size_t i = 0; i < source.size(); ++i) source[i] = i % 2 == 0 ? Pixel(255, 0, 100) : 0;
  // Also a shrink of more than 256 to 1, where one tap weighs less than
  // one 256th: the weights still come out even.
  const auto target = Scale(source, 100, 50, 1, 1);
  EXPECT_NEAR(Red(target[0]), 127.5, 1.5);
  EXPECT_NEAR(Blue(target[0]), 50.0, 1.5);
  // 1000 to 3 gives each target pixel about 333 taps of under one 256th each; the weights must
  // still add up to 256, or the mean would drift.
  std::vector<uint32_t> wide(1000);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = i % 2 == 0 ? Pixel(255, 0, 100) : 0;
  for (const uint32_t p : Scale(wide, 1000, 1, 3, 1)) {
    EXPECT_NEAR(Red(p), 127.5, 1.5);
    EXPECT_NEAR(Blue(p), 50.0, 1.5);
  }
}

// Zero widths and heights, a negative height and a null source or target each make the call return
// without touching the target.
TEST(ScaleFrame, NothingToScaleWritesNothing) {
  FrameScaler scaler;
  const auto source = Pattern(8, 8);
  std::vector<uint32_t> target(64, 0xDEADBEEFu);
  ScaleFrame(scaler, source.data(), 0, 8, 8, target.data(), 8, 8, 8);
  ScaleFrame(scaler, source.data(), 8, 0, 8, target.data(), 8, 8, 8);
  ScaleFrame(scaler, source.data(), 8, 8, 8, target.data(), 0, 8, 8);
  ScaleFrame(scaler, source.data(), 8, 8, 8, target.data(), 8, -1, 8);
  ScaleFrame(scaler, nullptr, 8, 8, 8, target.data(), 8, 8, 8);
  ScaleFrame(scaler, source.data(), 8, 8, 8, nullptr, 8, 8, 8);
  for (const uint32_t p : target) EXPECT_EQ(p, 0xDEADBEEFu);
}

// A target stride of 17 against a width of 15 leaves two padding columns per row. The second round
// repeats the scale after the scaler was used for 40x40.
TEST(ScaleFrame, StridesAreHonouredAndTheScalerIsReusedAcrossSizes) {
  FrameScaler scaler;
  const auto source = Pattern(30, 20);
  constexpr int32_t TargetStride = 17;
  std::vector<uint32_t> target(static_cast<size_t>(TargetStride) * 10, 0xDEADBEEFu);
  for (int round = 0; round < 2; ++round) {
    ScaleFrame(scaler, source.data(), 30, 20, 30, target.data(), 15, 10, TargetStride);
    const auto plain = Scale(source, 30, 20, 15, 10);
    for (int32_t y = 0; y < 10; ++y) {
      for (int32_t x = 0; x < TargetStride; ++x) {
        const uint32_t got = target[static_cast<size_t>(y) * TargetStride + x];
        if (x < 15) {
          EXPECT_EQ(got, plain[static_cast<size_t>(y) * 15 + x]);
        } else {
          EXPECT_EQ(got, 0xDEADBEEFu);  // the padding is never written
        }
      }
    }
    std::vector<uint32_t> other(40 * 40);
    // This leaves the scaler planned for another target size, so the next round's 15x10 must not
    // reuse those plans.
    ScaleFrame(scaler, source.data(), 30, 20, 30, other.data(), 40, 40, 40);  // new plans
  }
}
// Straight from the taps, one channel at a time: across, rounded, then
// down, rounded; the top byte of the source ignored. The scaler's rows four
// at a time and their leftovers must give exactly this.
std::vector<uint32_t> TapsReference(const std::vector<uint32_t>& source, int32_t sw, int32_t sh,
                                    int32_t tw, int32_t th) {
  ScaleAxis across;
  ScaleAxis down;
  PlanScaleAxis(across, sw, tw);
  PlanScaleAxis(down, sh, th);
  // Sums channel times weight over the taps, then rounds by adding half of 256 before the shift.
  // Example: weights 192 and 64 over values 0 and 200 give 12800 + 128 = 12928, and 12928 >> 8 =
  // 50.
  const auto blend = [](const ScaleAxis& axis, int32_t t, auto&& channelAt) {
    int32_t sum = 0;
    for (int32_t i = 0; i < axis.count[t]; ++i) {
      sum += channelAt(axis.first[t] + i) * axis.weights[axis.offset[t] + i];
    }
    return (sum + 128) >> 8;
  };
  std::vector<uint32_t> target(static_cast<size_t>(tw) * th);
  for (int32_t ty = 0; ty < th; ++ty) {
    for (int32_t tx = 0; tx < tw; ++tx) {
      uint32_t pixel = 0;
      // Shifts 0, 8 and 16 take blue, green and red. The top byte is never read, so the source's
      // noisy top byte cannot reach the result, which keeps it zero.
      for (const int shift : {0, 8, 16}) {
        // For each source row sy the across blend is rounded to eight bits first, and only those
        // rounded values are blended down. The scaler must match this order bit for bit.
        const int32_t value = blend(down, ty, [&](int32_t sy) {
          return blend(across, tx, [&](int32_t sx) {
            return static_cast<int32_t>((source[static_cast<size_t>(sy) * sw + sx] >> shift) &
                                        0xFF);
          });
        });
        pixel |= static_cast<uint32_t>(value) << shift;
      }
      target[static_cast<size_t>(ty) * tw + tx] = pixel;
    }
  }
  return target;
}

// Enlargements, shrinks and kept sizes with every remainder of four, a
// source of one pixel, and a top byte full of noise; whole pictures and
// parts three and thirteen pixels wide at every offset; with the rows of
// the widest level (eight at a time where they can) and of the 128-bit one.
TEST(ScaleFrame, EveryPixelIsItsTapsWeightedSum) {
  // The destructor puts the widest span level back even when an ASSERT leaves the loop early, so
  // the Simd128 setting cannot leak into later tests.
  struct Level {
    SoftwareSpans spans;
    ~Level() { SetSoftwareSpans(SoftwareSpans::Widest); }
  };
  for (const SoftwareSpans spans : {SoftwareSpans::Widest, SoftwareSpans::Simd128}) {
    const Level level{spans};
    SetSoftwareSpans(spans);
    SCOPED_TRACE(testing::Message() << "span level " << static_cast<int>(spans));
    // 60 -> 80 is a monitor's 3:4; 57 -> 61 reads more than eight source
    // pixels for some eight targets.
    for (const auto& size : std::vector<std::array<int32_t, 4>>{{60, 12, 80, 16},
                                                                {57, 10, 61, 13},
                                                                {16, 9, 21, 12},
                                                                {16, 9, 22, 13},
                                                                {17, 10, 23, 14},
                                                                {15, 8, 24, 11},
                                                                {13, 7, 13, 29},
                                                                {40, 30, 9, 7},
                                                                {40, 30, 10, 6},
                                                                {41, 31, 11, 5},
                                                                {1, 1, 6, 5},
                                                                {1, 4, 7, 4},
                                                                {6, 1, 5, 3},
                                                                {24, 18, 32, 18},
                                                                {2, 2, 9, 9}}) {
      const int32_t sw = size[0], sh = size[1], tw = size[2], th = size[3];
      SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << tw << "x" << th);
      // Seeding from the sizes keeps each case repeatable while giving different cases different
      // pixels.
      std::mt19937 random(static_cast<uint32_t>(sw * 1000 + tw));
      std::vector<uint32_t> source(static_cast<size_t>(sw) * sh);
      // Full 32-bit values, so the top byte carries noise the scaler must ignore.
      for (uint32_t& pixel : source) pixel = static_cast<uint32_t>(random());
      const std::vector<uint32_t> expected = TapsReference(source, sw, sh, tw, th);
      EXPECT_EQ(Scale(source, sw, sh, tw, th), expected);
      // Parts 3 and 13 wide start at every x, from row 1 down to the bottom. Near the right edge
      // they run past tw and must be cut; with tw = 80 and x = 78, a 13-wide part writes only
      // columns 78 and 79.
      for (const int32_t width : {3, 13}) {
        for (int32_t x = 0; x < tw; ++x) {
          // A fresh scaler for each part, so no plan survives from an earlier part.
          FrameScaler scaler;
          std::vector<uint32_t> target(static_cast<size_t>(tw) * th, 0xDEADBEEFu);
          ScaleFrameRect(scaler, source.data(), sw, sh, sw, target.data(), tw, th, tw,
                         SoftwareRect{x, 1, width, th - 1});
          for (int32_t y = 0; y < th; ++y) {
            for (int32_t i = 0; i < tw; ++i) {
              const size_t at = static_cast<size_t>(y) * tw + i;
              // Inside the part, each pixel equals the whole-picture reference; outside it, each
              // pixel is left untouched.
              ASSERT_EQ(target[at], y >= 1 && i >= x && i < x + width ? expected[at] : 0xDEADBEEFu)
                  << "part " << width << " wide at " << x << ", pixel " << i << "," << y;
            }
          }
        }
      }
    }
  }
}

// --- following the damage ---------------------------------------------------

// A presenter's picture for PresentChanges: `target`, written from
// `source`, and what was asked of it.
struct Picture {
  FrameScaler* scaler = nullptr;
  const uint32_t* source = nullptr;
  int32_t sw = 0, sh = 0;
  std::vector<uint32_t>* target = nullptr;
  int32_t tw = 0, th = 0;
  // The write callback adds each part's area to written and appends the part to parts; puts
  // records every rectangle handed to put.
  int64_t written = 0;
  std::vector<SoftwareRect> parts = {};
  std::vector<SoftwareRect> puts = {};
  size_t refused = SIZE_MAX;  // the put that is not taken
};

// Both callbacks are captureless lambdas that reach the Picture through context. write checks that
// the part lies inside the target and then scales just that part. put records the rectangle and
// refuses only the put whose index equals refused. putPixels is handed to PresentChanges as the
// cost of one put.
ChangePresenter PresenterOf(Picture& picture, int64_t putPixels) {
  ChangePresenter presenter;
  presenter.context = &picture;
  presenter.write = [](void* context, const SoftwareRect& part) {
    Picture& p = *static_cast<Picture*>(context);
    EXPECT_TRUE(part.x >= 0 && part.y >= 0 && part.x + part.width <= p.tw &&
                part.y + part.height <= p.th);
    ScaleFrameRect(*p.scaler, p.source, p.sw, p.sh, p.sw, p.target->data(), p.tw, p.th, p.tw, part);
    p.written += int64_t{part.width} * part.height;
    p.parts.push_back(part);
  };
  presenter.put = [](void* context, const SoftwareRect& rect) {
    Picture& p = *static_cast<Picture*>(context);
    p.puts.push_back(rect);
    // SIZE_MAX never equals an index, so the default takes every put.
    return p.puts.size() - 1 != p.refused;
  };
  presenter.putPixels = putPixels;
  return presenter;
}

// Brings `target` up to date after the source changed within `changed`, the
// way a presenter does: only the parts PresentChanges names, written again.
// Returns the pixels written.
int64_t ScaleChanges(FrameScaler& scaler, const uint32_t* source, int32_t sw, int32_t sh,
                     std::vector<uint32_t>& target, int32_t tw, int32_t th,
                     const std::vector<SoftwareRect>& changed) {
  // refused stays SIZE_MAX and putPixels is 0, so every put is taken and PresentChanges must
  // report true.
  Picture picture{&scaler, source, sw, sh, &target, tw, th};
  const SoftwareDamage damage{changed.data(), static_cast<int32_t>(changed.size())};
  EXPECT_TRUE(PresentChanges(scaler, sw, sh, tw, th, damage, PresenterOf(picture, 0)));
  return picture.written;
}

// The puts are the written parts themselves when a put costs nothing, and
// the one rectangle around them when it costs more than the whole picture;
// a put that is not taken makes the answer false, and the rest still go.
TEST(PresentChanges, PutsThePartsOrTheOneAroundThem) {
  struct Case {
    int32_t sw, sh, tw, th;
    int64_t putPixels;
    size_t refused;
  };
  // Two 16x8 changes at opposite corners of the 64x32 source, so their bounds are the whole
  // picture.
  const std::vector<SoftwareRect> changed{{0, 0, 16, 8}, {48, 24, 16, 8}};
  // The cases cover free and costly puts at equal size, an enlargement with the first put refused,
  // a costly enlargement, and a shrink.
  for (const Case& c : std::vector<Case>{{64, 32, 64, 32, 0, SIZE_MAX},
                                         {64, 32, 64, 32, 1 << 20, SIZE_MAX},
                                         {64, 32, 150, 77, 0, 0},
                                         {64, 32, 150, 77, 1 << 20, SIZE_MAX},
                                         {64, 32, 20, 9, 0, SIZE_MAX}}) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << ", put " << c.putPixels);
    const auto source = Pattern(c.sw, c.sh);
    FrameScaler scaler;
    std::vector<uint32_t> target(static_cast<size_t>(c.tw) * c.th, 0);
    Picture picture{&scaler, source.data(), c.sw, c.sh, &target, c.tw, c.th};
    picture.refused = c.refused;
    const bool taken =
        PresentChanges(scaler, c.sw, c.sh, c.tw, c.th, SoftwareDamage{changed.data(), 2},
                       PresenterOf(picture, c.putPixels));
    // With refused at 0 the first put fails and the result is false, yet parts are still written:
    // the rest go on.
    EXPECT_EQ(taken, c.refused == SIZE_MAX);
    ASSERT_FALSE(picture.parts.empty());
    // At equal sizes scaling adds no margin across, so the parts keep the changed x and width.
    if (c.sw == c.tw && c.sh == c.th) {
      ASSERT_EQ(picture.parts.size(), changed.size());
      for (size_t k = 0; k < changed.size(); ++k) {
        EXPECT_EQ(picture.parts[k].x, changed[k].x);
        EXPECT_EQ(picture.parts[k].width, changed[k].width);
      }
    }
    const SoftwareRect around = SoftwareDamageBounds(
        SoftwareDamage{picture.parts.data(), static_cast<int32_t>(picture.parts.size())});
    // Free puts give one put per written part; costly ones give a single put of the parts'
    // bounding rectangle.
    if (c.putPixels == 0) {
      ASSERT_EQ(picture.puts.size(), picture.parts.size());
    } else {
      ASSERT_EQ(picture.puts.size(), 1u);
      EXPECT_EQ(picture.puts[0].x, around.x);
      EXPECT_EQ(picture.puts[0].y, around.y);
      EXPECT_EQ(picture.puts[0].width, around.width);
      EXPECT_EQ(picture.puts[0].height, around.height);
    }
  }
}

// Single pixels changed where a filter's footprint ends: the corners, the
// edges, and pixels on both sides of where a target pixel's taps begin.
// Each change, followed alone, must leave the target equal to a fresh scale.
TEST(ScaleFrameRect, OnePixelChangedAnywhereMatchesAFullScale) {
  // The sizes are shrinks, enlargements, each axis alone, equal, near-equal and down to 1x1.
  for (const auto& size : std::vector<std::array<int32_t, 4>>{{97, 61, 19, 12},
                                                              {97, 61, 40, 33},
                                                              {40, 30, 97, 71},
                                                              {50, 40, 50, 17},
                                                              {50, 40, 13, 40},
                                                              {64, 48, 64, 48},
                                                              {33, 20, 34, 19},
                                                              {5, 3, 1, 1}}) {
    const int32_t sw = size[0], sh = size[1], tw = size[2], th = size[3];
    SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << tw << "x" << th);
    std::vector<uint32_t> source = Pattern(sw, sh);
    FrameScaler scaler;
    // The target starts as a full scale. Each source pixel is then changed in turn, the changes
    // building on each other, and only that pixel's rectangle is followed.
    std::vector<uint32_t> target = Scale(source, sw, sh, tw, th);
    std::mt19937 random(7);
    for (int32_t y = 0; y < sh; ++y) {
      for (int32_t x = 0; x < sw; ++x) {
        // A random colour with the top byte clear, like Pattern's pixels.
        source[static_cast<size_t>(y) * sw + x] = random() & 0x00FFFFFFu;
        ScaleChanges(scaler, source.data(), sw, sh, target, tw, th, {SoftwareRect{x, y, 1, 1}});
        ASSERT_EQ(target, Scale(source, sw, sh, tw, th)) << "after a change at " << x << "," << y;
      }
    }
  }
}

TEST(ScaleFrameRect, PartsOutsideEitherPictureWriteNothingOutside) {
  const auto source = Pattern(20, 10);
  FrameScaler scaler;
  std::vector<uint32_t> target(static_cast<size_t>(8) * 4, 0xDEADBEEFu);
  // Cut to the target: only the bottom right pixel is written.
  ScaleFrameRect(scaler, source.data(), 20, 10, 20, target.data(), 8, 4, 8,
                 SoftwareRect{7, 3, 50, 50});
  const auto whole = Scale(source, 20, 10, 8, 4);
  for (size_t i = 0; i < target.size(); ++i) {
    EXPECT_EQ(target[i], i == target.size() - 1 ? whole[i] : 0xDEADBEEFu) << i;
  }
  // ScaledRect maps a source rectangle to the target. One starting at x = 20, the source width,
  // lies wholly outside and maps to an empty area; a negative origin is cut to 0.
  const SoftwareRect none = ScaledRect(scaler, 20, 10, 8, 4, SoftwareRect{20, 0, 5, 5});
  EXPECT_EQ(none.width * none.height, 0);
  const SoftwareRect cut = ScaledRect(scaler, 20, 10, 8, 4, SoftwareRect{-5, -5, 8, 8});
  EXPECT_EQ(cut.x, 0);
  EXPECT_EQ(cut.y, 0);
}

// The battle's own frames and damage on the software renderer, shrunk,
// enlarged and both at once: after every present, the target kept up to
// date from the damage alone equals the whole frame scaled afresh; and a
// frame that changed in less than a quarter writes less than half the target.
TEST(ScaleFrameRect, BattleFramesFollowedByTheirDamageMatchFullScales) {
  // The 480x270 frame goes to a fivefold shrink, an enlargement, a wider-but-shorter size, and a
  // size halved only in height.
  constexpr int32_t W = 480, H = 270;
  for (const auto& size :
       std::vector<std::array<int32_t, 2>>{{96, 54}, {640, 360}, {701, 269}, {480, 135}}) {
    const int32_t tw = size[0], th = size[1];
    SCOPED_TRACE(testing::Message() << W << "x" << H << " -> " << tw << "x" << th);
    // Each size opens its own surface and closes it at the end, after the particles are shut down.
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, W, H, true, 0, 0));
    BattleScene scene;
    std::mt19937 engine(11);
    // Explosion spots come from their own generator, apart from the one that drives the scene.
    std::mt19937 random(3);
    StartBattleScene(scene, EmbeddedImages(), W, H, MersenneSource(engine));
    FrameScaler scaler;
    // The target starts as a full scale of the first frame, before any RunFrame.
    std::vector<uint32_t> target = Scale(
        std::vector<uint32_t>(SoftwareFramePixels(), SoftwareFramePixels() + W * H), W, H, tw, th);
    int smallFrames = 0;
    for (int frame = 0; frame < 50; ++frame) {
      if (frame % 10 == 0) {
        // Explosions at the edges too, where the filters are cut.
        SpawnExplosion(scene.battle, static_cast<int32_t>(random() % (W + 40u)) - 20,
                       static_cast<int32_t>(random() % (H + 40u)) - 20);
      }
      RunFrame(scene);
      const SoftwareDamage damage = SoftwarePresentDamage();
      // The damage is copied so that it can be both followed and summed into the changed area.
      const std::vector<SoftwareRect> changed(damage.rects, damage.rects + damage.count);
      const int64_t written =
          ScaleChanges(scaler, SoftwareFramePixels(), W, H, target, tw, th, changed);
      const std::vector<uint32_t> frameNow(SoftwareFramePixels(), SoftwareFramePixels() + W * H);
      ASSERT_EQ(target, Scale(frameNow, W, H, tw, th)) << "frame " << frame;
      int64_t area = 0;
      for (const SoftwareRect& r : changed) area += int64_t{r.width} * r.height;
      // Under a quarter changed: 480 * 270 = 129600, so the area must stay below 32400, and then
      // fewer than half the target pixels may be written.
      if (area * 4 < int64_t{W} * H) {
        ++smallFrames;
        EXPECT_LT(written * 2, int64_t{tw} * th) << "frame " << frame;
      }
    }
    // At least 5 of the 50 frames must be small, so the half-target bound is actually tested.
    EXPECT_GE(smallFrames, 5);
    ShutdownParticles(scene.battle);
    CloseRenderSurface();
  }
}

}  // namespace
}  // namespace velmora
