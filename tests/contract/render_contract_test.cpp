// The render facility's contract, run against every backend that can run
// here: natively on the software reference, and under Wine on Direct3D 9.
// It checks what the battle relies on through platform/render.h alone, so a
// backend that drifts from the others fails here. Colours are compared with
// the documented formulas, within the backend's shading tolerance.
#include "tests/contract/render_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "imaging/png.h"
#include "platform/render.h"
#include "tests/test_images.h"

namespace velmora {
namespace {

using testing::Argb;
using testing::Channel;
using testing::Distinct;
using testing::MakeImage;
using testing::Plain;
using testing::RefAdd;
using testing::RefMix;
using testing::Rgb;
using testing::RoundDiv255;

// The default flags for test sprites: every sprite can back a quad and keeps its alpha, so
// blending tests see the texel alpha they encoded.
constexpr SpriteFlags KeepAll = SpriteQuadCapable | SpriteKeepAlpha;
// A fill colour drawn under the thing being tested, so any pixel still showing it was left alone;
// its top byte is 0, so it compares directly against the 24-bit colours that At returns.
constexpr uint32_t Sentinel = 0x00123456u;

// Each test starts with no surface and the PNG decoder registered, and closes its surface at the
// end, so sprites, quads and drawing state never carry from one test into the next.
class RenderContract : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseRenderSurface();
    RegisterPngDecoder();
  }
  void TearDown() override { CloseRenderSurface(); }

  // The contract hooks open a surface the test can read back; the frame must then report exactly
  // the asked size.
  static void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(contract::OpenSurface(width, height));
    ASSERT_EQ(FrameWidth(), width);
    ASSERT_EQ(FrameHeight(), height);
  }
  // Images reach the backend as PNG bytes through DecodeSprite, the same path real assets take; an
  // encode failure gives NoId, which later calls treat as a missing sprite.
  static SpriteId Sprite(const Image& image, SpriteFlags flags = KeepAll, SpriteId id = AnyId) {
    std::vector<uint8_t> png;
    if (!EncodePng(image, true, png)) return NoId;
    return DecodeSprite(id, png.data(), png.size(), flags);
  }
  // A failed decode passes NoId on to CreateQuad, which then yields NoId too, as
  // FailuresReturnNoId checks.
  static QuadId QuadOver(const Image& image) { return CreateQuad(AnyId, Sprite(image)); }
  // A plain sprite of the frame's own size blitted at the origin covers every pixel, and a blit is
  // opaque, so the whole frame becomes the colour.
  static void Fill(uint32_t colour) {
    BlitSprite(Sprite(Plain(FrameWidth(), FrameHeight(), colour), SpriteNoFlags), 0, 0);
  }
  // EXPECT rather than ASSERT: a failed read is recorded and the caller gets an empty image.
  static Image Frame() {
    Image frame;
    EXPECT_TRUE(contract::ReadFrame(frame));
    return frame;
  }
  // Row-major lookup; the alpha byte is dropped so comparisons concern colour only, whatever alpha
  // the backend reads back.
  static uint32_t At(const Image& frame, int32_t x, int32_t y) {
    return frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFFu;
  }
  // True when every channel lies within `tolerance` of the expected colour.
  static bool Near(uint32_t actual, uint32_t expected, int32_t tolerance) {
    // Shifts 0, 8 and 16 cover the three colour bytes; alpha is not compared. With tolerance 6, a
    // channel of 100 read as 94 passes and 93 fails.
    for (int s = 0; s < 24; s += 8) {
      const int32_t d =
          static_cast<int32_t>(Channel(actual, s)) - static_cast<int32_t>(Channel(expected, s));
      if (std::abs(d) > tolerance) return false;
    }
    return true;
  }
  // The colour is masked to 24 bits, so callers may pass Argb values; the first mismatch stops the
  // check and reports its position.
  static void ExpectEverywhere(uint32_t colour) {
    const Image frame = Frame();
    for (int32_t y = 0; y < frame.height; ++y) {
      for (int32_t x = 0; x < frame.width; ++x) {
        ASSERT_EQ(At(frame, x, y), colour & 0xFFFFFFu) << x << "," << y;
      }
    }
  }
  // One quad in a pass of its own, at full opacity unless told otherwise.
  static void Draw(QuadId quad, int32_t x, int32_t y, int32_t opacity = 255) {
    BeginQuadPass();
    DrawQuad(quad, x, y, opacity);
    EndQuadPass();
  }
};

