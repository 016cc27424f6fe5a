// The software backend against the behaviour the battle relies on: quad
// geometry and texture mapping, sampling, opacity, both blend pairs, blits,
// ids and failure cases. Expected colours come from the documented integer
// formulas, restated here independently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/render.h"
#include "platform/software/software_frame.h"
#include "tests/png_fixtures.h"

namespace velmora {
namespace {

using testing::EncodeFixture;
using testing::MakeImage;

constexpr int32_t KeepAll = SpriteQuadCapable | SpriteKeepAlpha;
constexpr uint32_t Sentinel = 0x00123456u;

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | Rgb(r, g, b); }
uint32_t Chan(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// round(x / 255), the rounding every blend uses.
uint32_t RoundDiv255(uint32_t x) { return (x + 127u) / 255u; }

uint32_t RefAlpha(uint32_t texel, int32_t opacity) {
  return RoundDiv255((texel >> 24) * (static_cast<uint32_t>(opacity) & 0xFFu));
}

uint32_t RefMix(uint32_t frame, uint32_t texel, int32_t opacity) {
  const uint32_t a = RefAlpha(texel, opacity);
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    out |= RoundDiv255(Chan(texel, s) * a + Chan(frame, s) * (255u - a)) << s;
  }
  return out;
}

uint32_t RefAdd(uint32_t frame, uint32_t texel, int32_t opacity) {
  const uint32_t a = RefAlpha(texel, opacity);
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    const uint32_t sum = Chan(frame, s) + RoundDiv255(Chan(texel, s) * a);
    out |= (sum > 255u ? 255u : sum) << s;
  }
  return out;
}

// The documented 8-bit bilinear step, per channel.
uint32_t RefLerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= ((Chan(a, s) * (256 - f) + Chan(b, s) * f) >> 8) << s;
  return out;
}

class SoftwareRender : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseRenderSurface();
    RegisterPngDecoder();
    SetSoftwareSpans(SoftwareSpans::Widest);
  }
  void TearDown() override {
    CloseRenderSurface();
    SetSoftwareSpans(SoftwareSpans::Widest);
    SetSoftwarePresentHook(nullptr, nullptr);
  }

  void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, width, height, false, 0, 0));
  }

  static SpriteId Sprite(const Image& image, int32_t flags = KeepAll, SpriteId id = AnyId) {
    const std::vector<uint8_t> png = EncodeFixture(image);
    return DecodeSprite(id, png.data(), png.size(), flags);
  }

  static QuadId QuadOver(const Image& image) { return CreateQuad(AnyId, Sprite(image)); }

  // Covers the whole frame with one colour, through an opaque blit.
  static void Fill(uint32_t colour) {
    const SpriteId ground =
        Sprite(MakeImage(FrameWidth(), FrameHeight(), [&](int32_t, int32_t) { return colour; }), 0);
    BlitSprite(ground, 0, 0);
  }

  static uint32_t Pixel(int32_t x, int32_t y) {
    return SoftwareFramePixels()[static_cast<size_t>(y) * FrameWidth() + x];
  }

  static std::vector<uint32_t> Frame() {
    const uint32_t* p = SoftwareFramePixels();
    return std::vector<uint32_t>(p, p + static_cast<size_t>(FrameWidth()) * FrameHeight());
  }

  static void Draw(QuadId quad, int32_t x, int32_t y, int32_t opacity = 255) {
    BeginQuadPass();
    DrawQuad(quad, x, y, opacity);
    EndQuadPass();
  }
};

// Opaque texels, all different.
uint32_t Distinct(int32_t x, int32_t y) {
  return Argb(255, static_cast<uint32_t>(20 + x * 30), static_cast<uint32_t>(10 + y * 40),
              static_cast<uint32_t>(x * 7 + y * 13));
}

// --- geometry and mapping --------------------------------------------------

struct TurnCase {
  float degrees;
  bool smooth;
};

class QuadTurns : public SoftwareRender, public ::testing::WithParamInterface<TurnCase> {};

