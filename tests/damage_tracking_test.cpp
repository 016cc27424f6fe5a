// Damage tracking on the software renderer: a battle with many explosions,
// and everything that could mislead the tracking (clears, other blits, the
// starfield decoded anew, frames without a starfield, tiles of it on large
// frames), run twice, once copying every blit in full, and compared frame
// by frame. The tracked run must really leave most of the copying out, and
// the damage it reports to presenters must hold every change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <vector>

#include "assets/assets.h"
#include "platform/render.h"
#include "raster/damage.h"
#include "raster/draw_counts.h"
#include "raster/frame.h"
#include "shell/battle_frame.h"

namespace velmora {
namespace {

// What may happen before a frame's RunFrame.
enum class Before {
  Nothing,
  Clear,              // ClearFrame
  ShiftedStarfield,   // the starfield blitted a few pixels off
  ShipBlit,           // another sprite blitted opaque over the battle
  StarfieldDecoded,   // the starfield decoded anew into its sprite id
  FrameWithoutStars,  // a frame of quads presented without a starfield
  StarfieldTwice,     // the starfield blitted at its place, then RunFrame's
};

struct TrackingCase {
  const char* name;
  int32_t width;
  int32_t height;
  int frames;
  int explosionEvery;  // frames between extra explosions
  std::map<int, Before> events;
};

void PrintTo(const TrackingCase& c, std::ostream* out) { *out << c.name; }

struct RunResult {
  std::vector<uint64_t> hashes;
  int64_t blitPixels = 0;  // copied plus restored
  int64_t framePixels = 0;
  int32_t damageFaults = 0;       // changed pixels outside the presented damage
  int32_t smallDamageFrames = 0;  // frames reporting under a quarter of the frame
};

uint64_t Hash(const uint32_t* pixels, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
  return hash;
}

void DrawStarlessFrame(std::mt19937& random, int32_t width, int32_t height) {
  BeginQuadPass();
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  for (int k = 0; k < 6; ++k) {
    SetQuadSize(0, 70, 70);
    SetQuadAngle(0, static_cast<float>(random() % 360), AngleAbsolute);
    DrawQuad(0, static_cast<int32_t>(random() % static_cast<uint32_t>(width)) - 35,
             static_cast<int32_t>(random() % static_cast<uint32_t>(height)) - 35, 150);
  }
  SetQuadBlending(BlendSrcAlpha, BlendInvSrcAlpha);
  EndQuadPass();
  PresentFrame();
}

RunResult RunBattle(const TrackingCase& c, bool tracking) {
  RunResult result;
  SetSoftwareDamageTracking(tracking);
  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  std::mt19937 engine(23);
  std::mt19937 random(5);  // extra explosions and events
  EXPECT_TRUE(OpenRenderSurface(0, 0, 0, c.width, c.height, true, 0, 0));
  StartBattleScene(scene, images, c.width, c.height, MersenneSource(engine));
  const size_t count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  std::vector<uint32_t> previous(SoftwareFramePixels(), SoftwareFramePixels() + count);
  const SoftwareDrawCounts start = SoftwareCounts();

  for (int frame = 0; frame < c.frames; ++frame) {
    if (frame % c.explosionEvery == 0) {
      // Anywhere, edges and beyond them included.
      SpawnExplosion(scene.battle, static_cast<int32_t>(random() % (c.width + 80u)) - 40,
                     static_cast<int32_t>(random() % (c.height + 80u)) - 40);
    }
    const auto event = c.events.find(frame);
    switch (event == c.events.end() ? Before::Nothing : event->second) {
      case Before::Nothing:
        break;
      case Before::Clear:
        ClearFrame();
        break;
      case Before::ShiftedStarfield:
        BlitSprite(scene.backgroundSprite, 5, -3);
        break;
      case Before::ShipBlit:
        BlitSprite(scene.battle.sprites.shipSlots[2].sprite, c.width / 3, c.height / 4);
        break;
      case Before::StarfieldDecoded:
        DecodeSprite(scene.backgroundSprite, images.background.data, images.background.size,
                     SpriteNoFlags);
        break;
      case Before::FrameWithoutStars:
        DrawStarlessFrame(random, c.width, c.height);
        previous.assign(SoftwareFramePixels(), SoftwareFramePixels() + count);
        break;
      case Before::StarfieldTwice:
        BlitSprite(scene.backgroundSprite, 0, 0);
        break;
    }
    RunFrame(scene);
    const uint32_t* pixels = SoftwareFramePixels();
    result.hashes.push_back(Hash(pixels, count));

    // Every pixel that changed since the last present lies in the damage.
    const SoftwareDamage damage = SoftwarePresentDamage();
    std::vector<uint8_t> inside(count, 0);
    int64_t area = 0;
    for (int32_t k = 0; k < damage.count; ++k) {
      const SoftwareRect& r = damage.rects[k];
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= c.width &&
                  r.y + r.height <= c.height);
      for (int32_t y = r.y; y < r.y + r.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
          const size_t at = static_cast<size_t>(y) * c.width + x;
          EXPECT_EQ(inside[at], 0) << "rectangles overlap at " << x << "," << y;
          inside[at] = 1;
        }
      }
      area += int64_t{r.width} * r.height;
    }
    for (size_t i = 0; i < count; ++i) {
      result.damageFaults += pixels[i] != previous[i] && inside[i] == 0;
    }
    result.smallDamageFrames += area * 4 < static_cast<int64_t>(count);
    previous.assign(pixels, pixels + count);
  }
  const SoftwareDrawCounts end = SoftwareCounts();
  result.blitPixels =
      (end.copiedPixels - start.copiedPixels) + (end.restoredPixels - start.restoredPixels);
  result.framePixels = static_cast<int64_t>(count) * c.frames;
  ShutdownParticles(scene.battle);
  CloseRenderSurface();
  SetSoftwareDamageTracking(true);
  return result;
}

