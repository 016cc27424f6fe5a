// The render facility's contract, run against every backend that can run
// here: natively on the software reference, and under Wine on Direct3D 9.
// It checks what the battle relies on through platform/render.h alone, so a
// backend that drifts from the others fails here. Colours are compared with
// the documented formulas, within the backend's shading tolerance.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render.h"
#include "sprites/png.h"
#include "tests/contract/render_contract.h"

namespace velmora {
namespace {

constexpr int32_t KeepAll = SpriteQuadCapable | SpriteKeepAlpha;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }
uint32_t RoundDiv255(uint32_t x) { return (x + 127u) / 255u; }

// Opaque texels that all differ.
uint32_t Distinct(int32_t x, int32_t y) {
  return Argb(255, static_cast<uint32_t>(20 + x * 30), static_cast<uint32_t>(10 + y * 40),
              static_cast<uint32_t>(100 + x * 7 + y * 13));
}

Image MakeImage(int32_t width, int32_t height, uint32_t (*colour)(int32_t, int32_t)) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) image.pixels.push_back(colour(x, y));
  }
  return image;
}

Image Plain(int32_t width, int32_t height, uint32_t colour) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, colour);
  return image;
}

class RenderContract : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseRenderSurface();
    RegisterPngDecoder();
  }
  void TearDown() override { CloseRenderSurface(); }

  static void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(contract::OpenSurface(width, height));
    ASSERT_EQ(FrameWidth(), width);
    ASSERT_EQ(FrameHeight(), height);
  }
  static SpriteId Sprite(const Image& image, int32_t flags = KeepAll, SpriteId id = AnyId) {
    std::vector<uint8_t> png;
    if (!EncodePng(image, true, png)) return NoId;
    return DecodeSprite(id, png.data(), png.size(), flags);
  }
  static QuadId QuadOver(const Image& image) { return CreateQuad(AnyId, Sprite(image)); }
  static void Fill(uint32_t colour) {
    BlitSprite(Sprite(Plain(FrameWidth(), FrameHeight(), colour), 0), 0, 0);
  }
  static Image Frame() {
    Image frame;
    EXPECT_TRUE(contract::ReadFrame(frame));
    return frame;
  }
  static uint32_t At(const Image& frame, int32_t x, int32_t y) {
    return frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFFu;
  }
  // True when every channel lies within `tolerance` of the expected colour.
  static bool Near(uint32_t actual, uint32_t expected, int32_t tolerance) {
    for (int s = 0; s < 24; s += 8) {
      const int32_t d = static_cast<int32_t>(Channel(actual, s)) -
                        static_cast<int32_t>(Channel(expected, s));
      if (std::abs(d) > tolerance) return false;
    }
    return true;
  }
  static void ExpectEverywhere(uint32_t colour) {
    const Image frame = Frame();
    for (int32_t y = 0; y < frame.height; ++y) {
      for (int32_t x = 0; x < frame.width; ++x) {
        ASSERT_EQ(At(frame, x, y), colour & 0xFFFFFFu) << x << "," << y;
      }
    }
  }
  static void Draw(QuadId quad, int32_t x, int32_t y, int32_t opacity = 255) {
    BeginQuadPass();
    DrawQuad(quad, x, y, opacity);
    EndQuadPass();
  }
};

TEST_F(RenderContract, SurfaceOpensBlackAndPresentingKeepsTheFrame) {
  Open(24, 16);
  ExpectEverywhere(0);
  Fill(0x00345678u);
  PresentFrame();
  ExpectEverywhere(0x00345678u);
  PresentFrame();
  ExpectEverywhere(0x00345678u);
}

struct BlitCase {
  const char* name;
  int32_t x, y;
};