// At multiples of 90 degrees every covered pixel shows exactly one texel:
// the image turned clockwise about its centre (at 90 its top edge faces +x).
TEST_P(QuadTurns, TexelsLandWhereTheTurnPutsThem) {
  const TurnCase c = GetParam();
  Open(40, 30);
  Fill(Sentinel);
  const int32_t w = 6;
  const int32_t h = 4;
  const Image image = MakeImage(w, h, Distinct);
  const QuadId quad = QuadOver(image);
  SetQuadSmoothing(c.smooth ? 1 : 0);
  SetQuadAngle(quad, c.degrees, AngleAbsolute);
  Draw(quad, 10, 10);

  const int turns = static_cast<int>(std::lround(c.degrees / 90.0f)) & 3;
  int covered = 0;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      // The pixel centre relative to the image centre, turned back.
      const double dx = x + 0.5 - 10 - w / 2.0;
      const double dy = y + 0.5 - 10 - h / 2.0;
      double bx = dx;
      double by = dy;
      if (turns == 1) {
        bx = dy;
        by = -dx;
      }
      if (turns == 2) {
        bx = -dx;
        by = -dy;
      }
      if (turns == 3) {
        bx = -dy;
        by = dx;
      }
      const double u = bx + w / 2.0;
      const double v = by + h / 2.0;
      if (u > 0 && u < w && v > 0 && v < h) {
        ++covered;
        const uint32_t texel = image.pixels[static_cast<size_t>(v) * w + static_cast<size_t>(u)];
        ASSERT_EQ(Pixel(x, y), texel & 0xFFFFFFu) << "pixel " << x << "," << y;
      } else {
        ASSERT_EQ(Pixel(x, y), Sentinel) << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(covered, w * h);
}

INSTANTIATE_TEST_SUITE_P(Angles, QuadTurns,
                         ::testing::Values(TurnCase{0, false}, TurnCase{0, true},
                                           TurnCase{90, false}, TurnCase{90, true},
                                           TurnCase{180, false}, TurnCase{180, true},
                                           TurnCase{270, false}, TurnCase{-90, true}));

// Quads turned by hundreds of different angles, one after another, each draw
// as their own angle turns them: whole turns added to a quarter turn land
// every texel where the quarter turn alone puts it.
TEST_F(SoftwareRender, ManyAnglesInTurnEachDrawTheirOwnTurn) {
  Open(40, 30);
  const QuadId quad = QuadOver(MakeImage(6, 4, Distinct));
  const float quarters[4] = {90.0f, 180.0f, 270.0f, 360.0f};
  std::vector<uint32_t> expected[4];
  for (int q = 0; q < 4; ++q) {
    Fill(Sentinel);
    SetQuadAngle(quad, quarters[q], AngleAbsolute);
    Draw(quad, 10, 10);
    expected[q] = Frame();
  }
  for (int whole = 1; whole < 128; ++whole) {
    for (int q = 0; q < 4; ++q) {
      Fill(Sentinel);
      SetQuadAngle(quad, quarters[q] + 360.0f * static_cast<float>(whole), AngleAbsolute);
      Draw(quad, 10, 10);
      ASSERT_EQ(Frame(), expected[q]) << quarters[q] << " degrees plus " << whole << " turns";
    }
  }
}

TEST_F(SoftwareRender, NinetyDegreesPutsTheTopEdgeOnTheRight) {
  Open(20, 20);
  // Red top row, blue elsewhere.
  const QuadId quad = QuadOver(MakeImage(8, 8, [](int32_t, int32_t y) {
    return y == 0 ? Argb(255, 255, 0, 0) : Argb(255, 0, 0, 255);
  }));
  SetQuadAngle(quad, 90.0f, AngleAbsolute);
  Draw(quad, 4, 4);
  for (int32_t y = 4; y < 12; ++y) {
    EXPECT_EQ(Pixel(11, y), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(10, y), Rgb(0, 0, 255));
    EXPECT_EQ(Pixel(4, y), Rgb(0, 0, 255));
  }
}

TEST_F(SoftwareRender, FortyFiveDegreesCoversTheTurnedSquare) {
  Open(40, 40);
  Fill(Sentinel);
  // Four quadrants of different colours.
  const auto quadrant = [](int32_t x, int32_t y) {
    return Argb(255, x < 5 ? 200u : 40u, y < 5 ? 180u : 60u, 90);
  };
  const QuadId quad = QuadOver(MakeImage(10, 10, quadrant));
  SetQuadAngle(quad, 45.0f, AngleAbsolute);
  Draw(quad, 15, 15);

  const double r = std::sqrt(0.5);
  int covered = 0;
  int inside = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const double dx = x + 0.5 - 20;
      const double dy = y + 0.5 - 20;
      // Turn back by 45 degrees into image space.
      const double u = dx * r + dy * r + 5;
      const double v = -dx * r + dy * r + 5;
      const double margin = 0.01;
      if (Pixel(x, y) != Sentinel) ++covered;
      if (u > 0 && u < 10 && v > 0 && v < 10) ++inside;
      if (u > margin && u < 10 - margin && v > margin && v < 10 - margin) {
        ASSERT_NE(Pixel(x, y), Sentinel) << x << "," << y;
        if (std::fabs(u - 5) > 0.05 && std::fabs(v - 5) > 0.05) {
          ASSERT_EQ(Pixel(x, y), quadrant(u < 5 ? 0 : 9, v < 5 ? 0 : 9) & 0xFFFFFFu)
              << x << "," << y;
        }
      } else if (u < -margin || u > 10 + margin || v < -margin || v > 10 + margin) {
        ASSERT_EQ(Pixel(x, y), Sentinel) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(covered, inside);  // no centre lies within the margin here
}

TEST_F(SoftwareRender, HalfSizeSamplesTheSharedCorners) {
  Open(8, 8);
  // Channel values that are multiples of 4, so the mean of four is exact.
  const auto texel = [](int32_t x, int32_t y) {
    return Argb(255, static_cast<uint32_t>(x * 24 + y * 4), static_cast<uint32_t>(y * 28),
                static_cast<uint32_t>(200 - x * 8 - y * 16));
  };
  const Image image = MakeImage(8, 8, texel);
  const QuadId quad = QuadOver(image);
  SetQuadSize(quad, 4, 4);
  SetQuadSmoothing(1);
  Draw(quad, 2, 2);
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 4; ++i) {
      uint32_t mean = 0;
      for (int s = 0; s < 24; s += 8) {
        const uint32_t sum = Chan(texel(2 * i, 2 * j), s) + Chan(texel(2 * i + 1, 2 * j), s) +
                             Chan(texel(2 * i, 2 * j + 1), s) +
                             Chan(texel(2 * i + 1, 2 * j + 1), s);
        mean |= (sum / 4) << s;
      }
      EXPECT_EQ(Pixel(2 + i, 2 + j), mean) << i << "," << j;
    }
  }
  // Without smoothing the pixel centre falls on a corner and takes the texel
  // below and to the right of it.
  SetQuadSmoothing(0);
  Draw(quad, 2, 2);
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Pixel(2 + i, 2 + j), texel(2 * i + 1, 2 * j + 1) & 0xFFFFFFu);
    }
  }
}