class DamageTracking : public ::testing::TestWithParam<TrackingCase> {};

TEST_P(DamageTracking, FramesMatchFullRedrawsFrameByFrame) {
  const TrackingCase& c = GetParam();
  const RunResult full = RunBattle(c, false);
  const RunResult tracked = RunBattle(c, true);
  ASSERT_EQ(tracked.hashes.size(), full.hashes.size());
  for (size_t frame = 0; frame < full.hashes.size(); ++frame) {
    ASSERT_EQ(tracked.hashes[frame], full.hashes[frame]) << c.name << ", frame " << frame;
  }
  // The full run copies the whole frame every tick; the tracked one must
  // copy and restore far less, or it tracked nothing.
  EXPECT_GE(full.blitPixels, full.framePixels);
  EXPECT_LT(tracked.blitPixels * 3, full.framePixels) << c.name;
  EXPECT_EQ(tracked.damageFaults, 0) << c.name;
  EXPECT_EQ(full.damageFaults, 0) << c.name;
  // Most tracked frames report only a small part of the frame as changed
  // (under a quarter).
  EXPECT_GT(tracked.smallDamageFrames * 2, c.frames) << c.name;
  std::printf("%s: tracked blits %.3f of the frames, %d of %d frames with small damage\n", c.name,
              static_cast<double>(tracked.blitPixels) / static_cast<double>(full.framePixels),
              tracked.smallDamageFrames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Battles, DamageTracking,
                         ::testing::Values(
                             // A long run, an explosion every few frames, and each event twice.
                             TrackingCase{"SmallFrame",
                                          960,
                                          540,
                                          420,
                                          16,
                                          {{40, Before::Clear},
                                           {41, Before::Clear},
                                           {90, Before::ShiftedStarfield},
                                           {130, Before::ShipBlit},
                                           {131, Before::ShipBlit},
                                           {170, Before::StarfieldDecoded},
                                           {210, Before::FrameWithoutStars},
                                           {250, Before::StarfieldTwice},
                                           {300, Before::FrameWithoutStars},
                                           {301, Before::FrameWithoutStars},
                                           {350, Before::ShiftedStarfield},
                                           {351, Before::StarfieldDecoded},
                                           {400, Before::StarfieldTwice},
                                           {401, Before::Clear}}},
                             // Larger than the starfield: four tiles, three of them cut by the
                             // frame's edges, explosions across their seams.
                             TrackingCase{"TiledFrame",
                                          2000,
                                          1120,
                                          80,
                                          2,
                                          {{20, Before::ShiftedStarfield},
                                           {35, Before::ShipBlit},
                                           {50, Before::StarfieldDecoded},
                                           {60, Before::FrameWithoutStars},
                                           {70, Before::StarfieldTwice}}}),
                         [](const ::testing::TestParamInfo<TrackingCase>& param) {
                           return param.param.name;
                         });

// Opening a surface of another size, and closing it, starts the tracking
// afresh: the first frame on the new surface is copied in full and the
// first present reports the whole frame.
TEST(DamageTrackingSurface, ANewSurfaceStartsAfresh) {
  const BattleImages& images = EmbeddedImages();
  for (const auto& [width, height] : {std::pair{320, 200}, std::pair{300, 220}}) {
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, width, height, true, 0, 0));
    const SoftwareDrawCounts before = SoftwareCounts();
    BattleScene scene;
    ShowStarfield(scene, images);
    EXPECT_EQ(SoftwareCounts().copiedPixels - before.copiedPixels, int64_t{width} * height);
    const SoftwareDamage damage = SoftwarePresentDamage();
    ASSERT_EQ(damage.count, 1);
    EXPECT_EQ(damage.rects[0].width, width);
    EXPECT_EQ(damage.rects[0].height, height);
    // A repeated starfield over an untouched frame copies nothing, and the
    // present after it reports nothing changed.
    DrawStarfield(scene);
    PresentFrame();
    EXPECT_EQ(SoftwareCounts().copiedPixels - before.copiedPixels, int64_t{width} * height);
    EXPECT_EQ(SoftwareCounts().restoredPixels, before.restoredPixels);
    EXPECT_EQ(SoftwarePresentDamage().count, 0);
    CloseRenderSurface();
    EXPECT_EQ(SoftwarePresentDamage().count, 0);
  }
}