// A fresh surface is all black, and presenting neither clears nor swaps the frame: the fill
// survives two presents in a row.
TEST_F(RenderContract, SurfaceOpensBlackAndPresentingKeepsTheFrame) {
  Open(24, 16);
  ExpectEverywhere(0);
  Fill(0x00345678u);
  PresentFrame();
  ExpectEverywhere(0x00345678u);
  PresentFrame();
  ExpectEverywhere(0x00345678u);
}

// --- blits and clears ----------------------------------------------------------

struct BlitCase {
  // The name becomes the instance's suffix in test output.
  const char* name;
  // The sprite's top-left corner in frame pixels, far outside the frame in some cases.
  int32_t x, y;
};

class ContractBlits : public RenderContract, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(ContractBlits, CopyTexelsOpaqueOnPixelsClippedToTheFrame) {
  const BlitCase c = GetParam();
  Open(10, 8);
  // Filling first lets the check tell covered pixels (the texel) from untouched ones (the
  // sentinel).
  Fill(Sentinel);
  // Texels that all differ, with alpha below a half and 0 in the first
  // column: the copy is opaque whatever alpha the sprite keeps.
  const Image image = MakeImage(4, 3, [](int32_t x, int32_t y) {
    // Alpha is x * 40 masked to 7 bits: 0, 40, 80 and 120 for columns 0 to 3, all below a half, so
    // a blit that blended would show the sentinel through.
    return Argb(static_cast<uint32_t>(x * 40) & 0x7Fu, static_cast<uint32_t>(x * 60), 9,
                static_cast<uint32_t>(y * 70 + 1));
  });
  const SpriteId sprite = Sprite(image);
  ASSERT_GT(sprite, 0);
  BlitSprite(sprite, c.x, c.y);
  const Image frame = Frame();
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      // 64-bit arithmetic, because with positions such as INT32_MIN the difference x - c.x
      // overflows 32 bits: for x = 9 it is 2147483657.
      const int64_t i = static_cast<int64_t>(x) - c.x;
      const int64_t j = static_cast<int64_t>(y) - c.y;
      const bool covered = i >= 0 && i < 4 && j >= 0 && j < 3;
      const uint32_t expected =
          covered ? image.pixels[static_cast<size_t>(j * 4 + i)] & 0xFFFFFFu : Sentinel;
      ASSERT_EQ(At(frame, x, y), expected) << x << "," << y;
    }
  }
}

// Positions fully inside, on both corners, cut on each side, just clear of each edge (which must
// draw nothing), and at the extremes of int32 where clipping arithmetic could overflow.
INSTANTIATE_TEST_SUITE_P(
    Positions, ContractBlits,
    ::testing::Values(BlitCase{"inside", 3, 2}, BlitCase{"top_left_corner", 0, 0},
                      BlitCase{"bottom_right_corner", 6, 5}, BlitCase{"cut_left", -2, 1},
                      BlitCase{"cut_right", 8, 1}, BlitCase{"cut_top", 2, -1},
                      BlitCase{"cut_bottom", 2, 6}, BlitCase{"cut_left_top", -3, -2},
                      BlitCase{"cut_left_top_less", -2, -1}, BlitCase{"cut_right_bottom", 9, 7},
                      BlitCase{"just_left", -4, 0}, BlitCase{"just_right", 10, 0},
                      BlitCase{"just_above", 0, -3}, BlitCase{"just_below", 0, 8},
                      BlitCase{"far_right", INT32_MAX, 0}, BlitCase{"far_left", -2000000000, 5},
                      BlitCase{"far_left_top", INT32_MIN, INT32_MIN},
                      BlitCase{"far_below", -1, INT32_MAX}),
    [](const auto& param) { return std::string(param.param.name); });