TEST_F(SoftwareRender, BilinearClampsAtTheBorder) {
  Open(8, 8);
  const uint32_t c00 = Argb(255, 240, 0, 16);
  const uint32_t c10 = Argb(255, 0, 200, 64);
  const uint32_t c01 = Argb(255, 100, 40, 255);
  const uint32_t c11 = Argb(255, 8, 8, 8);
  const uint32_t corners[2][2] = {{c00, c10}, {c01, c11}};
  const QuadId quad =
      QuadOver(MakeImage(2, 2, [&](int32_t x, int32_t y) { return corners[y][x]; }));
  SetQuadSize(quad, 4, 4);
  SetQuadSmoothing(1);
  Draw(quad, 0, 0);
  // Doubled: pixel centres at 0.25, 0.75, 1.25, 1.75 texels, so the taps
  // (left, right, weight) are (-1, 0, 192), (0, 1, 64), (0, 1, 192), (1, 2, 64);
  // the outer ones look past the edge and see the edge texel twice.
  const int lo[4] = {0, 0, 0, 1};
  const int hi[4] = {0, 1, 1, 1};
  const uint32_t weight[4] = {192, 64, 192, 64};
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint32_t top = RefLerp(corners[lo[y]][lo[x]], corners[lo[y]][hi[x]], weight[x]);
      const uint32_t bottom = RefLerp(corners[hi[y]][lo[x]], corners[hi[y]][hi[x]], weight[x]);
      EXPECT_EQ(Pixel(x, y), RefLerp(top, bottom, weight[y]) & 0xFFFFFFu) << x << "," << y;
    }
  }
  EXPECT_EQ(Pixel(0, 0), c00 & 0xFFFFFFu);
  EXPECT_EQ(Pixel(3, 0), c10 & 0xFFFFFFu);
  EXPECT_EQ(Pixel(0, 3), c01 & 0xFFFFFFu);
  EXPECT_EQ(Pixel(3, 3), c11 & 0xFFFFFFu);
}

TEST_F(SoftwareRender, SmoothingTakesEffectAtOnceInsideAPass) {
  Open(8, 4);
  const QuadId quad = QuadOver(MakeImage(2, 1, [](int32_t x, int32_t) {
    return x == 0 ? Argb(255, 0, 0, 0) : Argb(255, 255, 255, 255);
  }));
  SetQuadSize(quad, 4, 1);
  BeginQuadPass();
  SetQuadSmoothing(1);
  DrawQuad(quad, 0, 0, 255);
  SetQuadSmoothing(0);
  DrawQuad(quad, 0, 1, 255);
  EndQuadPass();
  EXPECT_EQ(Pixel(1, 0), Rgb(63, 63, 63));  // 255 * 64 >> 8
  EXPECT_EQ(Pixel(1, 1), Rgb(0, 0, 0));
  EXPECT_EQ(Pixel(2, 1), Rgb(255, 255, 255));
}

// --- coverage rule ---------------------------------------------------------

struct TileCase {
  const char* name;
  int32_t width;
  int32_t height;
  float degrees;
  int32_t stepX;  // the neighbour's offset
  int32_t stepY;
};

class QuadTiles : public SoftwareRender, public ::testing::WithParamInterface<TileCase> {};

// Adjoining quads drawn additively with one unit of colour: every pixel of
// the pair's area gets exactly one unit, none two, none left out.
TEST_P(QuadTiles, NeighboursNeitherOverlapNorLeaveGaps) {
  const TileCase c = GetParam();
  Open(48, 48);
  const QuadId quad =
      QuadOver(MakeImage(c.width, c.height, [](int32_t, int32_t) { return Argb(255, 1, 1, 1); }));
  SetQuadAngle(quad, c.degrees, AngleAbsolute);
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  BeginQuadPass();
  for (int k = 0; k < 3; ++k) DrawQuad(quad, 16 + k * c.stepX, 16 + k * c.stepY, 255);
  EndQuadPass();
  int ones = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 48; ++x) {
      ASSERT_LE(Pixel(x, y), Rgb(1, 1, 1)) << c.name << " " << x << "," << y;
      if (Pixel(x, y) == Rgb(1, 1, 1)) ++ones;
    }
  }
  EXPECT_EQ(ones, 3 * c.width * c.height) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, QuadTiles,
    ::testing::Values(TileCase{"side_by_side", 4, 3, 0, 4, 0}, TileCase{"stacked", 4, 3, 0, 0, 3},
                      // Turned 3x2: its edges pass exactly through pixel centres.
                      TileCase{"turned_side_by_side", 3, 2, 90, 2, 0},
                      TileCase{"turned_stacked", 3, 2, 90, 0, 3},
                      TileCase{"turned_back_stacked", 3, 2, 270, 0, 3},
                      TileCase{"upside_down", 5, 3, 180, 5, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SoftwareRender, CentresOnEdgesFollowTheTopLeftRule) {
  Open(24, 24);
  Fill(Sentinel);
  const QuadId quad = QuadOver(MakeImage(3, 2, Distinct));
  SetQuadAngle(quad, 90.0f, AngleAbsolute);
  Draw(quad, 10, 10);
  // The turned quad spans x 10.5..12.5 and y 9.5..12.5: the left and top
  // edges' centres are in, the right and bottom edges' centres are out.
  for (int32_t y = 8; y < 14; ++y) {
    for (int32_t x = 9; x < 14; ++x) {
      const bool inside = x >= 10 && x <= 11 && y >= 9 && y <= 11;
      EXPECT_EQ(Pixel(x, y) != Sentinel, inside) << x << "," << y;
    }
  }
}

// --- opacity and blending --------------------------------------------------

struct OpacityCase {
  int32_t opacity;
  bool additive;
};

class QuadOpacity : public SoftwareRender, public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(QuadOpacity, OnlyTheLowEightBitsCount) {
  const OpacityCase c = GetParam();
  Open(12, 4);
  const uint32_t ground = Rgb(32, 64, 128);
  Fill(ground);
  const uint32_t texels[4] = {Argb(255, 200, 100, 30), Argb(128, 200, 100, 30),
                              Argb(1, 250, 250, 250), Argb(0, 255, 255, 255)};
  const QuadId quad = QuadOver(MakeImage(4, 1, [&](int32_t x, int32_t) { return texels[x]; }));
  SetQuadBlending(BlendSrcAlpha, c.additive ? BlendDestAlpha : BlendInvSrcAlpha);
  Draw(quad, 4, 1, c.opacity);
  for (int32_t i = 0; i < 4; ++i) {
    const uint32_t expected =
        c.additive ? RefAdd(ground, texels[i], c.opacity) : RefMix(ground, texels[i], c.opacity);
    EXPECT_EQ(Pixel(4 + i, 1), expected) << "opacity " << c.opacity << " texel " << i;
  }
  if ((c.opacity & 0xFF) == 0) {
    for (const uint32_t p : Frame()) EXPECT_EQ(p, ground);
  }
}

INSTANTIATE_TEST_SUITE_P(Opacities, QuadOpacity,
                         ::testing::Values(OpacityCase{255, false}, OpacityCase{255, true},
                                           OpacityCase{0, false}, OpacityCase{0, true},
                                           OpacityCase{256, false}, OpacityCase{256, true},
                                           OpacityCase{511, false}, OpacityCase{-1, true},
                                           OpacityCase{128, false}, OpacityCase{384, true},
                                           OpacityCase{196, true}, OpacityCase{4, true}));

TEST_F(SoftwareRender, FullOpacityShowsTheImageWithItsOwnAlpha) {
  Open(4, 1);
  const uint32_t ground = Rgb(10, 20, 30);
  Fill(ground);
  const QuadId quad = QuadOver(MakeImage(
      4, 1, [](int32_t x, int32_t) { return Argb(static_cast<uint32_t>(x * 85), 250, 130, 70); }));
  Draw(quad, 0, 0);
  EXPECT_EQ(Pixel(0, 0), ground);             // alpha 0 leaves the frame
  EXPECT_EQ(Pixel(3, 0), Rgb(250, 130, 70));  // alpha 255 replaces it
  EXPECT_EQ(Pixel(1, 0), RefMix(ground, Argb(85, 250, 130, 70), 255));
}

TEST_F(SoftwareRender, AddingTwiceSaturatesAndBlackAddsNothing) {
  Open(16, 8);
  // A particle-like image: flame colours in the middle, opaque black ground.
  const auto particle = [](int32_t x, int32_t y) {
    const bool middle = x >= 2 && x < 6 && y >= 2 && y < 6;
    return middle ? Argb(255, 200, static_cast<uint32_t>(60 + x * 20), 40) : Argb(255, 0, 0, 0);
  };
  const QuadId quad = QuadOver(MakeImage(8, 8, particle));
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  const uint32_t grey = Rgb(80, 80, 80);
  // Left half black, right half grey.
  const SpriteId greyHalf = Sprite(MakeImage(8, 8, [&](int32_t, int32_t) { return grey; }), 0);
  BlitSprite(greyHalf, 8, 0);
  BeginQuadPass();
  for (int k = 0; k < 2; ++k) {
    DrawQuad(quad, 0, 0, 255);
    DrawQuad(quad, 8, 0, 255);
  }
  EndQuadPass();
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      uint32_t twice = 0;
      for (int s = 0; s < 24; s += 8) {
        const uint32_t v = 2 * Chan(particle(x, y), s);
        twice |= (v > 255 ? 255 : v) << s;
      }
      EXPECT_EQ(Pixel(x, y), twice) << x << "," << y;
      if (particle(x, y) == Argb(255, 0, 0, 0)) {
        EXPECT_EQ(Pixel(8 + x, y), grey);
      }
    }
  }
  EXPECT_EQ(Pixel(2, 2), Rgb(255, 200, 80));
}