// How a presenter puts the damage, one call a rectangle: the rectangles as
// they are, or the one around them all when the calls that saves cost more
// than the pixels it adds.
struct PutsCase {
  const char* name;
  std::vector<SoftwareRect> rects;
  int64_t callPixels;
  SoftwareRect bounds;
  bool aroundThem;  // expected: the one rectangle around them
};

void PrintTo(const PutsCase& c, std::ostream* out) { *out << c.name; }

// `count` different tiles of a grid of columns x rows tiles, every step-th.
std::vector<SoftwareRect> Tiles(int32_t count, int32_t step, int32_t columns, int32_t rows) {
  std::vector<SoftwareRect> rects;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t cell = k * step % (columns * rows);
    rects.push_back(SoftwareRect{cell % columns * 16, cell / columns * 8, 16, 8});
  }
  return rects;
}

class DamagePuts : public ::testing::TestWithParam<PutsCase> {};

TEST_P(DamagePuts, PutsTheCheaperWay) {
  const PutsCase& c = GetParam();
  const SoftwareDamage damage{c.rects.data(), static_cast<int32_t>(c.rects.size())};
  const SoftwareRect bounds = SoftwareDamageBounds(damage);
  EXPECT_EQ(std::vector<int32_t>({bounds.x, bounds.y, bounds.width, bounds.height}),
            std::vector<int32_t>({c.bounds.x, c.bounds.y, c.bounds.width, c.bounds.height}));
  SoftwareRect around{-1, -1, -1, -1};
  const SoftwareDamage puts = SoftwareDamagePuts(damage, c.callPixels, around);
  if (c.aroundThem) {
    ASSERT_EQ(puts.count, 1);
    EXPECT_EQ(puts.rects, &around);
    EXPECT_EQ(std::vector<int32_t>({around.x, around.y, around.width, around.height}),
              std::vector<int32_t>({c.bounds.x, c.bounds.y, c.bounds.width, c.bounds.height}));
  } else {
    EXPECT_EQ(puts.rects, damage.rects);
    EXPECT_EQ(puts.count, damage.count);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, DamagePuts,
    ::testing::Values(
        PutsCase{"Nothing", {}, 2000, {0, 0, 0, 0}, false},
        PutsCase{"OneRectangle", {{32, 16, 48, 24}}, 1 << 30, {32, 16, 48, 24}, false},
        // Together they are their own bounds: one call instead of two, and
        // no pixel more.
        PutsCase{"HalvesOfABox", {{0, 0, 64, 8}, {0, 8, 64, 8}}, 1, {0, 0, 64, 16}, true},
        PutsCase{"FarCorners", {{0, 0, 16, 8}, {1264, 712, 16, 8}}, 2000, {0, 0, 1280, 720}, false},
        // Ten tiles within 64 x 32: the box adds 768 pixels, the calls saved
        // are worth 18000.
        PutsCase{"Cluster", Tiles(10, 7, 4, 4), 2000, {0, 0, 64, 32}, true},
        PutsCase{"ClusterWithFreeCalls", Tiles(10, 7, 4, 4), 0, {0, 0, 64, 32}, false},
        // A battle's kind of damage at 1280 x 720: seventy tiles over most
        // of the frame.
        PutsCase{"Spread", Tiles(70, 1009, 80, 90), 2000, {0, 0, 1280, 712}, false},
        PutsCase{"SpreadWithDearCalls", Tiles(70, 1009, 80, 90), 20000, {0, 0, 1280, 712}, true}),
    [](const ::testing::TestParamInfo<PutsCase>& param) { return param.param.name; });

}  // namespace
}  // namespace velmora