// A sprite larger than the frame is clipped, not scaled: the frame shows its top-left 5 by 4
// texels.
TEST_F(RenderContract, ABlitOfALargerSpriteShowsItsTopLeftPart) {
  Open(5, 4);
  const Image image = MakeImage(9, 7, Distinct);
  BlitSprite(Sprite(image, SpriteNoFlags), 0, 0);
  const Image frame = Frame();
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      // The image's row stride is its width, 9.
      ASSERT_EQ(At(frame, x, y), image.pixels[static_cast<size_t>(y * 9 + x)] & 0xFFFFFFu)
          << x << "," << y;
    }
  }
}

TEST_F(RenderContract, BlitsAndClearsHappenOnlyOutsideAPass) {
  // ClearFrame with no surface must be harmless.
  ClearFrame();  // no surface: nothing to do
  Open(8, 8);
  Fill(0x00404040u);
  const SpriteId distinct = Sprite(MakeImage(8, 8, Distinct), SpriteNoFlags);
  // Inside a pass both the blit and the clear are ignored, so the fill must survive them.
  BeginQuadPass();
  BlitSprite(distinct, 0, 0);
  ClearFrame();
  EndQuadPass();
  ExpectEverywhere(0x00404040u);
  // Once the pass is over the same blit takes effect, and a clear turns the frame black.
  BlitSprite(distinct, 0, 0);
  EXPECT_EQ(At(Frame(), 1, 1), Distinct(1, 1) & 0xFFFFFFu);
  ClearFrame();
  ExpectEverywhere(0);
}

// --- geometry --------------------------------------------------------------------

TEST_F(RenderContract, AnUnturnedQuadAtItsSizePutsEachTexelOnOnePixel) {
  Open(16, 12);
  const QuadId quad = QuadOver(MakeImage(6, 5, Distinct));
  ASSERT_GT(quad, 0);
  // An unturned quad's position is its top-left corner, so texel (i, j) belongs on pixel (4 + i, 3
  // + j).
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

// degrees is the absolute angle set on the quad; smooth chooses bilinear over nearest filtering.
struct TurnCase {
  float degrees;
  bool smooth;
};

class ContractTurns : public RenderContract, public ::testing::WithParamInterface<TurnCase> {};

// At multiples of 90 degrees every covered pixel shows exactly one texel,
// nearest or bilinear: the image turned clockwise about its centre (at 90
// its top edge faces +x), and nothing else changes.
TEST_P(ContractTurns, TexelsLandWhereTheTurnPutsThem) {
  const TurnCase c = GetParam();
  Open(40, 30);
  Fill(Sentinel);
  const int32_t w = 6;
  const int32_t h = 4;
  const Image image = MakeImage(w, h, Distinct);
  const QuadId quad = QuadOver(image);
  // Smoothing is global drawing state, set before the pass here.
  SetQuadSmoothing(c.smooth ? 1 : 0);
  SetQuadAngle(quad, c.degrees, AngleAbsolute);
  Draw(quad, 10, 10);
  const Image frame = Frame();

  // Rounded to quarter turns and reduced mod 4 by masking: -90 gives -1, whose low two bits are 3,
  // so it is checked as 270.
  const int turns = static_cast<int>(std::lround(c.degrees / 90.0f)) & 3;
  int covered = 0;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      // The pixel centre relative to the image centre, turned back.
      const double dx = x + 0.5 - 10 - w / 2.0;
      const double dy = y + 0.5 - 10 - h / 2.0;
      double bx = dx;
      double by = dy;
      // Each branch undoes a clockwise turn in y-down coordinates: at one turn the offset (2, 0)
      // right of centre comes from (0, -2), the middle of the top edge.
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
      // The quad's centre lies on whole pixel coordinates, so u and v are always halves and never
      // exactly 0 or the edge; the strict bounds pick each texel's one pixel.
      if (u > 0 && u < w && v > 0 && v < h) {
        ++covered;
        const uint32_t texel =
            image.pixels[static_cast<size_t>(v) * w + static_cast<size_t>(u)] & 0xFFFFFFu;
        ASSERT_TRUE(Near(At(frame, x, y), texel, contract::ShadingTolerance()))
            << "pixel " << x << "," << y << ": " << std::hex << At(frame, x, y) << " for " << texel;
      } else {
        // Outside the footprint no tolerance applies: filtering must not bleed a single step onto
        // the sentinel.
        ASSERT_EQ(At(frame, x, y), Sentinel) << "pixel " << x << "," << y;
      }
    }
  }
  // Each texel shows on exactly one pixel, 24 in all, whichever turn.
  EXPECT_EQ(covered, w * h);
}