class ContractBlits : public RenderContract, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(ContractBlits, CopyTexelsOnPixelsClippedToTheFrame) {
  Open(12, 10);
  Fill(0x00102030u);
  const SpriteId sprite = Sprite(MakeImage(5, 4, Distinct), 0);
  ASSERT_GT(sprite, 0);
  BlitSprite(sprite, GetParam().x, GetParam().y);
  const Image frame = Frame();
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      const int32_t i = x - GetParam().x;
      const int32_t j = y - GetParam().y;
      const bool covered = i >= 0 && i < 5 && j >= 0 && j < 4;
      const uint32_t expected = covered ? Distinct(i, j) & 0xFFFFFFu : 0x00102030u;
      ASSERT_EQ(At(frame, x, y), expected) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, ContractBlits,
                         ::testing::Values(BlitCase{"inside", 3, 2}, BlitCase{"left_top", -2, -1},
                                           BlitCase{"right_bottom", 9, 8},
                                           BlitCase{"outside", 12, 0},
                                           BlitCase{"far_outside", -2000000000, 5}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RenderContract, BlitsAndClearsHappenOnlyOutsideAPass) {
  Open(8, 8);
  Fill(0x00404040u);
  const SpriteId white = Sprite(Plain(8, 8, 0xFFFFFFFFu), 0);
  BeginQuadPass();
  BlitSprite(white, 0, 0);
  ClearFrame();
  EndQuadPass();
  ExpectEverywhere(0x00404040u);
  ClearFrame();
  ExpectEverywhere(0);
}

TEST_F(RenderContract, AnUnturnedQuadAtItsSizePutsEachTexelOnOnePixel) {
  Open(16, 12);
  const QuadId quad = QuadOver(MakeImage(6, 5, Distinct));
  ASSERT_GT(quad, 0);
  Draw(quad, 4, 3);
  const Image frame = Frame();
  for (int32_t y = 0; y < 12; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t i = x - 4;
      const int32_t j = y - 3;
      const bool covered = i >= 0 && i < 6 && j >= 0 && j < 5;
      const uint32_t expected = covered ? Distinct(i, j) & 0xFFFFFFu : 0u;
      ASSERT_TRUE(Near(At(frame, x, y), expected, contract::ShadingTolerance()))
          << x << "," << y << ": " << std::hex << At(frame, x, y) << " for " << expected;
    }
  }
}

TEST_F(RenderContract, NinetyDegreesPutsTheTopEdgeOnTheRight) {
  Open(12, 12);
  const QuadId quad = QuadOver(MakeImage(4, 4, Distinct));
  SetQuadAngle(quad, 0.0f, AngleAbsolute);
  SetQuadAngle(quad, 90.0f, AngleRelative);
  Draw(quad, 4, 4);
  const Image frame = Frame();
  // Turned clockwise about its centre: texel (i, j) lands on (3 - j, i).
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 4; ++i) {
      ASSERT_TRUE(Near(At(frame, 4 + 3 - j, 4 + i), Distinct(i, j) & 0xFFFFFFu,
                       contract::ShadingTolerance()))
          << i << "," << j;
    }
  }
}

struct OpacityCase {
  int32_t opacity;
  uint32_t effective;
};

class ContractOpacity : public RenderContract,
                        public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(ContractOpacity, OnlyTheLowEightBitsCountUnderBothPairs) {
  const uint32_t ground = 0x00503020u;
  const uint32_t texel = Argb(255, 200, 100, 40);
  for (const bool adding : {false, true}) {
    Open(6, 6);
    Fill(ground);
    SetQuadBlending(BlendSrcAlpha, adding ? BlendDestAlpha : BlendInvSrcAlpha);
    Draw(QuadOver(Plain(6, 6, texel)), 0, 0, GetParam().opacity);
    const uint32_t a = GetParam().effective;
    uint32_t expected = 0;
    for (int s = 0; s < 24; s += 8) {
      const uint32_t c = Channel(texel, s);
      const uint32_t d = Channel(ground, s);
      const uint32_t v = adding ? std::min(255u, d + RoundDiv255(c * a))
                                : RoundDiv255(c * a + d * (255u - a));
      expected |= v << s;
    }
    const Image frame = Frame();
    ASSERT_TRUE(Near(At(frame, 3, 3), expected, contract::ShadingTolerance()))
        << "opacity " << GetParam().opacity << (adding ? " adding: " : " mixing: ") << std::hex
        << At(frame, 3, 3) << " for " << expected;
    if (a == 0) {
      ASSERT_EQ(At(frame, 3, 3), ground);  // nothing at all, not almost
    }
    CloseRenderSurface();
  }
}

