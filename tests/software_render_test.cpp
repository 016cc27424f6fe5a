// What is the software renderer's own, beyond the render facility's
// contract (tests/contract/, which runs on this backend too at tolerance 0):
// its coverage rule and the turned square's edges, its 8-bit bilinear
// sampling, far and empty quads in the rasterizer, the surface in memory and
// its present hook, and its span levels, which must all draw the scalar
// reference's very bits, content cuts included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/render.h"
#include "raster/damage.h"
#include "raster/draw_counts.h"
#include "raster/frame.h"
#include "raster/raster.h"
#include "raster/spans.h"
#include "tests/png_fixtures.h"
#include "tests/test_images.h"

namespace velmora {
namespace {

using testing::Argb;
using testing::Channel;
using testing::Distinct;
using testing::EncodeFixture;
using testing::MakeImage;
using testing::Rgb;

constexpr SpriteFlags KeepAll = SpriteQuadCapable | SpriteKeepAlpha;
constexpr uint32_t Sentinel = 0x00123456u;

// The documented 8-bit bilinear step, per channel.
uint32_t RefLerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8)
    out |= ((Channel(a, s) * (256 - f) + Channel(b, s) * f) >> 8) << s;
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
    SetSoftwareFrameStore(SoftwareFrameStore{});
  }

  void Open(int32_t width, int32_t height) {
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, width, height, false, 0, 0));
  }

  static SpriteId Sprite(const Image& image, SpriteFlags flags = KeepAll, SpriteId id = AnyId) {
    const std::vector<uint8_t> png = EncodeFixture(image);
    return DecodeSprite(id, png.data(), png.size(), flags);
  }

  static QuadId QuadOver(const Image& image) { return CreateQuad(AnyId, Sprite(image)); }

  // Covers the whole frame with one colour, through an opaque blit.
  static void Fill(uint32_t colour) {
    const SpriteId ground =
        Sprite(MakeImage(FrameWidth(), FrameHeight(), [&](int32_t, int32_t) { return colour; }),
               SpriteNoFlags);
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

// --- geometry and sampling -------------------------------------------------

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
        const uint32_t sum = Channel(texel(2 * i, 2 * j), s) + Channel(texel(2 * i + 1, 2 * j), s) +
                             Channel(texel(2 * i, 2 * j + 1), s) +
                             Channel(texel(2 * i + 1, 2 * j + 1), s);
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

TEST_F(SoftwareRender, SurfaceSizesOutsideTheRangeFail) {
  for (const int32_t side : {0, -1, MaxFrameSide + 1, INT32_MIN}) {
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

// A backend may lend the frame's memory (a window system's shared image):
// the frame is drawn there, cleared as it opens, the lender is told before
// the first drawing after each present (not again until the next), and the
// memory goes back as the surface closes. A lender with none to give
// leaves the frame its own memory.
TEST_F(SoftwareRender, LentFrameMemoryIsDrawnInAndGivenBack) {
  struct Lender {
    std::vector<uint32_t> memory = std::vector<uint32_t>(6, Sentinel);
    bool give = true;
    int lent = 0;
    int waits = 0;
    uint32_t* back = nullptr;
  } lender;
  SoftwareFrameStore store;
  store.context = &lender;
  store.lend = [](NativeWindow, int32_t width, int32_t height, void* context) -> uint32_t* {
    auto& l = *static_cast<Lender*>(context);
    ++l.lent;
    return l.give && width * height == 6 ? l.memory.data() : nullptr;
  };
  store.takeBack = [](uint32_t* pixels, void* context) {
    static_cast<Lender*>(context)->back = pixels;
  };
  store.beforeDrawing = [](uint32_t* pixels, void* context) {
    ++static_cast<Lender*>(context)->waits;
    return pixels;
  };
  SetSoftwareFrameStore(store);

  Open(3, 2);
  EXPECT_EQ(SoftwareFramePixels(), lender.memory.data());
  EXPECT_TRUE(SoftwareFrameLent());
  for (const uint32_t p : lender.memory) EXPECT_EQ(p, 0u);  // cleared
  Fill(0x00ABCDEFu);
  Fill(0x00ABCDEFu);
  EXPECT_EQ(lender.waits, 1);  // once for the frame, however many draws
  for (const uint32_t p : lender.memory) EXPECT_EQ(p, 0x00ABCDEFu);
  PresentFrame();
  EXPECT_EQ(lender.waits, 1);  // presenting is no drawing
  ClearFrame();
  EXPECT_EQ(lender.waits, 2);
  CloseRenderSurface();
  EXPECT_EQ(lender.back, lender.memory.data());
  EXPECT_FALSE(SoftwareFrameLent());

  // A frame of a size the lender does not give: the renderer's own memory,
  // nothing to give back, no waits.
  lender.back = nullptr;
  Open(4, 4);
  EXPECT_NE(SoftwareFramePixels(), nullptr);
  EXPECT_NE(SoftwareFramePixels(), lender.memory.data());
  EXPECT_FALSE(SoftwareFrameLent());
  Fill(Sentinel);
  EXPECT_EQ(lender.waits, 2);
  // The store goes away while the surface is open: what it lent still goes
  // back to it, and a new surface draws in its own memory.
  CloseRenderSurface();
  Open(3, 2);
  SetSoftwareFrameStore(SoftwareFrameStore{});
  CloseRenderSurface();
  EXPECT_EQ(lender.back, lender.memory.data());
  Open(3, 2);
  EXPECT_NE(SoftwareFramePixels(), lender.memory.data());
  EXPECT_EQ(lender.lent, 3);
}

// A lender may hand over other memory before a frame is drawn (a buffer the
// compositor has let go of): memory new to the frame, or memory it was
// drawn in before and left as it was. Either way the frames come out as
// they would in one memory, the memory left is not written, and each
// present's damage covers all that differs from the picture before.
TEST_F(SoftwareRender, LentFrameMovesToTheMemoryHandedOver) {
  const int32_t width = 160;
  const int32_t height = 24;
  // A ground blitted again each frame (restored only under what moved),
  // a new ground from frame 6 on, and a quad moving over it by more than
  // a tile a frame.
  struct Run {
    SpriteId grounds[2] = {AnyId, AnyId};
    QuadId ship = AnyId;
  } run;
  const auto start = [&] {
    Open(width, height);
    for (uint32_t g = 0; g < 2; ++g) {
      run.grounds[g] = Sprite(MakeImage(width, height,
                                        [g](int32_t x, int32_t y) {
                                          return Argb(255, 16 * (x % 8), 9 * (y % 16), 70 + 90 * g);
                                        }),
                              SpriteNoFlags);
    }
    run.ship =
        QuadOver(MakeImage(9, 7, [](int32_t x, int32_t) { return Argb(255, 240, 20 * x, 40); }));
  };
  const auto draw = [&](int frame) {
    BlitSprite(run.grounds[frame < 6 ? 0 : 1], 0, 0);
    Draw(run.ship, 3 + 17 * frame, 3 + 5 * (frame % 3));
    PresentFrame();
  };
  constexpr int Frames = 9;
  std::vector<std::vector<uint32_t>> expected;
  start();
  for (int frame = 0; frame < Frames; ++frame) {
    draw(frame);
    expected.push_back(Frame());
  }
  CloseRenderSurface();

  // The memory handed over for each frame: back and forth between two,
  // a third new one, and (frame 7) one left before the ground changed.
  const int handedOver[Frames] = {0, 1, 0, 1, 2, 1, 1, 0, 2};
  struct Lender {
    std::vector<uint32_t> memory[3];
    int want = 0;
    uint32_t* back = nullptr;
  } lender;
  for (auto& m : lender.memory) m.assign(static_cast<size_t>(width * height), Sentinel);
  SoftwareFrameStore store;
  store.context = &lender;
  store.lend = [](NativeWindow, int32_t, int32_t, void* context) -> uint32_t* {
    return static_cast<Lender*>(context)->memory[0].data();
  };
  store.takeBack = [](uint32_t* pixels, void* context) {
    static_cast<Lender*>(context)->back = pixels;
  };
  store.beforeDrawing = [](uint32_t*, void* context) {
    auto& l = *static_cast<Lender*>(context);
    return l.memory[l.want].data();
  };
  SetSoftwareFrameStore(store);
  start();
  std::vector<uint32_t> before(static_cast<size_t>(width * height), 0u);  // opened black
  for (int frame = 0; frame < Frames; ++frame) {
    lender.want = handedOver[frame];
    const std::vector<uint32_t> others[2] = {lender.memory[(lender.want + 1) % 3],
                                             lender.memory[(lender.want + 2) % 3]};
    draw(frame);
    ASSERT_EQ(SoftwareFramePixels(), lender.memory[lender.want].data());
    EXPECT_EQ(Frame(), expected[static_cast<size_t>(frame)]) << "frame " << frame;
    EXPECT_EQ(lender.memory[(lender.want + 1) % 3], others[0]) << "frame " << frame;
    EXPECT_EQ(lender.memory[(lender.want + 2) % 3], others[1]) << "frame " << frame;
    const SoftwareDamage damage = SoftwarePresentDamage();
    const std::vector<uint32_t> now = Frame();
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y * width + x);
        if (now[at] == before[at]) continue;
        bool covered = false;
        for (int32_t k = 0; k < damage.count; ++k) {
          const SoftwareRect& r = damage.rects[k];
          covered = covered || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
        }
        ASSERT_TRUE(covered) << "frame " << frame << " changed at " << x << "," << y;
      }
    }
    before = now;
  }
  CloseRenderSurface();
  EXPECT_EQ(lender.back, lender.memory[handedOver[Frames - 1]].data());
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
    int32_t width, height, x, y, opacity;
    BlendFactor source, destination;
    int32_t smooth;
    float degrees;
  };
  std::vector<Draw> draws;
  const BlendFactor pairs[][2] = {{BlendSrcAlpha, BlendInvSrcAlpha},
                                  {BlendSrcAlpha, BlendDestAlpha},
                                  {BlendSrcAlpha, BlendDestAlpha},
                                  {BlendSrcAlpha, BlendInvSrcAlpha},
                                  {BlendOne, BlendOne},
                                  {BlendSrcColor, BlendInvSrcColor}};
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

  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2, SoftwareSpans::Wide,
                                  SoftwareSpans::Widest, SoftwareSpans::Simd128};
  constexpr int Levels = sizeof levels / sizeof levels[0];
  std::vector<uint32_t> frames[Levels];
  for (int level = 0; level < Levels; ++level) {
    CloseRenderSurface();
    SetSoftwareSpans(levels[level]);
    Open(150, 110);
    BlitSprite(Sprite(background, SpriteNoFlags), 0, 0);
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
  EXPECT_FALSE(std::ranges::equal(frames[0], background.pixels));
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
  const SpriteId ground = Sprite(background, SpriteNoFlags);
  const QuadId quads[3] = {QuadOver(flames[0]), QuadOver(flames[1]), QuadOver(flames[2])};
  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2, SoftwareSpans::Wide,
                                  SoftwareSpans::Widest, SoftwareSpans::Simd128};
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
        changed += !std::ranges::equal(frame, background.pixels);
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
  const SpriteId ground =
      Sprite(MakeImage(120, 120, [](int32_t, int32_t) { return Rgb(3, 2, 1); }), SpriteNoFlags);
  const QuadId quad = QuadOver(flame);
  SetQuadSize(quad, 90, 90);
  std::vector<int32_t> opacities = {255, 1};
  for (const uint32_t t : {1, 2, 3, 4, 6, 8, 12, 16, 32, 64}) {
    opacities.push_back(static_cast<int32_t>(127 / t));
    opacities.push_back(static_cast<int32_t>(127 / t) + 1);
  }
  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2, SoftwareSpans::Wide,
                                  SoftwareSpans::Widest, SoftwareSpans::Simd128};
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

// The 128-bit spans divide by 255 in 16-bit lanes, natively as the
// shading's Div255 and on the web page (which has no high half of a 16-bit
// product) as (y + (y >> 8)) >> 8 with y = x + 128, staying within 16 bits.
// Only the native form runs here, so both are held to round(x / 255) over
// every value the shading divides.
TEST(SpanArithmetic, BothFormsOfDivisionBy255RoundToNearest) {
  for (uint32_t x = 0; x <= 255u * 255u; ++x) {
    const uint32_t nearest = (x + 127u) / 255u;
    const uint32_t y = x + 128u;
    const uint32_t web = (y + (y >> 8)) >> 8;
    ASSERT_EQ(software::Div255(x), nearest) << x;
    ASSERT_EQ(web, nearest) << x;
    ASSERT_LE(y + (y >> 8), 0xFFFFu) << x;
  }
}

}  // namespace
}  // namespace velmora
