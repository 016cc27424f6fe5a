// Sprite slots and the replay of quad draws, on the software backend.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "imaging/png.h"
#include "platform/render.h"
#include "raster/frame.h"
#include "shell/sprite_loading.h"
#include "tests/png_fixtures.h"

namespace velmora {
namespace {

using testing::EncodeFixture;
using testing::MakeImage;

// Opaque test pattern whose channels vary with x, y and x*y; the leading 0xFF000000 is ORed in, so
// every texel keeps full alpha whatever the products spill into.
uint32_t Texel(int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 9) << 16 | static_cast<uint32_t>(y * 7) << 8 |
         static_cast<uint32_t>((x * y) & 0xFF);
}

// Each test gets a fresh 64x64 software surface with the PNG decoder registered before any sprite
// is loaded.
class SpriteSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // Closes any surface still open, from an earlier test or from a SlotReplay test that calls
    // SetUp again, so opening starts from nothing.
    CloseRenderSurface();
    RegisterPngDecoder();
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, 64, 64, false, 0, 0));
  }
  void TearDown() override { CloseRenderSurface(); }

  // Keeps the encoded bytes alive for as long as the fixture.
  EmbeddedImage Png(const Image& image) {
    // The outer vector may reallocate, but it moves the inner vectors, whose heap buffers stay
    // put, so pointers handed out earlier stay valid.
    files_.push_back(EncodeFixture(image));
    return EmbeddedImage{files_.back().data(), files_.back().size()};
  }

  // Snapshots the whole software frame, width times height, computed in size_t, so later drawing
  // cannot change what a test compares.
  static std::vector<uint32_t> Frame() {
    const uint32_t* p = SoftwareFramePixels();
    return std::vector<uint32_t>(p, p + static_cast<size_t>(FrameWidth()) * FrameHeight());
  }

  std::vector<std::vector<uint8_t>> files_;
};

// Expected halves are the sides divided by two in integer arithmetic.
struct SizeCase {
  int32_t width;
  int32_t height;
  int32_t halfWidth;
  int32_t halfHeight;
};

class SlotSizes : public SpriteSlots, public ::testing::WithParamInterface<SizeCase> {};

// 97 halves to 48, 1 to 0 and 3 to 1: the half-sides truncate and are never rounded up.
TEST_P(SlotSizes, HalvesTruncate) {
  const SizeCase c = GetParam();
  SpriteSlot slot{};
  LoadSpriteSlot(slot, Png(MakeImage(c.width, c.height, Texel)));
  EXPECT_EQ(slot.width, c.width);
  EXPECT_EQ(slot.height, c.height);
  EXPECT_EQ(slot.halfWidth, c.halfWidth);
  EXPECT_EQ(slot.halfHeight, c.halfHeight);
  EXPECT_GT(slot.sprite, 0);
  EXPECT_GT(slot.quad, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, SlotSizes,
                         ::testing::Values(SizeCase{96, 96, 48, 48}, SizeCase{32, 32, 16, 16},
                                           SizeCase{97, 96, 48, 48}, SizeCase{1, 3, 0, 1}));

// The particle goes to sprite 0; ships are 96 square and the shot is 32 square.
TEST_F(SpriteSlots, EmbeddedImagesLoadAtTheirSizes) {
  const BattleImages& images = EmbeddedImages();
  LoadParticleSprite(images.particle);
  EXPECT_EQ(SpriteWidth(0), 64);
  EXPECT_EQ(SpriteHeight(0), 64);
  for (const EmbeddedImage& ship : images.ships) {
    SpriteSlot slot{};
    LoadSpriteSlot(slot, ship);
    EXPECT_EQ(slot.width, 96);
    EXPECT_EQ(slot.height, 96);
    EXPECT_EQ(slot.halfWidth, 48);
    EXPECT_EQ(slot.halfHeight, 48);
    EXPECT_NE(slot.sprite, 0);  // picked ids never take the particle's 0
    EXPECT_NE(slot.quad, 0);
  }
  SpriteSlot shot{};
  LoadSpriteSlot(shot, images.shot);
  EXPECT_EQ(shot.width, 32);
  EXPECT_EQ(shot.halfHeight, 16);
}

// The particle fills the 64x64 surface at the origin, so frame index i lines up with texel i of
// the independently decoded image.
TEST_F(SpriteSlots, ParticleQuadDrawsTheParticleImage) {
  const BattleImages& images = EmbeddedImages();
  LoadParticleSprite(images.particle);
  Image particle;
  ASSERT_TRUE(DecodePng(images.particle.data, images.particle.size, true, particle));
  // Source alpha with destination alpha onto the cleared frame leaves each channel scaled by the
  // texel's alpha.
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  BeginQuadPass();
  DrawQuad(0, 0, 0, 255);
  EndQuadPass();
  const std::vector<uint32_t> frame = Frame();
  for (size_t i = 0; i < frame.size(); ++i) {
    const uint32_t t = particle.pixels[i];
    const uint32_t a = t >> 24;
    uint32_t expected = 0;
    // Channel times alpha over 255, rounded to nearest; for example channel 200 at alpha 128 gives
    // (25600 + 127) / 255 = 100. The alpha byte is left 0.
    for (int s = 0; s < 24; s += 8) expected |= ((((t >> s) & 0xFFu) * a + 127u) / 255u) << s;
    ASSERT_EQ(frame[i], expected) << "pixel " << i;
  }
}

// Ten bytes that the test expects not to decode; a failed load must reset the slot to NoId ids and
// zero sizes.
TEST_F(SpriteSlots, FailedDecodesLeaveNothingBehind) {
  const std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0};
  const EmbeddedImage bad{junk.data(), junk.size()};
  SpriteSlot slot{};
  LoadSpriteSlot(slot, bad);
  EXPECT_EQ(slot.sprite, NoId);
  EXPECT_EQ(slot.quad, NoId);
  EXPECT_EQ(slot.width, 0);
  EXPECT_EQ(slot.halfHeight, 0);

  // A sprite 0 that is there already gets no quad 0 from a failed particle load.
  const EmbeddedImage good = Png(MakeImage(4, 4, Texel));
  // Sprite 0 is put in place directly, quad-capable and keeping alpha, before the particle load
  // that fails.
  ASSERT_EQ(DecodeSprite(0, good.data, good.size, SpriteQuadCapable | SpriteKeepAlpha), 0);
  // The failed load must leave sprite 0 at 4 wide and make no quad 0, so drawing quad 0 leaves
  // every pixel 0.
  LoadParticleSprite(bad);
  EXPECT_EQ(SpriteWidth(0), 4);
  BeginQuadPass();
  DrawQuad(0, 0, 0, 255);
  EndQuadPass();
  for (const uint32_t p : Frame()) EXPECT_EQ(p, 0u);
}