INSTANTIATE_TEST_SUITE_P(Opacities, ContractOpacity,
                         ::testing::Values(OpacityCase{255, 255}, OpacityCase{0, 0},
                                           OpacityCase{256, 0}, OpacityCase{128, 128},
                                           OpacityCase{511, 255}, OpacityCase{-1, 255}));

TEST_F(RenderContract, AddingTwiceSaturatesAndBlackAddsNothing) {
  Open(8, 4);
  Fill(0x00102030u);
  const uint32_t flame = Argb(255, 200, 120, 0);
  const QuadId quad = QuadOver(MakeImage(8, 4, [](int32_t x, int32_t) {
    return x < 4 ? Argb(255, 200, 120, 0) : Argb(255, 0, 0, 0);
  }));
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  BeginQuadPass();
  DrawQuad(quad, 0, 0, 255);
  DrawQuad(quad, 0, 0, 255);
  EndQuadPass();
  const Image frame = Frame();
  uint32_t twice = 0;
  for (int s = 0; s < 24; s += 8) {
    twice |= std::min(255u, Channel(0x00102030u, s) + 2 * Channel(flame, s)) << s;
  }
  EXPECT_TRUE(Near(At(frame, 1, 1), twice, contract::ShadingTolerance()))
      << std::hex << At(frame, 1, 1);
  EXPECT_EQ(At(frame, 6, 2), 0x00102030u);  // the black ground adds nothing
}

TEST_F(RenderContract, TheBlendPairChangesAtOnceAndOutlivesThePass) {
  Open(8, 2);
  Fill(0x00404040u);
  const QuadId quad = QuadOver(Plain(2, 2, Argb(255, 100, 100, 100)));
  BeginQuadPass();
  DrawQuad(quad, 0, 0, 255);  // mixing: the quad's colour
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  DrawQuad(quad, 2, 0, 255);  // adding, in the same pass
  EndQuadPass();
  BeginQuadPass();
  DrawQuad(quad, 4, 0, 255);  // still adding in the next pass
  SetQuadBlending(BlendSrcAlpha, BlendInvSrcAlpha);
  DrawQuad(quad, 6, 0, 255);
  EndQuadPass();
  const Image frame = Frame();
  const int32_t t = contract::ShadingTolerance();
  EXPECT_TRUE(Near(At(frame, 0, 0), 0x00646464u, t));
  EXPECT_TRUE(Near(At(frame, 2, 0), 0x00A4A4A4u, t));
  EXPECT_TRUE(Near(At(frame, 4, 0), 0x00A4A4A4u, t));
  EXPECT_TRUE(Near(At(frame, 6, 0), 0x00646464u, t));
}

TEST_F(RenderContract, QuadsDrawOnlyInsideAPassAndOnlyWithArea) {
  Open(8, 8);
  Fill(0x00123456u);
  const QuadId quad = QuadOver(Plain(4, 4, Argb(255, 250, 250, 250)));
  DrawQuad(quad, 0, 0, 255);  // no pass
  BeginQuadPass();
  for (const auto& size : {std::pair{0, 4}, {4, 0}, {-4, 4}, {4, -4}, {-4, -4}}) {
    SetQuadSize(quad, size.first, size.second);
    DrawQuad(quad, 4, 4, 255);
  }
  EndQuadPass();
  ExpectEverywhere(0x00123456u);
}