// -90 is only run smoothed and 270 only unsmoothed; both land on the same layout.
INSTANTIATE_TEST_SUITE_P(Angles, ContractTurns,
                         ::testing::Values(TurnCase{0, false}, TurnCase{0, true},
                                           TurnCase{90, false}, TurnCase{90, true},
                                           TurnCase{180, false}, TurnCase{180, true},
                                           TurnCase{270, false}, TurnCase{-90, true}));

TEST_F(RenderContract, NinetyDegreesRelativePutsTheTopEdgeOnTheRight) {
  Open(12, 12);
  const QuadId quad = QuadOver(MakeImage(4, 4, Distinct));
  // An absolute 0 first, so the relative 90 starts from a known angle.
  SetQuadAngle(quad, 0.0f, AngleAbsolute);
  SetQuadAngle(quad, 90.0f, AngleRelative);
  Draw(quad, 4, 4);
  const Image frame = Frame();
  // Turned clockwise about its centre: texel (i, j) lands on (3 - j, i).
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 4; ++i) {
      // Texel (0, 0), the top-left, lands on (7, 4): the top-right pixel of the 4 by 4 footprint.
      ASSERT_TRUE(Near(At(frame, 4 + 3 - j, 4 + i), Distinct(i, j) & 0xFFFFFFu,
                       contract::ShadingTolerance()))
          << i << "," << j;
    }
  }
}

// Quads turned by hundreds of different angles, one after another, each draw
// as their own angle turns them: whole turns added to a quarter turn land
// every texel where the quarter turn alone puts it.
TEST_F(RenderContract, ManyAnglesInTurnEachDrawTheirOwnTurn) {
  Open(40, 30);
  const QuadId quad = QuadOver(MakeImage(6, 4, Distinct));
  const float quarters[4] = {90.0f, 180.0f, 270.0f, 360.0f};
  // The reference frames for 90, 180, 270 and 360 degrees, each drawn on a fresh sentinel fill.
  ImagePixels expected[4];
  for (int q = 0; q < 4; ++q) {
    Fill(Sentinel);
    SetQuadAngle(quad, quarters[q], AngleAbsolute);
    Draw(quad, 10, 10);
    expected[q] = Frame().pixels;
  }
  // Up to 127 extra turns, angles to 46080 degrees; these float sums are whole numbers far below 2
  // to the 24, so each is exact, and the frames are compared bit for bit, not within tolerance.
  for (int whole = 1; whole < 128; ++whole) {
    for (int q = 0; q < 4; ++q) {
      Fill(Sentinel);
      SetQuadAngle(quad, quarters[q] + 360.0f * static_cast<float>(whole), AngleAbsolute);
      Draw(quad, 10, 10);
      ASSERT_EQ(Frame().pixels, expected[q])
          << quarters[q] << " degrees plus " << whole << " turns";
    }
  }
}

TEST_F(RenderContract, AnglesAddUpWhenRelative) {
  Open(24, 24);
  const QuadId quad = QuadOver(MakeImage(6, 4, Distinct));
  SetQuadAngle(quad, 0.0f, AngleAbsolute);
  SetQuadAngle(quad, 30.0f, AngleRelative);
  Draw(quad, 8, 8);
  const ImagePixels relative = Frame().pixels;
  // Reopening gives a second black frame, so the absolute draw starts from the same pixels as the
  // relative one.
  CloseRenderSurface();
  Open(24, 24);
  const QuadId again = QuadOver(MakeImage(6, 4, Distinct));
  SetQuadAngle(again, 30.0f, AngleAbsolute);
  Draw(again, 8, 8);
  EXPECT_EQ(Frame().pixels, relative);
  // An absolute angle replaces what was there.
  SetQuadAngle(again, 90.0f, AngleRelative);
  SetQuadAngle(again, 30.0f, AngleAbsolute);
  Draw(again, 8, 8);
  EXPECT_EQ(Frame().pixels, relative);
}