TEST_F(SoftwareRender, BlendPairChangesAtOnceAndOutlivesThePass) {
  Open(12, 2);
  const uint32_t ground = Rgb(100, 100, 100);
  Fill(ground);
  const uint32_t texel = Argb(128, 60, 200, 20);
  const QuadId quad = QuadOver(MakeImage(2, 2, [&](int32_t, int32_t) { return texel; }));
  BeginQuadPass();
  DrawQuad(quad, 0, 0, 255);  // the starting pair, 5/6
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  DrawQuad(quad, 3, 0, 255);
  EndQuadPass();
  BeginQuadPass();
  DrawQuad(quad, 6, 0, 255);  // still 5/7
  SetQuadBlending(BlendSrcAlpha, BlendInvSrcAlpha);
  DrawQuad(quad, 9, 0, 255);
  EndQuadPass();
  EXPECT_EQ(Pixel(0, 0), RefMix(ground, texel, 255));
  EXPECT_EQ(Pixel(3, 0), RefAdd(ground, texel, 255));
  EXPECT_EQ(Pixel(6, 1), RefAdd(ground, texel, 255));
  EXPECT_EQ(Pixel(9, 1), RefMix(ground, texel, 255));
  EXPECT_EQ(Pixel(2, 0), ground);
}

TEST_F(SoftwareRender, OtherBlendFactorsFollowTheirCodes) {
  Open(4, 1);
  const uint32_t ground = Rgb(100, 200, 50);
  Fill(ground);
  const uint32_t texel = Argb(255, 120, 80, 250);
  const QuadId quad = QuadOver(MakeImage(1, 1, [&](int32_t, int32_t) { return texel; }));
  BeginQuadPass();
  SetQuadBlending(2, 2);  // one, one: plain saturating sum
  DrawQuad(quad, 0, 0, 255);
  SetQuadBlending(1, 3);  // zero, source colour: modulate
  DrawQuad(quad, 1, 0, 255);
  SetQuadBlending(9, 1);  // destination colour, zero: modulate again
  DrawQuad(quad, 2, 0, 0);
  EndQuadPass();
  EXPECT_EQ(Pixel(0, 0), Rgb(220, 255, 255));
  EXPECT_EQ(Pixel(1, 0), Rgb(RoundDiv255(100 * 120), RoundDiv255(200 * 80), RoundDiv255(50 * 250)));
  EXPECT_EQ(Pixel(2, 0), Rgb(RoundDiv255(100 * 120), RoundDiv255(200 * 80), RoundDiv255(50 * 250)));
  EXPECT_EQ(Pixel(3, 0), ground);
}

// --- blits -------------------------------------------------------------------

struct BlitCase {
  int32_t x;
  int32_t y;
};

