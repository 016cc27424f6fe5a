// The web page's canvas bytes: each 0x00RRGGBB word becomes R, G, B, 255,
// only a frame presented since the page last took one is handed over, and
// only the parts of it that changed.
#include "platform/web/canvas_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "assets/assets.h"
#include "platform/render.h"
#include "raster/frame.h"
#include "shell/battle_frame.h"

namespace velmora {
namespace {

TEST(CanvasBytes, EachWordBecomesRedGreenBlueOpaque) {
  struct Case {
    uint32_t word;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {0x00000000u, 0x00, 0x00, 0x00}, {0x00FFFFFFu, 0xFF, 0xFF, 0xFF},
      {0x00FF0000u, 0xFF, 0x00, 0x00}, {0x0000FF00u, 0x00, 0xFF, 0x00},
      {0x000000FFu, 0x00, 0x00, 0xFF}, {0x00123456u, 0x12, 0x34, 0x56},
      {0xAB0180FEu, 0x01, 0x80, 0xFE},  // a stray top byte never shows
  };
  std::vector<uint32_t> words;
  for (const Case& c : cases) words.push_back(c.word);
  std::vector<uint8_t> bytes(words.size() * 4, 0x5A);
  FrameToCanvasBytes(words.data(), words.size(), bytes.data());
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bytes[4 * i + 0], cases[i].r);
    EXPECT_EQ(bytes[4 * i + 1], cases[i].g);
    EXPECT_EQ(bytes[4 * i + 2], cases[i].b);
    EXPECT_EQ(bytes[4 * i + 3], 0xFF);
  }
}

struct CanvasFrameFixture : ::testing::Test {
  void TearDown() override {
    CloseCanvasFrame();
    CloseRenderSurface();
  }

  // The software frame as canvas bytes, converted here pixel by pixel.
  static std::vector<uint8_t> Expected() {
    const uint32_t* frame = SoftwareFramePixels();
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(FrameWidth()) * FrameHeight() * 4);
    for (size_t i = 0; i < static_cast<size_t>(FrameWidth()) * FrameHeight(); ++i) {
      bytes.push_back(static_cast<uint8_t>(frame[i] >> 16));
      bytes.push_back(static_cast<uint8_t>(frame[i] >> 8));
      bytes.push_back(static_cast<uint8_t>(frame[i]));
      bytes.push_back(0xFF);
    }
    return bytes;
  }

  static std::vector<uint8_t> Copy(const uint8_t* bytes) {
    return std::vector<uint8_t>(bytes,
                                bytes + static_cast<size_t>(FrameWidth()) * FrameHeight() * 4);
  }
};

TEST_F(CanvasFrameFixture, HandsOverEachPresentedFrameOnce) {
  ASSERT_TRUE(OpenRenderSurface(0, 0, 0, 7, 5, true, 0, 0));
  ASSERT_TRUE(OpenCanvasFrame(7, 5));
  EXPECT_EQ(TakeCanvasPicture(), nullptr) << "nothing presented yet";

  ClearFrame();
  PresentFrame();
  PresentFrame();  // two presents, one picture
  const uint8_t* picture = TakeCanvasPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Copy(picture), Expected());
  EXPECT_EQ(TakeCanvasPicture(), nullptr) << "the same frame again";
}

TEST_F(CanvasFrameFixture, BattleFramesArriveAsTheSoftwareFrameDrewThem) {
  constexpr int32_t Width = 160;
  constexpr int32_t Height = 90;
  ASSERT_TRUE(OpenRenderSurface(0, 0, 0, Width, Height, true, 0, 0));
  ASSERT_TRUE(OpenCanvasFrame(Width, Height));
  BattleScene scene;
  std::mt19937 engine(11);
  StartBattleScene(scene, EmbeddedImages(), Width, Height, MersenneSource(engine));
  const uint8_t* starfield = TakeCanvasPicture();
  ASSERT_NE(starfield, nullptr) << "the first picture is the starfield";
  EXPECT_EQ(Copy(starfield), Expected());
  for (int i = 0; i < 30; ++i) RunFrame(scene);
  const uint8_t* picture = TakeCanvasPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(Copy(picture), Expected());
  ShutdownParticles(scene.battle);
}

// A canvas as the page keeps it: each picture's rectangles put from the
// picture's bytes, the rest as it was.
struct PutCanvas {
  std::vector<uint8_t> pixels;
  int64_t putPixels = 0;
  int32_t puts = 0;