TEST_F(RenderContract, SmoothingTakesEffectAtOnceInsideAPass) {
  Open(8, 4);
  // One black and one white texel stretched to 4 by 1, so pixels 1 and 2 fall between the two
  // texel centres.
  const QuadId quad = QuadOver(MakeImage(2, 1, [](int32_t x, int32_t) {
    return x == 0 ? Argb(255, 0, 0, 0) : Argb(255, 255, 255, 255);
  }));
  SetQuadSize(quad, 4, 1);
  BeginQuadPass();
  // The smoothing switch between draws in one pass must apply to the very next draw.
  SetQuadSmoothing(1);
  DrawQuad(quad, 0, 0, 255);
  SetQuadSmoothing(0);
  DrawQuad(quad, 0, 1, 255);
  EndQuadPass();
  const Image frame = Frame();
  // A quarter of the way from black to white; the software reference's
  // 8-bit weights give 255 * 64 >> 8.
  EXPECT_TRUE(Near(At(frame, 1, 0), Rgb(63, 63, 63), contract::ShadingTolerance()))
      << std::hex << At(frame, 1, 0);
  // Unsmoothed, pixel 1 samples at u = 0.75 in texel 0 (black) and pixel 2 at u = 1.25 in texel 1
  // (white), exactly.
  EXPECT_EQ(At(frame, 1, 1), Rgb(0, 0, 0));
  EXPECT_EQ(At(frame, 2, 1), Rgb(255, 255, 255));
}

// --- opacity and blending --------------------------------------------------

class ContractOpacity : public RenderContract, public ::testing::WithParamInterface<int32_t> {};

// Texels of alpha 255 (replaces), 128, 85, 1 and 0 (leaves the frame) under
// both pairs: alpha = texel alpha * (opacity mod 256) / 255.
TEST_P(ContractOpacity, OnlyTheLowEightBitsCountUnderBothPairs) {
  const int32_t opacity = GetParam();
  const uint32_t ground = Rgb(32, 64, 128);
  const uint32_t texels[5] = {Argb(255, 200, 100, 30), Argb(128, 200, 100, 30),
                              Argb(85, 250, 130, 70), Argb(1, 250, 250, 250),
                              Argb(0, 255, 255, 255)};
  // Each blend pair gets a fresh surface; the adding pair uses the destination alpha as the
  // destination factor.
  for (const bool adding : {false, true}) {
    Open(12, 4);
    Fill(ground);
    SetQuadBlending(BlendSrcAlpha, adding ? BlendDestAlpha : BlendInvSrcAlpha);
    Draw(QuadOver(MakeImage(5, 1, [&](int32_t x, int32_t) { return texels[x]; })), 4, 1, opacity);
    const Image frame = Frame();
    for (int32_t i = 0; i < 5; ++i) {
      const uint32_t expected =
          adding ? RefAdd(ground, texels[i], opacity) : RefMix(ground, texels[i], opacity);
      ASSERT_TRUE(Near(At(frame, 4 + i, 1), expected, contract::ShadingTolerance()))
          << "opacity " << opacity << (adding ? " adding" : " mixing") << " texel " << i << ": "
          << std::hex << At(frame, 4 + i, 1) << " for " << expected;
    }
    // Opacities whose low byte is 0, such as 0 and 256, must leave every pixel exactly as it was.
    if ((opacity & 0xFF) == 0) {
      ExpectEverywhere(ground);  // nothing at all, not almost
    }
    CloseRenderSurface();
  }
}

// 256 counts as 0, 511 and -1 as 255, 384 as 128; 196 and 4 are ordinary values.
INSTANTIATE_TEST_SUITE_P(Opacities, ContractOpacity,
                         ::testing::Values(255, 0, 256, 128, 511, -1, 384, 196, 4));