class Blits : public SoftwareRender, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(Blits, CopiesOnlyWhatLiesInTheFrame) {
  const BlitCase c = GetParam();
  Open(10, 8);
  Fill(Sentinel);
  // Alpha 0 everywhere: the copy is opaque whatever the sprite holds.
  const Image image = MakeImage(4, 3, [](int32_t x, int32_t y) {
    return Argb(static_cast<uint32_t>(x * 40) & 0x7Fu, static_cast<uint32_t>(x * 60), 9,
                static_cast<uint32_t>(y * 70 + 1));
  });
  const SpriteId sprite = Sprite(image);
  BlitSprite(sprite, c.x, c.y);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const int64_t i = static_cast<int64_t>(x) - c.x;
      const int64_t j = static_cast<int64_t>(y) - c.y;
      const uint32_t expected = (i >= 0 && i < 4 && j >= 0 && j < 3)
                                    ? image.pixels[static_cast<size_t>(j * 4 + i)] & 0xFFFFFFu
                                    : Sentinel;
      ASSERT_EQ(Pixel(x, y), expected)
          << "blit at " << c.x << "," << c.y << " pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, Blits,
                         ::testing::Values(BlitCase{3, 2}, BlitCase{0, 0}, BlitCase{6, 5},
                                           BlitCase{-2, 1}, BlitCase{8, 1}, BlitCase{2, -1},
                                           BlitCase{2, 6}, BlitCase{-3, -2}, BlitCase{9, 7},
                                           BlitCase{-4, 0}, BlitCase{10, 0}, BlitCase{0, -3},
                                           BlitCase{0, 8}, BlitCase{INT32_MAX, 0},
                                           BlitCase{INT32_MIN, INT32_MIN},
                                           BlitCase{-1, INT32_MAX}));

TEST_F(SoftwareRender, BlitOfALargerSpriteShowsItsTopLeftPart) {
  Open(5, 4);
  const Image image = MakeImage(9, 7, Distinct);
  BlitSprite(Sprite(image, 0), 0, 0);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Pixel(x, y), image.pixels[y * 9 + x] & 0xFFFFFFu);
  }
}

TEST_F(SoftwareRender, BlitDoesNothingInsideAPass) {
  Open(4, 4);
  Fill(Sentinel);
  const SpriteId sprite = Sprite(MakeImage(4, 4, Distinct), 0);
  BeginQuadPass();
  BlitSprite(sprite, 0, 0);
  EndQuadPass();
  for (const uint32_t p : Frame()) EXPECT_EQ(p, Sentinel);
  BlitSprite(sprite, 0, 0);
  EXPECT_EQ(Pixel(1, 1), Distinct(1, 1) & 0xFFFFFFu);
}

TEST_F(SoftwareRender, ClearFrameBlackensOnlyOutsideAPass) {
  ClearFrame();  // no surface: nothing to do
  Open(5, 3);
  Fill(Sentinel);
  BeginQuadPass();
  ClearFrame();
  EndQuadPass();
  for (const uint32_t p : Frame()) EXPECT_EQ(p, Sentinel);
  ClearFrame();
  for (const uint32_t p : Frame()) EXPECT_EQ(p, 0u);
}

// --- ids, surfaces and failures ------------------------------------------------

TEST_F(SoftwareRender, PickedIdsAreNeverZeroAndNeverShared) {
  Open(4, 4);
  const Image image = MakeImage(2, 2, Distinct);
  EXPECT_EQ(Sprite(image, KeepAll, 0), 0);
  EXPECT_EQ(CreateQuad(0, 0), 0);
  std::vector<int32_t> sprites;
  std::vector<int32_t> quads;
  for (int k = 0; k < 5; ++k) {
    sprites.push_back(Sprite(image));
    quads.push_back(CreateQuad(AnyId, sprites.back()));
  }
  EXPECT_EQ(Sprite(image, KeepAll, 7), 7);
  sprites.push_back(Sprite(image));
  for (size_t a = 0; a < sprites.size(); ++a) {
    EXPECT_GT(sprites[a], 0);
    if (a < quads.size()) {
      EXPECT_GT(quads[a], 0);
    }
    for (size_t b = a + 1; b < sprites.size(); ++b) {
      EXPECT_NE(sprites[a], sprites[b]);
      if (b < quads.size()) {
        EXPECT_NE(quads[a], quads[b]);
      }
    }
  }
}

