#include "platform/software/frame_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace velmora {
namespace {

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
      pixels[static_cast<size_t>(y) * width + x] =
          Pixel((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * y * 13 + 7) & 0xFF);
    }
  }
  return pixels;
}

std::vector<uint32_t> Scale(const std::vector<uint32_t>& source, int32_t sw, int32_t sh,
                            int32_t tw, int32_t th) {
  FrameScaler scaler;
  std::vector<uint32_t> target(static_cast<size_t>(tw) * th, 0xDEADBEEFu);
  ScaleFrame(scaler, source.data(), sw, sh, sw, target.data(), tw, th, tw);
  return target;
}

TEST(ScaleAxis, WeightsSumTo256AndStayInside) {
  for (const auto& [source, target] : std::vector<std::pair<int32_t, int32_t>>{
           {1920, 384}, {1920, 800}, {1080, 600}, {100, 99}, {3, 1000}, {1000, 3},
           {1, 50}, {50, 1}, {7, 7}, {1366, 1920}}) {
    SCOPED_TRACE(testing::Message() << source << " -> " << target);
    ScaleAxis axis;
    PlanScaleAxis(axis, source, target);
    ASSERT_EQ(axis.first.size(), static_cast<size_t>(target));
    for (int32_t t = 0; t < target; ++t) {
      const uint16_t* w = axis.weights.data() + axis.offset[t];
      EXPECT_EQ(std::accumulate(w, w + axis.count[t], 0), 256);
      EXPECT_GE(axis.first[t], 0);
      EXPECT_LE(axis.first[t] + axis.count[t], source);
    }
  }
  ScaleAxis empty;
  PlanScaleAxis(empty, 0, 10);
  EXPECT_TRUE(empty.first.empty());
}

TEST(ScaleFrame, TheSameSizeCopiesExactly) {
  const auto source = Pattern(37, 23);
  EXPECT_EQ(Scale(source, 37, 23, 37, 23), source);
}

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

TEST(ScaleFrame, APlainColourStaysExactlyThatColour) {
  for (const auto& size : std::vector<std::array<int32_t, 4>>{
           {1920, 1080, 384, 216}, {1024, 768, 800, 600}, {300, 200, 1024, 700},
           {5, 5, 1, 1}, {1, 1, 33, 17}, {640, 360, 641, 359}}) {
    const std::vector<uint32_t> source(static_cast<size_t>(size[0]) * size[1], Pixel(201, 3, 255));
    for (const uint32_t p : Scale(source, size[0], size[1], size[2], size[3])) {
      ASSERT_EQ(p, Pixel(201, 3, 255)) << size[0] << "x" << size[1] << " -> " << size[2] << "x"
                                       << size[3];
    }
  }
}

TEST(ScaleFrame, AnEnlargementInterpolatesBetweenNeighbours) {
  // Two pixels, black and white, doubled: the centres of the four target
  // pixels lie at -0.25, 0.25, 0.75 and 1.25 of the source.
  const std::vector<uint32_t> source = {Pixel(0, 0, 0), Pixel(200, 100, 40)};
  const auto target = Scale(source, 2, 1, 4, 1);
  EXPECT_EQ(target[0], Pixel(0, 0, 0));  // clamped at the edge
  EXPECT_EQ(target[1], Pixel(50, 25, 10));
  EXPECT_EQ(target[2], Pixel(150, 75, 30));
  EXPECT_EQ(target[3], Pixel(200, 100, 40));
}

TEST(ScaleFrame, ShrinkingToOnePixelGivesTheMean) {
  std::vector<uint32_t> source(100 * 50);
  for (size_t i = 0; i < source.size(); ++i) source[i] = i % 2 == 0 ? Pixel(255, 0, 100) : 0;
  // Also a shrink of more than 256 to 1, where one tap weighs less than
  // one 256th: the weights still come out even.
  const auto target = Scale(source, 100, 50, 1, 1);
  EXPECT_NEAR(Red(target[0]), 127.5, 1.5);
  EXPECT_NEAR(Blue(target[0]), 50.0, 1.5);
  std::vector<uint32_t> wide(1000);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = i % 2 == 0 ? Pixel(255, 0, 100) : 0;
  for (const uint32_t p : Scale(wide, 1000, 1, 3, 1)) {
    EXPECT_NEAR(Red(p), 127.5, 1.5);
    EXPECT_NEAR(Blue(p), 50.0, 1.5);
  }
}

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
    ScaleFrame(scaler, source.data(), 30, 20, 30, other.data(), 40, 40, 40);  // new plans
  }
}

}  // namespace
}  // namespace velmora