  void Put(const uint8_t* picture) {
    const int32_t* rects = CanvasPictureRects();
    const size_t width = static_cast<size_t>(FrameWidth());
    for (int32_t k = 0; k < rects[0]; ++k) {
      const int32_t x = rects[1 + 4 * k];
      const int32_t y = rects[2 + 4 * k];
      const int32_t w = rects[3 + 4 * k];
      const int32_t h = rects[4 + 4 * k];
      ASSERT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= FrameWidth() &&
                  y + h <= FrameHeight())
          << x << "," << y << " " << w << "x" << h;
      for (int32_t row = y; row < y + h; ++row) {
        const size_t at = 4 * (static_cast<size_t>(row) * width + static_cast<size_t>(x));
        std::copy(picture + at, picture + at + 4 * static_cast<size_t>(w), pixels.begin() + at);
      }
      putPixels += int64_t{w} * h;
      ++puts;
    }
  }
};

// The page puts only the parts each picture names: over a long battle, with
// one or two ticks between pictures (as animation frames bring them) and now
// and then many, the canvas always equals the whole frame, and the parts put
// are a small share of it.
TEST_F(CanvasFrameFixture, ChangedPartsPutTheWholeFrameOverManyFrames) {
  constexpr int32_t Width = 640;
  constexpr int32_t Height = 360;
  ASSERT_TRUE(OpenRenderSurface(0, 0, 0, Width, Height, true, 0, 0));
  ASSERT_TRUE(OpenCanvasFrame(Width, Height));
  BattleScene scene;
  std::mt19937 engine(3);
  StartBattleScene(scene, EmbeddedImages(), Width, Height, MersenneSource(engine));
  PutCanvas canvas;
  canvas.pixels.assign(static_cast<size_t>(Width) * Height * 4, 0x77);
  const uint8_t* first = TakeCanvasPicture();
  ASSERT_NE(first, nullptr);
  canvas.Put(first);
  ASSERT_EQ(canvas.pixels, Expected()) << "the first picture is whole";
  const int64_t wholePixels = canvas.putPixels;
  canvas.putPixels = 0;
  int32_t pictures = 0;
  std::vector<uint8_t> whole(canvas.pixels.size());
  for (int step = 0; step < 300; ++step) {
    const int ticks = step % 97 == 50 ? 40 : 1 + step % 2;  // now and then many
    for (int t = 0; t < ticks; ++t) RunFrame(scene);
    const uint8_t* picture = TakeCanvasPicture();
    ASSERT_NE(picture, nullptr) << "step " << step;
    canvas.Put(picture);
    ++pictures;
    // The whole frame converted at once (as the first picture is).
    FrameToCanvasBytes(SoftwareFramePixels(), whole.size() / 4, whole.data());
    ASSERT_EQ(canvas.pixels, whole) << "step " << step << ", " << ticks << " ticks";
    if (step == 200) {
      // A canvas the browser gave back blank is drawn whole again.
      std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
      ShowWholeCanvas();
      const uint8_t* again = TakeCanvasPicture();
      ASSERT_NE(again, nullptr) << "the whole picture without a present";
      EXPECT_EQ(CanvasPictureRects()[0], 1);
      canvas.Put(again);
      ASSERT_EQ(canvas.pixels, Expected());
      EXPECT_EQ(TakeCanvasPicture(), nullptr) << "and only once";
      canvas.putPixels -= wholePixels;
    }
  }
  // Not every picture is put whole: the battle crowds a frame this small,
  // and its changed parts are still about half of it (at 1920x1080 a few
  // percent).
  EXPECT_LT(canvas.putPixels, wholePixels * pictures * 3 / 4) << canvas.puts << " puts";
  ShutdownParticles(scene.battle);
}

TEST_F(CanvasFrameFixture, NothingWithoutAMatchingFrame) {
  EXPECT_FALSE(OpenCanvasFrame(0, 5));
  EXPECT_FALSE(OpenCanvasFrame(5, -1));

  // A canvas frame of another size than the software frame.
  ASSERT_TRUE(OpenRenderSurface(0, 0, 0, 8, 8, true, 0, 0));
  ASSERT_TRUE(OpenCanvasFrame(8, 9));
  PresentFrame();
  EXPECT_EQ(TakeCanvasPicture(), nullptr);

  // A closed canvas frame no longer watches presents.
  ASSERT_TRUE(OpenCanvasFrame(8, 8));
  CloseCanvasFrame();
  PresentFrame();
  EXPECT_EQ(TakeCanvasPicture(), nullptr);

  // Nor is anything handed over once the surface is gone.
  ASSERT_TRUE(OpenCanvasFrame(8, 8));
  PresentFrame();
  CloseRenderSurface();
  EXPECT_EQ(TakeCanvasPicture(), nullptr);
}

}  // namespace
}  // namespace velmora