TEST_F(SoftwareRender, FailuresReturnNoId) {
  Open(4, 4);
  const Image image = MakeImage(3, 2, Distinct);
  const std::vector<uint8_t> png = EncodeFixture(image);
  const std::vector<uint8_t> cut(png.begin(), png.end() - 20);
  EXPECT_EQ(DecodeSprite(AnyId, cut.data(), cut.size(), KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(0, cut.data(), cut.size(), KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(AnyId, nullptr, 0, KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(-7, png.data(), png.size(), KeepAll), NoId);
  EXPECT_EQ(SpriteWidth(0), 0);
  EXPECT_EQ(SpriteHeight(NoId), 0);

  const SpriteId plain = Sprite(image, SpriteKeepAlpha);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(SpriteWidth(plain), 3);
  EXPECT_EQ(SpriteHeight(plain), 2);
  EXPECT_EQ(CreateQuad(AnyId, plain), NoId);  // not quad capable
  EXPECT_EQ(CreateQuad(AnyId, 12345), NoId);  // no such sprite
  EXPECT_EQ(CreateQuad(AnyId, NoId), NoId);
  EXPECT_EQ(CreateQuad(-5, Sprite(image)), NoId);
  EXPECT_GT(CreateQuad(AnyId, Sprite(image, SpriteQuadCapable)), 0);
}

TEST_F(SoftwareRender, MissingIdsDrawNothing) {
  Open(8, 8);
  Fill(Sentinel);
  const std::vector<uint8_t> empty;
  const SpriteId failed = DecodeSprite(AnyId, empty.data(), 0, KeepAll);
  BlitSprite(failed, 0, 0);
  BlitSprite(0, 0, 0);
  BlitSprite(99, 0, 0);
  SetQuadAngle(99, 30.0f, AngleAbsolute);
  SetQuadSize(99, 4, 4);
  BeginQuadPass();
  DrawQuad(99, 0, 0, 255);
  DrawQuad(NoId, 0, 0, 255);
  DrawQuad(CreateQuad(AnyId, failed), 0, 0, 255);
  EndQuadPass();
  for (const uint32_t p : Frame()) EXPECT_EQ(p, Sentinel);
}

TEST_F(SoftwareRender, QuadsDrawOnlyInsideAPass) {
  Open(4, 4);
  const QuadId quad = QuadOver(MakeImage(4, 4, Distinct));
  DrawQuad(quad, 0, 0, 255);
  EXPECT_EQ(Pixel(0, 0), 0u);
  BeginQuadPass();
  DrawQuad(quad, 0, 0, 255);
  EndQuadPass();
  EXPECT_EQ(Pixel(0, 0), Distinct(0, 0) & 0xFFFFFFu);
}

TEST_F(SoftwareRender, EmptySizesAndFarPositionsDrawNothing) {
  Open(16, 16);
  Fill(Sentinel);
  const QuadId quad = QuadOver(MakeImage(4, 4, Distinct));
  struct Case {
    int32_t width, height, x, y;
    float degrees;
  };
  const Case cases[] = {
      {0, 4, 2, 2, 0},          {4, 0, 2, 2, 0},        {-3, 4, 2, 2, 0},
      {4, -3, 2, 2, 30},        {4, 4, 16, 2, 0},       {4, 4, -4, 2, 0},
      {4, 4, 2, -4, 0},         {4, 4, 2, 16, 0},       {4, 4, INT32_MAX, 2, 0},
      {4, 4, INT32_MIN, 2, 45}, {4, 4, 2, 3000000, 0},  {INT32_MAX, INT32_MAX, 0, 0, 0},
      {4, 4, 2, 2, NAN},        {4, 4, 2, 2, INFINITY},
  };
  BeginQuadPass();
  for (const Case& c : cases) {
    SetQuadSize(quad, c.width, c.height);
    SetQuadAngle(quad, c.degrees, AngleAbsolute);
    DrawQuad(quad, c.x, c.y, 255);
  }
  EndQuadPass();
  for (const uint32_t p : Frame()) EXPECT_EQ(p, Sentinel);
}

TEST_F(SoftwareRender, AnglesAddUpWhenRelative) {
  Open(24, 24);
  const QuadId quad = QuadOver(MakeImage(6, 4, Distinct));
  SetQuadAngle(quad, 0.0f, AngleAbsolute);
  SetQuadAngle(quad, 30.0f, AngleRelative);
  Draw(quad, 8, 8);
  const std::vector<uint32_t> relative = Frame();
  CloseRenderSurface();
  Open(24, 24);
  const QuadId again = QuadOver(MakeImage(6, 4, Distinct));
  SetQuadAngle(again, 30.0f, AngleAbsolute);
  Draw(again, 8, 8);
  EXPECT_EQ(Frame(), relative);
  // An absolute angle replaces what was there.
  SetQuadAngle(again, 90.0f, AngleRelative);
  SetQuadAngle(again, 30.0f, AngleAbsolute);
  Draw(again, 8, 8);
  EXPECT_EQ(Frame(), relative);
}

TEST_F(SoftwareRender, SurfaceSizesOutsideTheRangeFail) {
  for (const int32_t side : {0, -1, 16385, INT32_MIN}) {
    EXPECT_FALSE(OpenRenderSurface(0, 0, 0, side, 10, false, 0, 0)) << side;
    EXPECT_FALSE(OpenRenderSurface(0, 0, 0, 10, side, false, 0, 0)) << side;
    EXPECT_EQ(FrameWidth(), 0);
    EXPECT_EQ(FrameHeight(), 0);
    EXPECT_EQ(SoftwareFramePixels(), nullptr);
  }
  // Drawing without a surface does nothing and does not fail.
  const SpriteId sprite = Sprite(MakeImage(2, 2, Distinct));
  BlitSprite(sprite, 0, 0);
  BeginQuadPass();
  DrawQuad(CreateQuad(AnyId, sprite), 0, 0, 255);
  EndQuadPass();
  PresentFrame();
  EXPECT_EQ(SoftwarePresentCount(), 0);

  ASSERT_TRUE(OpenRenderSurface(0, 0, 0, 3, 2, true, 0, 0));
  EXPECT_EQ(FrameWidth(), 3);
  EXPECT_EQ(FrameHeight(), 2);
  for (const uint32_t p : Frame()) EXPECT_EQ(p, 0u);  // opened black
}

TEST_F(SoftwareRender, PresentKeepsTheFrameAndCallsTheHook) {
  Open(3, 2);
  Fill(Sentinel);
  struct Seen {
    int calls = 0;
    int32_t width = 0;
    uint32_t first = 0;
  } seen;
  SetSoftwarePresentHook(
      [](const uint32_t* pixels, int32_t width, int32_t, void* context) {
        auto* s = static_cast<Seen*>(context);
        ++s->calls;
        s->width = width;
        s->first = pixels[0];
      },
      &seen);
  PresentFrame();
  PresentFrame();
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.width, 3);
  EXPECT_EQ(seen.first, Sentinel);
  EXPECT_EQ(SoftwarePresentCount(), 2);
  for (const uint32_t p : Frame()) EXPECT_EQ(p, Sentinel);
}

TEST_F(SoftwareRender, CloseForgetsSpritesQuadsAndState) {
  Open(4, 4);
  const SpriteId sprite = Sprite(MakeImage(2, 2, Distinct));
  const QuadId quad = CreateQuad(AnyId, sprite);
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  SetQuadSmoothing(1);
  BeginQuadPass();
  CloseRenderSurface();
  EXPECT_EQ(SpriteWidth(sprite), 0);
  Open(4, 4);
  Fill(Rgb(100, 100, 100));
  DrawQuad(quad, 0, 0, 255);  // the pass was closed too
  const uint32_t half = Argb(128, 200, 0, 0);
  const QuadId fresh = QuadOver(MakeImage(2, 1, [&](int32_t, int32_t) { return half; }));
  Draw(fresh, 0, 0);
  EXPECT_EQ(Pixel(0, 0), RefMix(Rgb(100, 100, 100), half, 255));  // pair back to 5/6
  EXPECT_EQ(Pixel(2, 2), Rgb(100, 100, 100));
}

// --- the vector spans match the scalar reference --------------------------------

TEST_F(SoftwareRender, EverySpanLevelDrawsTheSameBits) {
  std::mt19937 random(7);
  const auto next = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  // Noise, an opaque black band (skipped when adding) and a clear band
  // (skipped when mixing).
  const Image texture = MakeImage(40, 36, [&](int32_t x, int32_t y) {
    if (y >= 12 && y < 18) return Argb(255, 0, 0, 0);
    if (x >= 20 && x < 26) return Argb(0, static_cast<uint32_t>(next(0, 255)), 5, 9);
    return static_cast<uint32_t>(random());
  });
  // The same, fully opaque: its own, alpha-free shading route.
  Image opaque = texture;
  for (uint32_t& p : opaque.pixels) p |= 0xFF000000u;
  // Blobs in the middle of a black, opaque ground (as the particle) and of a
  // clear ground (as the shot): most of the quad is left out unvisited.
  const auto blob = [&](uint32_t ground) {
    return MakeImage(30, 26, [&, ground](int32_t x, int32_t y) {
      const int32_t dx = x - 14;
      const int32_t dy = y - 12;
      return dx * dx + dy * dy < 60 ? static_cast<uint32_t>(random()) | 0x01000000u : ground;
    });
  };
  const Image flame = blob(Argb(255, 0, 0, 0));
  const Image glow = blob(Argb(0, 90, 10, 200));
  const Image background = MakeImage(
      150, 110, [&](int32_t, int32_t) { return static_cast<uint32_t>(random()) & 0xFFFFFFu; });
  struct Draw {
    int32_t width, height, x, y, opacity, source, destination, smooth;
    float degrees;
  };
  std::vector<Draw> draws;
  const int32_t pairs[][2] = {{5, 6}, {5, 7}, {5, 7}, {5, 6}, {2, 2}, {3, 4}};
  for (int k = 0; k < 600; ++k) {
    Draw d{};
    const int kind = next(0, 9);
    d.width = kind == 0 ? next(1, 3) : (kind == 1 ? next(200, 400) : next(1, 90));
    d.height = kind == 0 ? next(1, 3) : (kind == 1 ? next(200, 400) : next(1, 90));
    d.x = next(-60, 160);
    d.y = next(-60, 120);
    d.opacity = next(-300, 600);
    const int pair = next(0, 5);
    d.source = pairs[pair][0];
    d.destination = pairs[pair][1];
    d.smooth = next(0, 1);
    d.degrees = next(0, 3) == 0 ? static_cast<float>(next(0, 3) * 90)
                                : static_cast<float>(next(-100000, 100000)) / 97.0f;
    draws.push_back(d);
  }

  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2,
                                  SoftwareSpans::Wide, SoftwareSpans::Widest,
                                  SoftwareSpans::Simd128};
  constexpr int Levels = sizeof levels / sizeof levels[0];
  std::vector<uint32_t> frames[Levels];
  for (int level = 0; level < Levels; ++level) {
    CloseRenderSurface();
    SetSoftwareSpans(levels[level]);
    Open(150, 110);
    BlitSprite(Sprite(background, 0), 0, 0);
    const QuadId quads[4] = {QuadOver(texture), QuadOver(opaque), QuadOver(flame), QuadOver(glow)};
    BeginQuadPass();
    for (size_t k = 0; k < draws.size(); ++k) {
      const Draw& d = draws[k];
      const QuadId quad = quads[k % 4];
      SetQuadBlending(d.source, d.destination);
      SetQuadSmoothing(d.smooth);
      SetQuadAngle(quad, d.degrees, AngleAbsolute);
      SetQuadSize(quad, d.width, d.height);
      DrawQuad(quad, d.x, d.y, d.opacity);
    }
    EndQuadPass();
    frames[level] = Frame();
  }
  for (int level = 1; level < Levels; ++level) {
    ASSERT_EQ(frames[level].size(), frames[0].size());
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) {
      if (frames[level][i] != frames[0][i]) ++differing;
      EXPECT_EQ(frames[level][i] >> 24, 0u);  // the frame never holds alpha
    }
    EXPECT_EQ(differing, 0u) << "span level " << level;
  }
  // The draws did reach the frame.
  EXPECT_NE(frames[0], background.pixels);
}

