// The Windows backend's hand-over from Direct3D 9 to the software path, as
// when the device is lost for good: the device and every device texture go,
// the sprites and quads the core holds keep drawing, and they draw the
// software path's own bits.
#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "imaging/png.h"
#include "platform/render.h"
#include "platform/win32/win32_render.h"
#include "tests/contract/render_contract.h"
#include "tests/contract/renderer_fixture_win32.h"

namespace velmora {
namespace {

Image Pattern(int32_t width, int32_t height, uint32_t alpha) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      image.pixels.push_back(alpha << 24 | static_cast<uint32_t>(x * 9 % 256) << 16 |
                             static_cast<uint32_t>(y * 13 % 256) << 8 |
                             static_cast<uint32_t>((x + y) * 5 % 256));
    }
  }
  return image;
}

SpriteId Decode(const Image& image, SpriteFlags flags) {
  std::vector<uint8_t> png;
  if (!EncodePng(image, true, png)) return NoId;
  return DecodeSprite(AnyId, png.data(), png.size(), flags);
}

struct Scene {
  SpriteId ground = NoId;
  QuadId quad = NoId;
};

Scene Load() {
  Scene scene;
  scene.ground = Decode(Pattern(40, 30, 255), SpriteNoFlags);
  scene.quad = CreateQuad(AnyId, Decode(Pattern(16, 16, 160), SpriteQuadCapable | SpriteKeepAlpha));
  SetQuadSmoothing(1);
  return scene;
}

Image Draw(const Scene& scene) {
  BlitSprite(scene.ground, 0, 0);
  BeginQuadPass();
  SetQuadAngle(scene.quad, 33.0f, AngleAbsolute);
  SetQuadSize(scene.quad, 23, 19);
  DrawQuad(scene.quad, 6, 4, 200);
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  DrawQuad(scene.quad, 15, 9, 255);
  SetQuadBlending(BlendSrcAlpha, BlendInvSrcAlpha);
  EndQuadPass();
  Image frame;
  EXPECT_TRUE(ReadFramePixels(frame));
  PresentFrame();
  return frame;
}

using SoftwareTakeover = RendererTest;

TEST_F(SoftwareTakeover, SpritesAndQuadsDrawOnAfterTheDeviceIsGone) {
  // The reference: the same scene on a surface that opened on the software path.
  SetEnvironmentVariableA("VELMORA_RENDERER", "software");
  ASSERT_TRUE(contract::OpenSurface(40, 30));
  ASSERT_EQ(ActiveRenderPath(), RenderPath::Software);
  const Image reference = Draw(Load());
  CloseRenderSurface();

  SetEnvironmentVariableA("VELMORA_RENDERER", nullptr);
  ASSERT_TRUE(contract::OpenSurface(40, 30));
  if (ActiveRenderPath() != RenderPath::Direct3D9) GTEST_SKIP() << "no Direct3D 9 device here";
  const Scene scene = Load();
  Draw(scene);

  // Every texture's device copy let go of the device, so it went away whole.
  EXPECT_TRUE(FallBackToSoftware());
  EXPECT_EQ(ActiveRenderPath(), RenderPath::Software);
  EXPECT_FALSE(FallBackToSoftware());  // only Direct3D 9 hands over
  Image frame;
  ASSERT_TRUE(ReadFramePixels(frame));
  for (const uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, 0xFF000000u);  // a fresh black frame

  const Image after = Draw(scene);
  ASSERT_EQ(after.width, reference.width);
  ASSERT_EQ(after.height, reference.height);
  EXPECT_EQ(after.pixels, reference.pixels);
}

TEST_F(SoftwareTakeover, ForcedPathsAreTaken) {
  for (const char* forced : {"software", "SOFTWARE"}) {
    SetEnvironmentVariableA("VELMORA_RENDERER", forced);
    ASSERT_TRUE(contract::OpenSurface(8, 8));
    EXPECT_EQ(ActiveRenderPath(), RenderPath::Software) << forced;
    CloseRenderSurface();
  }
  SetEnvironmentVariableA("VELMORA_RENDERER", "d3d9");
  if (contract::OpenSurface(8, 8)) {
    EXPECT_EQ(ActiveRenderPath(), RenderPath::Direct3D9);
  } else {
    EXPECT_TRUE(RenderFailed());  // Direct3D 9 alone was asked for and is not there
  }
}

}  // namespace
}  // namespace velmora