TEST_F(RenderContract, AddingTwiceSaturatesAndBlackAddsNothing) {
  Open(16, 8);
  // A particle-like image: flame colours in the middle, opaque black ground.
  const auto particle = [](int32_t x, int32_t y) {
    const bool middle = x >= 2 && x < 6 && y >= 2 && y < 6;
    return middle ? Argb(255, 200, static_cast<uint32_t>(60 + x * 20), 40) : Argb(255, 0, 0, 0);
  };
  const QuadId quad = QuadOver(MakeImage(8, 8, particle));
  // The adding pair is set before the pass and applies to every draw in it.
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  // Left half black, right half a colour of its own.
  const uint32_t ground = 0x00102030u;
  // The right 8 by 8 half gets its own colour; the left half stays black from the opening.
  BlitSprite(Sprite(Plain(8, 8, ground), SpriteNoFlags), 8, 0);
  BeginQuadPass();
  // Each half receives the particle twice, so sums can exceed 255 and must clamp.
  for (int k = 0; k < 2; ++k) {
    DrawQuad(quad, 0, 0, 255);
    DrawQuad(quad, 8, 0, 255);
  }
  EndQuadPass();
  const Image frame = Frame();
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      for (const uint32_t under : {0u, ground}) {
        const int32_t at = under == 0 ? x : 8 + x;
        uint32_t twice = 0;
        for (int s = 0; s < 24; s += 8) {
          // Per channel the ground plus twice the texel, clamped: at (2, 2) red 2 * 200 clamps to
          // 255, green 2 * 100 is 200, blue 2 * 40 is 80.
          twice |= std::min(255u, Channel(under, s) + 2 * Channel(particle(x, y), s)) << s;
        }
        // Black texels must leave the ground exactly, not within tolerance.
        if (particle(x, y) == Argb(255, 0, 0, 0)) {
          ASSERT_EQ(At(frame, at, y), under) << at << "," << y;  // black adds nothing
        } else {
          ASSERT_TRUE(Near(At(frame, at, y), twice, contract::ShadingTolerance()))
              << at << "," << y << ": " << std::hex << At(frame, at, y) << " for " << twice;
        }
      }
    }
  }
  EXPECT_TRUE(Near(At(frame, 2, 2), Rgb(255, 200, 80), contract::ShadingTolerance()));
}

TEST_F(RenderContract, TheBlendPairChangesAtOnceAndOutlivesThePass) {
  Open(12, 2);
  const uint32_t ground = Rgb(100, 100, 100);
  Fill(ground);
  const uint32_t texel = Argb(128, 60, 200, 20);
  const QuadId quad = QuadOver(Plain(2, 2, texel));
  BeginQuadPass();
  // A fresh surface starts with the mixing pair, source alpha over inverse source alpha.
  DrawQuad(quad, 0, 0, 255);  // the starting pair: mixing
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  DrawQuad(quad, 3, 0, 255);  // adding, in the same pass
  EndQuadPass();
  BeginQuadPass();
  DrawQuad(quad, 6, 0, 255);  // still adding in the next pass
  SetQuadBlending(BlendSrcAlpha, BlendInvSrcAlpha);
  DrawQuad(quad, 9, 0, 255);
  EndQuadPass();
  const Image frame = Frame();
  const int32_t t = contract::ShadingTolerance();
  EXPECT_TRUE(Near(At(frame, 0, 0), RefMix(ground, texel, 255), t));
  EXPECT_TRUE(Near(At(frame, 3, 0), RefAdd(ground, texel, 255), t));
  // Rows 0 and 1 both belong to the 2 by 2 quads, so either row shows a quad's blend.
  EXPECT_TRUE(Near(At(frame, 6, 1), RefAdd(ground, texel, 255), t));
  EXPECT_TRUE(Near(At(frame, 9, 1), RefMix(ground, texel, 255), t));
  // The column between the first two quads is untouched.
  EXPECT_EQ(At(frame, 2, 0), ground);
}

TEST_F(RenderContract, OtherBlendFactorsFollowTheirCodes) {
  Open(4, 1);
  const uint32_t ground = Rgb(100, 200, 50);
  Fill(ground);
  const uint32_t texel = Argb(255, 120, 80, 250);
  const QuadId quad = QuadOver(Plain(1, 1, texel));
  BeginQuadPass();
  // 100 + 120 is 220; 200 + 80 and 50 + 250 clamp at 255.
  SetQuadBlending(BlendOne, BlendOne);  // plain saturating sum
  DrawQuad(quad, 0, 0, 255);
  // Destination times source colour over 255, rounded, per channel.
  SetQuadBlending(BlendZero, BlendSrcColor);  // modulate
  DrawQuad(quad, 1, 0, 255);
  SetQuadBlending(BlendDestColor, BlendZero);  // modulate again
  // Drawn at opacity 0, yet expected modulated: neither of these factors uses alpha, so opacity
  // does not hold the draw back.
  DrawQuad(quad, 2, 0, 0);
  EndQuadPass();
  const Image frame = Frame();
  const uint32_t modulated =
      Rgb(RoundDiv255(100 * 120), RoundDiv255(200 * 80), RoundDiv255(50 * 250));
  const int32_t t = contract::ShadingTolerance();
  EXPECT_TRUE(Near(At(frame, 0, 0), Rgb(220, 255, 255), t)) << std::hex << At(frame, 0, 0);
  EXPECT_TRUE(Near(At(frame, 1, 0), modulated, t)) << std::hex << At(frame, 1, 0);
  EXPECT_TRUE(Near(At(frame, 2, 0), modulated, t)) << std::hex << At(frame, 2, 0);
  // The fourth pixel received no draw.
  EXPECT_EQ(At(frame, 3, 0), ground);
}