// Particles skip the columns whose lookups cannot reach the flame; the
// scalar level visits every covered pixel, so each particle must draw the
// same bits at every level. The flame is ragged and its outermost texels are
// bright, so that even the faintest bilinear share of them shows; one flame
// touches the image's edge (its rows are cut only where lookups stay inside
// the image). One particle at a time, so that no sum saturates.
TEST_F(SoftwareRender, ParticlesLeaveOutOnlyPixelsTheyWouldNotChange) {
  std::mt19937 random(29);
  const auto next = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  };
  // Radius per direction round the centre: a cloud with deep notches.
  const auto flame = [&](int32_t size, int32_t centreX, int32_t centreY) {
    std::vector<int32_t> reach(16);
    for (int32_t& r : reach) r = next(size / 6, size / 2);
    return MakeImage(size, size, [&, size, centreX, centreY](int32_t x, int32_t y) {
      const int32_t dx = x - centreX;
      const int32_t dy = y - centreY;
      const double turn = std::atan2(dy, dx) / (2.0 * 3.14159265358979) + 0.5;
      const int32_t r = reach[static_cast<size_t>(turn * 16.0) % 16];
      const int32_t d2 = dx * dx + dy * dy;
      if (d2 >= r * r) return Argb(255, 0, 0, 0);
      if (d2 >= (r - 1) * (r - 1)) return Argb(255, 255, 255, 255);
      return Argb(255, static_cast<uint32_t>(next(0, 99)), static_cast<uint32_t>(next(0, 99)),
                  static_cast<uint32_t>(next(1, 99)));
    });
  };
  const Image flames[3] = {flame(64, 32, 31), flame(48, 20, 27), flame(40, 6, 20)};
  const Image background = MakeImage(
      140, 100, [&](int32_t, int32_t) { return static_cast<uint32_t>(random()) & 0x1F1F1Fu; });
  Open(140, 100);
  const SpriteId ground = Sprite(background, 0);
  const QuadId quads[3] = {QuadOver(flames[0]), QuadOver(flames[1]), QuadOver(flames[2])};
  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2,
                                  SoftwareSpans::Wide, SoftwareSpans::Widest,
                                  SoftwareSpans::Simd128};
  constexpr int Levels = sizeof levels / sizeof levels[0];
  size_t differing[Levels] = {};
  size_t changed = 0;
  for (int k = 0; k < 300; ++k) {
    const QuadId quad = quads[k % 3];
    const int32_t size = next(40, 90);
    const int32_t x = next(-70, 130);
    const int32_t y = next(-70, 90);
    const int32_t opacity = next(1, 255);
    const int32_t smooth = next(0, 3) != 0;
    SetQuadAngle(quad, static_cast<float>(next(-36000, 36000)) / 100.0f, AngleAbsolute);
    SetQuadSize(quad, size, size);
    std::vector<uint32_t> reference;
    for (int level = 0; level < Levels; ++level) {
      SetSoftwareSpans(levels[level]);
      BlitSprite(ground, 0, 0);
      BeginQuadPass();
      SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
      SetQuadSmoothing(smooth);
      DrawQuad(quad, x, y, opacity);
      EndQuadPass();
      const std::vector<uint32_t> frame = Frame();
      if (level == 0) {
        reference = frame;
        changed += frame != background.pixels;
      }
      for (size_t i = 0; i < frame.size(); ++i) differing[level] += frame[i] != reference[i];
    }
  }
  EXPECT_EQ(differing[1], 0u) << "SSE2";
  EXPECT_EQ(differing[2], 0u) << "AVX2, texel pairs";
  EXPECT_EQ(differing[3], 0u) << "widest";
  EXPECT_EQ(differing[4], 0u) << "portable 128-bit (the web page's)";
  EXPECT_GT(changed, 200u);  // most particles did reach the frame
}