TEST_F(RenderContract, IdsAndFailures) {
  Open(4, 4);
  const Image image = MakeImage(3, 2, Distinct);
  EXPECT_EQ(Sprite(image, KeepAll, 0), 0);
  EXPECT_EQ(CreateQuad(0, 0), 0);
  std::vector<int32_t> picked;
  for (int k = 0; k < 4; ++k) picked.push_back(Sprite(image));
  picked.push_back(Sprite(image, KeepAll, 5000));
  for (size_t a = 0; a < picked.size(); ++a) {
    EXPECT_GT(picked[a], 0);
    for (size_t b = a + 1; b < picked.size(); ++b) EXPECT_NE(picked[a], picked[b]);
  }
  EXPECT_EQ(SpriteWidth(picked[0]), 3);
  EXPECT_EQ(SpriteHeight(picked[0]), 2);

  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(image, true, png));
  const std::vector<uint8_t> cut(png.begin(), png.end() - 20);
  EXPECT_EQ(DecodeSprite(AnyId, cut.data(), cut.size(), KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(AnyId, nullptr, 0, KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(-7, png.data(), png.size(), KeepAll), NoId);
  EXPECT_EQ(SpriteWidth(NoId), 0);
  EXPECT_EQ(SpriteHeight(12345), 0);
  EXPECT_EQ(CreateQuad(AnyId, Sprite(image, SpriteKeepAlpha)), NoId);  // not quad capable
  EXPECT_EQ(CreateQuad(AnyId, 12345), NoId);
  EXPECT_EQ(CreateQuad(-5, picked[0]), NoId);
}

TEST_F(RenderContract, MissingIdsDrawNothing) {
  Open(6, 6);
  Fill(0x00654321u);
  BlitSprite(99, 0, 0);
  BlitSprite(NoId, 0, 0);
  SetQuadAngle(99, 30.0f, AngleAbsolute);
  SetQuadSize(99, 4, 4);
  BeginQuadPass();
  DrawQuad(99, 0, 0, 255);
  DrawQuad(NoId, 0, 0, 255);
  EndQuadPass();
  ExpectEverywhere(0x00654321u);
}

TEST_F(RenderContract, AQuadKeepsTheImageItWasMadeOver) {
  Open(4, 4);
  const SpriteId sprite = Sprite(Plain(4, 4, Argb(255, 10, 200, 10)), KeepAll, 3);
  const QuadId quad = CreateQuad(AnyId, sprite);
  ASSERT_EQ(Sprite(Plain(2, 2, Argb(255, 200, 10, 10)), KeepAll, 3), 3);  // same id, new image
  EXPECT_EQ(SpriteWidth(3), 2);
  Draw(quad, 0, 0);
  ExpectEverywhere(0x000AC80Au);
}

TEST_F(RenderContract, ClosingForgetsSpritesQuadsAndDrawingState) {
  Open(4, 4);
  const SpriteId sprite = Sprite(Plain(2, 2, Argb(255, 9, 9, 9)));
  const QuadId quad = CreateQuad(AnyId, sprite);
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  BeginQuadPass();
  CloseRenderSurface();
  EXPECT_EQ(SpriteWidth(sprite), 0);
  EXPECT_EQ(FrameWidth(), 0);
  // Without a surface nothing decodes and nothing draws.
  EXPECT_EQ(Sprite(Plain(2, 2, Argb(255, 9, 9, 9))), NoId);
  Open(4, 4);
  Fill(0x00646464u);
  DrawQuad(quad, 0, 0, 255);  // the pass closed with the surface, and the quad is gone
  const QuadId half = QuadOver(Plain(4, 4, Argb(128, 200, 0, 0)));
  Draw(half, 0, 0);  // the pair is back to mixing
  const Image frame = Frame();
  const uint32_t expected = RoundDiv255(200 * 128 + 100 * 127) << 16 |
                            RoundDiv255(100 * 127) << 8 | RoundDiv255(100 * 127);
  EXPECT_TRUE(Near(At(frame, 1, 1), expected, contract::ShadingTolerance()))
      << std::hex << At(frame, 1, 1) << " for " << expected;
}

}  // namespace
}  // namespace velmora