// --- passes, ids and failures --------------------------------------------------

TEST_F(RenderContract, QuadsDrawOnlyInsideAPassAndOnlyWithArea) {
  Open(8, 8);
  Fill(Sentinel);
  const QuadId quad = QuadOver(MakeImage(4, 4, Distinct));
  // Outside a pass DrawQuad does nothing.
  DrawQuad(quad, 0, 0, 255);  // no pass
  BeginQuadPass();
  // Zero or negative width or height gives no area, so none of these draws may touch a pixel.
  for (const auto& size : {std::pair{0, 4}, {4, 0}, {-4, 4}, {4, -4}, {-4, -4}}) {
    SetQuadSize(quad, size.first, size.second);
    DrawQuad(quad, 4, 4, 255);
  }
  EndQuadPass();
  ExpectEverywhere(Sentinel);
  // The size set on a quad stays with it, so it is restored before the final draw.
  SetQuadSize(quad, 4, 4);
  Draw(quad, 0, 0);  // in a pass, at its size: it draws
  EXPECT_TRUE(Near(At(Frame(), 0, 0), Distinct(0, 0) & 0xFFFFFFu, contract::ShadingTolerance()));
}

TEST_F(RenderContract, PickedIdsAreNeverZeroAndNeverShared) {
  Open(4, 4);
  const Image image = MakeImage(3, 2, Distinct);
  // Asking for id 0, for a sprite or a quad, yields 0.
  EXPECT_EQ(Sprite(image, KeepAll, 0), 0);
  EXPECT_EQ(CreateQuad(0, 0), 0);
  std::vector<int32_t> sprites;
  std::vector<int32_t> quads;
  for (int k = 0; k < 5; ++k) {
    sprites.push_back(Sprite(image));
    quads.push_back(CreateQuad(AnyId, sprites.back()));
  }
  // Chosen ids among picked ones: picking goes round them.
  for (const SpriteId chosen : {7, 5000}) {
    sprites.push_back(Sprite(image, KeepAll, chosen));
    EXPECT_EQ(sprites.back(), chosen);
    sprites.push_back(Sprite(image));
  }
  // Only five quads were made, so quad ids are checked for the first five indices alone.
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
  EXPECT_EQ(SpriteWidth(sprites[0]), 3);
  EXPECT_EQ(SpriteHeight(sprites[0]), 2);
}

TEST_F(RenderContract, FailuresReturnNoId) {
  Open(4, 4);
  const Image image = MakeImage(3, 2, Distinct);
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(image, true, png));
  // Cutting 20 bytes off the end leaves a PNG that must fail to decode.
  const std::vector<uint8_t> cut(png.begin(), png.end() - 20);
  EXPECT_EQ(DecodeSprite(AnyId, cut.data(), cut.size(), KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(0, cut.data(), cut.size(), KeepAll), NoId);
  EXPECT_EQ(DecodeSprite(AnyId, nullptr, 0, KeepAll), NoId);
  // A negative chosen id is refused even with valid data.
  EXPECT_EQ(DecodeSprite(-7, png.data(), png.size(), KeepAll), NoId);
  EXPECT_EQ(SpriteWidth(0), 0);
  EXPECT_EQ(SpriteWidth(NoId), 0);
  EXPECT_EQ(SpriteHeight(NoId), 0);
  EXPECT_EQ(SpriteHeight(12345), 0);

  const SpriteId plain = Sprite(image, SpriteKeepAlpha);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(SpriteWidth(plain), 3);
  EXPECT_EQ(SpriteHeight(plain), 2);
  // A sprite decoded without SpriteQuadCapable cannot back a quad.
  EXPECT_EQ(CreateQuad(AnyId, plain), NoId);  // not quad capable
  EXPECT_EQ(CreateQuad(AnyId, 12345), NoId);  // no such sprite
  EXPECT_EQ(CreateQuad(AnyId, NoId), NoId);
  // A negative chosen quad id is refused even over a valid sprite.
  EXPECT_EQ(CreateQuad(-5, Sprite(image)), NoId);
  EXPECT_GT(CreateQuad(AnyId, Sprite(image, SpriteQuadCapable)), 0);
}