// At low opacity the faint texels add nothing, and particles leave out the
// pixels whose lookups reach only them. Rings two texels wide round a
// bright core, at each threshold's value and one above it, drawn at the
// opacities where that value just adds nothing and just adds 1: every
// level must draw what the scalar reference, which visits every covered
// pixel, draws; and the faint pixels must really be left out.
TEST_F(SoftwareRender, FaintTexelsAreLeftOutOnlyWhereTheyAddNothing) {
  const uint32_t ringValues[] = {64, 65, 33, 32, 17, 16, 13, 12, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  const Image flame = MakeImage(80, 80, [&](int32_t x, int32_t y) {
    const int32_t dx = x - 40;
    const int32_t dy = y - 40;
    const auto r = static_cast<size_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // The core, and a spark off at the edge, bright enough for every level.
    if (r < 4 || (x >= 76 && y < 3)) return Argb(255, 250, 200, 150);
    const size_t ring = (r - 4) / 2;
    if (ring >= sizeof ringValues / sizeof ringValues[0]) return Argb(255, 0, 0, 0);
    const uint32_t c = ringValues[ring];
    // The value in one channel only, a different one ring by ring.
    return Argb(255, ring % 3 == 0 ? c : 0, ring % 3 == 1 ? c : 0, ring % 3 == 2 ? c : 0);
  });
  Open(120, 120);
  const SpriteId ground = Sprite(MakeImage(120, 120, [](int32_t, int32_t) { return Rgb(3, 2, 1); }), 0);
  const QuadId quad = QuadOver(flame);
  SetQuadSize(quad, 90, 90);
  std::vector<int32_t> opacities = {255, 1};
  for (const uint32_t t : {1, 2, 3, 4, 6, 8, 12, 16, 32, 64}) {
    opacities.push_back(static_cast<int32_t>(127 / t));
    opacities.push_back(static_cast<int32_t>(127 / t) + 1);
  }
  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2,
                                  SoftwareSpans::Wide, SoftwareSpans::Widest,
                                  SoftwareSpans::Simd128};
  int64_t shadedAt[2] = {};  // the widest level's pixels at opacity 255 and at 1
  for (const int32_t opacity : opacities) {
    for (const int32_t smooth : {1, 0}) {
      std::vector<uint32_t> reference;
      for (const SoftwareSpans level : levels) {
        SetSoftwareSpans(level);
        BlitSprite(ground, 0, 0);
        SetQuadAngle(quad, 17.0f, AngleAbsolute);
        const int64_t before = SoftwareCounts().shadedPixels;
        BeginQuadPass();
        SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
        SetQuadSmoothing(smooth);
        DrawQuad(quad, 15, 14, opacity);
        EndQuadPass();
        const int64_t shaded = SoftwareCounts().shadedPixels - before;
        if (level == SoftwareSpans::Widest && smooth == 1 && (opacity == 255 || opacity == 1)) {
          shadedAt[opacity == 255 ? 0 : 1] = shaded;
        }
        if (level == SoftwareSpans::Scalar) {
          reference = Frame();
          continue;
        }
        ASSERT_EQ(Frame(), reference) << "opacity " << opacity << ", smooth " << smooth
                                      << ", level " << static_cast<int>(level);
      }
    }
  }
  // Opacity 1 leaves out all but the core, its first rings and the spark.
  EXPECT_LT(shadedAt[1] * 4, shadedAt[0]);
}

}  // namespace
}  // namespace velmora