struct PlaceCase {
  const char* name;
  int32_t imageSide;
  float x;
  float y;
  float zoom;
  bool centred;
  int32_t size;
  int32_t left;
  int32_t top;
};

class SlotPlacement : public SpriteSlots, public ::testing::WithParamInterface<PlaceCase> {};

// Size is imageSide times zoom and, when centred, position is x minus halfWidth times zoom, both
// rounded half to even; e.g. 100.5 - 48 * 0.5 = 76.5 gives 76, and -1.5 - 16 = -17.5 gives -18.
TEST_P(SlotPlacement, RoundsSizeAndPositionToEven) {
  const PlaceCase c = GetParam();
  // The draw must carry the quad id 4 unchanged, along with the angle 123.5 and opacity 200 passed
  // below.
  SpriteSlot slot{c.imageSide, c.imageSide, c.imageSide / 2, c.imageSide / 2, 3, 4};
  const QuadDraw draw = SlotQuadDraw(slot, c.x, c.y, c.zoom, 123.5f, 200, c.centred);
  EXPECT_EQ(draw.kind, QuadDrawKind::Quad);
  EXPECT_EQ(draw.quad, 4);
  EXPECT_EQ(draw.degrees, 123.5f);
  EXPECT_EQ(draw.opacity, 200);
  EXPECT_EQ(draw.width, c.size);
  EXPECT_EQ(draw.height, c.size);
  EXPECT_EQ(draw.x, c.left);
  EXPECT_EQ(draw.y, c.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotPlacement,
                         ::testing::Values(
                             // A ship at zoom 0.5: 76.5 goes to the even 76, 77.5 to 78.
                             PlaceCase{"ship_even_down", 96, 100.5f, 100.5f, 0.5f, true, 48, 76,
                                       76},
                             PlaceCase{"ship_even_up", 96, 101.5f, 101.5f, 0.5f, true, 48, 78, 78},
                             PlaceCase{"ship_fraction", 96, 200.3f, 50.7f, 0.5f, true, 48, 176, 27},
                             PlaceCase{"shot", 32, 50.0f, 60.0f, 0.75f, true, 24, 38, 48},
                             // 97 * 0.5 = 48.5 rounds to 48; the offset is halfWidth * zoom = 24.
                             PlaceCase{"odd_image", 97, 100.0f, 100.0f, 0.5f, true, 48, 76, 76},
                             PlaceCase{"uncentred", 96, 10.5f, 11.5f, 0.5f, false, 48, 10, 12},
                             PlaceCase{"negative", 32, -0.5f, -1.5f, 1.0f, true, 32, -16, -18}),
                         [](const auto& param) { return std::string(param.param.name); });

// Replays a quad draw list onto a 64x32 surface over a ground sprite, using one 16x16 slot loaded
// per setup.
class SlotReplay : public SpriteSlots {
 protected:
  void SetUp() override {
    SpriteSlots::SetUp();
    // Reopens at 64x32 over the 64x64 surface from the base setup.
    ASSERT_TRUE(OpenRenderSurface(0, 0, 0, 64, 32, false, 0, 0));
    // Top half bright, bottom half dark: a turn shows at once.
    LoadSpriteSlot(slot_, Png(MakeImage(16, 16, [](int32_t x, int32_t y) {
                     // Bottom rows carry only blue, x*16, which reaches 240 at x = 15.
                     return y < 8 ? 0xFFF0E0D0u : 0xFF000000u | static_cast<uint32_t>(x * 16);
                   })));
    ASSERT_GT(slot_.quad, 0);
  }
  // Ground first, then the whole list in one quad pass, returning a snapshot.
  std::vector<uint32_t> Draw(const QuadDrawList& draws) {
    BlitSprite(ground_, 0, 0);
    BeginQuadPass();
    ReplayQuadDraws(draws);
    EndQuadPass();
    return Frame();
  }
  SpriteSlot slot_{};
  SpriteId ground_ = NoId;
};

// Replaying the list must match setting each draw's angle absolutely before drawing it, and must
// not match the angles summed.
TEST_F(SlotReplay, EachDrawSetsItsAngleAfresh) {
  const QuadDraw flat = SlotQuadDraw(slot_, 12.0f, 16.0f, 1.0f, 0.0f, 255, true);
  const QuadDraw turned = SlotQuadDraw(slot_, 44.0f, 16.0f, 1.0f, 90.0f, 255, true);
  const std::vector<uint32_t> both = Draw({flat, turned});

  // A fresh surface and reloaded slot, so the manual drawing starts from the same state as the
  // replay.
  CloseRenderSurface();
  SetUp();
  SetQuadAngle(slot_.quad, 0.0f, AngleAbsolute);
  BeginQuadPass();
  DrawQuad(slot_.quad, flat.x, flat.y, 255);
  EndQuadPass();
  SetQuadAngle(slot_.quad, 90.0f, AngleAbsolute);
  BeginQuadPass();
  DrawQuad(slot_.quad, turned.x, turned.y, 255);
  EndQuadPass();
  EXPECT_EQ(Frame(), both);

  // And not at 180, which is what adding the angles would give.
  CloseRenderSurface();
  SetUp();
  // 180 is 90 plus 90, what a replay that added each angle to the last would give.
  QuadDraw twice = turned;
  twice.degrees = 180.0f;
  EXPECT_NE(Draw({flat, twice}), both);
}

TEST_F(SlotReplay, BlendEntriesChangeThePairInOrder) {
  const uint32_t ground = 0x00404040u;
  const std::vector<uint8_t> png =
      EncodeFixture(MakeImage(64, 32, [&](int32_t, int32_t) { return 0xFF000000u | ground; }));
  // A 64x32 opaque ground of 0x404040 under both draws.
  ground_ = DecodeSprite(AnyId, png.data(), png.size(), SpriteNoFlags);
  const QuadDraw left = SlotQuadDraw(slot_, 8.0f, 8.0f, 1.0f, 0.0f, 255, false);
  const QuadDraw right = SlotQuadDraw(slot_, 40.0f, 8.0f, 1.0f, 0.0f, 255, false);
  // Pixel (9,9) is texel (1,1) of the left draw: F0+40, E0+40 and D0+40 all pass 255 and saturate,
  // giving white; the right draw lays the same texel over the ground and shows F0E0D0.
  const std::vector<uint32_t> frame = Draw({BlendDraw(BlendSrcAlpha, BlendDestAlpha), left,
                                            BlendDraw(BlendSrcAlpha, BlendInvSrcAlpha), right});
  // Top half of the image is 0xF0E0D0, opaque: added on the left, laid over on the right.
  EXPECT_EQ(frame[9 * 64 + 9], 0x00FFFFFFu);
  EXPECT_EQ(frame[9 * 64 + 41], 0x00F0E0D0u);
}

}  // namespace
}  // namespace velmora
