// One battle tick on the software renderer: the starfield covers frames of
// every size, failed image decodes draw nothing, and a short run at a fixed
// seed reproduces a committed reference exactly.
#include "shell/battle_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "imaging/png.h"
#include "platform/render.h"
#include "raster/frame.h"

namespace velmora {
namespace {

struct FrameFixture : ::testing::Test {
  BattleScene scene;
  std::mt19937 engine{7};

  void TearDown() override {
    ShutdownParticles(scene.battle);
    CloseRenderSurface();
  }

  void Start(int32_t width, int32_t height, const BattleImages& images = EmbeddedImages()) {
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, width, height, true, 0, 0));
    StartBattleScene(scene, images, width, height, MersenneSource(engine));
  }

  uint32_t Pixel(int32_t x, int32_t y) {
    return SoftwareFramePixels()[static_cast<size_t>(y) * FrameWidth() + x];
  }
};

Image Starfield() {
  Image image;
  const EmbeddedImage& png = EmbeddedImages().background;
  EXPECT_TRUE(DecodePng(png.data, png.size, false, image));
  return image;
}

uint32_t StarAt(const Image& star, int32_t x, int32_t y) {
  return star.pixels[static_cast<size_t>(y % star.height) * star.width + x % star.width] &
         0x00FFFFFFu;
}

// Frames larger than the starfield get it repeated; smaller ones get its
// top-left part. Every pixel is rewritten each tick, so nothing smears.
TEST_F(FrameFixture, StarfieldCoversFramesOfEverySize) {
  const Image star = Starfield();
  ASSERT_EQ(star.width, 1920);
  ASSERT_EQ(star.height, 1080);
  for (const auto& [width, height] : {std::pair{2500, 1300}, std::pair{640, 360}}) {
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, width, height, true, 0, 0));
    ShowStarfield(scene, EmbeddedImages());
    int32_t mismatches = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) mismatches += Pixel(x, y) != StarAt(star, x, y);
    }
    EXPECT_EQ(mismatches, 0) << width << "x" << height;
    CloseRenderSurface();
  }
}

TEST_F(FrameFixture, NothingTrailsOutsideTheStarfieldOnLargeFrames) {
  Start(2200, 1200);
  // An explosion in the corner beyond the starfield, stepped until it is gone.
  SpawnExplosion(scene.battle, 2100, 1150);
  for (int i = 0; i < 60; ++i) RunFrame(scene);
  const Image star = Starfield();
  // Ships may stand anywhere; count pixels off the starfield in the far
  // corner, which only a trail could fill after the explosion has ended.
  int32_t off = 0;
  for (int32_t y = 1100; y < 1200; ++y) {
    for (int32_t x = 2000; x < 2200; ++x) off += Pixel(x, y) != StarAt(star, x, y);
  }
  EXPECT_LT(off, 48 * 48 * 2) << "more changed than two ships could cover";
  EXPECT_EQ(scene.battle.particles.count % 41, 0u);
}

BattleImages Corrupted(const BattleImages& good, bool ships, bool shot, bool particle,
                       bool background) {
  BattleImages bad = good;
  static const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  if (ships) {
    for (EmbeddedImage& image : bad.ships) image = {image.data, image.size / 2};  // truncated
  }
  if (shot) bad.shot = {garbage, sizeof garbage};
  if (particle) bad.particle = {good.particle.data, 40};
  if (background) bad.background = {nullptr, 0};
  return bad;
}