TEST_F(RenderContract, MissingIdsDrawNothing) {
  Open(8, 8);
  Fill(Sentinel);
  const std::vector<uint8_t> empty;
  const SpriteId failed = DecodeSprite(AnyId, empty.data(), 0, KeepAll);
  BlitSprite(failed, 0, 0);
  BlitSprite(0, 0, 0);
  BlitSprite(99, 0, 0);
  BlitSprite(NoId, 0, 0);
  SetQuadAngle(99, 30.0f, AngleAbsolute);
  SetQuadSize(99, 4, 4);
  BeginQuadPass();
  DrawQuad(99, 0, 0, 255);
  DrawQuad(NoId, 0, 0, 255);
  // A quad made over a failed decode must be NoId and draw nothing.
  DrawQuad(CreateQuad(AnyId, failed), 0, 0, 255);
  EndQuadPass();
  ExpectEverywhere(Sentinel);
}

TEST_F(RenderContract, AQuadKeepsTheImageItWasMadeOver) {
  Open(4, 4);
  const SpriteId sprite = Sprite(Plain(4, 4, Argb(255, 10, 200, 10)), KeepAll, 3);
  const QuadId quad = CreateQuad(AnyId, sprite);
  // Decoding again into id 3 replaces the sprite under that id.
  ASSERT_EQ(Sprite(Plain(2, 2, Argb(255, 200, 10, 10)), KeepAll, 3), 3);  // same id, new image
  EXPECT_EQ(SpriteWidth(3), 2);
  // The quad still draws its original 4 by 4 image in the first colour, over the whole frame.
  Draw(quad, 0, 0);
  ExpectEverywhere(0x000AC80Au);
}

TEST_F(RenderContract, ClosingForgetsSpritesQuadsAndDrawingState) {
  Open(4, 4);
  const SpriteId sprite = Sprite(Plain(2, 2, Argb(255, 9, 9, 9)));
  const QuadId quad = CreateQuad(AnyId, sprite);
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  SetQuadSmoothing(1);
  BeginQuadPass();
  // Closing while a pass is open must end the pass too.
  CloseRenderSurface();
  EXPECT_EQ(SpriteWidth(sprite), 0);
  EXPECT_EQ(FrameWidth(), 0);
  // Without a surface nothing decodes and nothing draws.
  EXPECT_EQ(Sprite(Plain(2, 2, Argb(255, 9, 9, 9))), NoId);
  Open(4, 4);
  const uint32_t ground = Rgb(100, 100, 100);
  Fill(ground);
  // Outside a pass on the new surface, this draw does nothing.
  DrawQuad(quad, 0, 0, 255);  // the pass closed with the surface
  BeginQuadPass();
  // Inside a pass the old quad id still draws nothing: closing dropped it.
  DrawQuad(quad, 2, 2, 255);  // and the quad is gone
  EndQuadPass();
  ExpectEverywhere(ground);
  const uint32_t half = Argb(128, 200, 0, 0);
  // A half-alpha texel must mix, showing the blend pair reset to its default by the close.
  Draw(QuadOver(Plain(2, 1, half)), 0, 0);  // the pair is back to mixing
  const Image frame = Frame();
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      // Only the 2 by 1 quad's pixels at the top-left change; all others keep the ground.
      if (y == 0 && x < 2) {
        EXPECT_TRUE(Near(At(frame, x, y), RefMix(ground, half, 255), contract::ShadingTolerance()))
            << std::hex << At(frame, x, y) << " for " << RefMix(ground, half, 255);
      } else {
        EXPECT_EQ(At(frame, x, y), ground) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