// A failed decode must leave its slot empty, never alias the particle's
// sprite 0 and quad 0: ships and shots then draw nothing at all.
TEST_F(FrameFixture, FailedShipAndShotDecodesDrawNothing) {
  Start(800, 600, Corrupted(EmbeddedImages(), true, true, false, false));
  for (const SpriteSlot& slot : scene.battle.sprites.shipSlots) {
    EXPECT_EQ(slot.sprite, NoId);
    EXPECT_EQ(slot.quad, NoId);
    EXPECT_EQ(slot.width, 0);
  }
  EXPECT_EQ(scene.battle.sprites.shotSlot.quad, NoId);
  EXPECT_EQ(SpriteWidth(0), 64);  // the particle still loaded

  const Image star = Starfield();
  for (int frame = 0; frame < 120; ++frame) {
    RunFrame(scene);
    if (scene.battle.particles.count != 0) continue;  // explosions do draw
    int32_t off = 0;
    for (int32_t y = 0; y < 600; ++y) {
      for (int32_t x = 0; x < 800; ++x) off += Pixel(x, y) != StarAt(star, x, y);
    }
    ASSERT_EQ(off, 0) << "frame " << frame;
  }
}

// Without a starfield the frame is cleared to black every tick instead, so
// ships leave no trails; without the particle image explosions draw nothing.
TEST_F(FrameFixture, FailedParticleAndStarfieldDecodesAreHarmless) {
  Start(640, 480, Corrupted(EmbeddedImages(), false, false, true, true));
  EXPECT_EQ(scene.backgroundSprite, NoId);
  EXPECT_EQ(SpriteWidth(0), 0);
  for (int frame = 0; frame < 60; ++frame) {
    if (frame % 10 == 0) SpawnExplosion(scene.battle, 320, 240);
    RunFrame(scene);
  }
  int32_t lit = 0;
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) lit += Pixel(x, y) != 0u;
  }
  // At most what the ships and a few shots cover in one frame; sixty frames
  // of trails would light far more.
  size_t shots = scene.battle.objects.count - 12u;
  EXPECT_LE(lit, 12 * 48 * 48 + static_cast<int32_t>(shots) * 24 * 24);
}

uint64_t HashFrame() {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a, byte by byte, little-endian words
  const uint32_t* pixels = SoftwareFramePixels();
  const size_t count = static_cast<size_t>(FrameWidth()) * FrameHeight();
  for (size_t i = 0; i < count; ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (pixels[i] >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

// Any change in the battle's behaviour, its images or the renderer shows up
// here. After an intended change, rerun with VELMORA_UPDATE_GOLDEN=1 to write
// the new reference, and look at the frames before committing it.
TEST_F(FrameFixture, ShortRunMatchesTheCommittedReference) {
  Start(480, 270);
  std::ostringstream actual;
  size_t explosionsSeen = 0;
  for (int frame = 1; frame <= 400; ++frame) {
    RunFrame(scene);
    explosionsSeen += scene.battle.particles.count > 0;
    if (frame % 50 == 0) {
      char line[64];
      std::snprintf(line, sizeof line, "%d %016llx\n", frame,
                    static_cast<unsigned long long>(HashFrame()));
      actual << line;
    }
  }
  EXPECT_GT(explosionsSeen, 0u) << "the reference run should include explosions";

  const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/golden_frames.txt";
  if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path) << actual.str();
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file.good()) << "missing " << path;
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(actual.str(), expected.str());
}

std::vector<uint64_t> RunHashes(uint32_t seed, int32_t width, int32_t height, int frames) {
  std::vector<uint64_t> hashes;
  BattleScene scene;
  std::mt19937 engine(seed);
  EXPECT_TRUE(OpenRenderSurface(0, 0, 0, width, height, true, 0, 0));
  ShowStarfield(scene, EmbeddedImages());
  LoadBattleSprites(scene, EmbeddedImages());
  StartBattle(scene, width, height, MersenneSource(engine));
  for (int i = 0; i < frames; ++i) {
    RunFrame(scene);
    hashes.push_back(HashFrame());
  }
  CloseRenderSurface();
  return hashes;
}

// Nothing outlives a run: a second run in the same process repeats the first.
TEST(BattleRuns, SameSeedSameFramesDifferentSeedOthers) {
  const std::vector<uint64_t> first = RunHashes(11, 320, 200, 120);
  EXPECT_EQ(RunHashes(11, 320, 200, 120), first);
  EXPECT_NE(RunHashes(12, 320, 200, 120), first);
}

}  // namespace
}  // namespace velmora
