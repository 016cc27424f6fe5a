// The Windows backend's software path in a window of the frame's own size:
// a present puts only what changed when the window holds the frame before,
// and the whole frame whenever it may not (the first present, after a
// paint, a resize, a clear, the hand-over from Direct3D 9); and a battle's
// presented frames, read back from the window, are its frames after every
// tick, through clears, sprites decoded anew, pixels lost and repainted,
// and resizes.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "imaging/png.h"
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/win32/win32_render.h"
#include "raster/damage.h"
#include "shell/battle_frame.h"
#include "tests/contract/renderer_fixture_win32.h"

namespace velmora {
namespace {

constexpr int32_t Width = 480;
constexpr int32_t Height = 270;
constexpr uint32_t White = 0xFFFFFFFFu;

// A window of the frame's size of its own, clear of the contract test's
// window so that neither covers the other.
HWND FrameSizedWindow() {
  if (WindowHandle(1) == 0) {
    PreparePlatform();
    OpenSaverWindow(1, 300, 0, Width, Height, "Velmora presents", WindowStyle::Popup, 0);
  }
  return reinterpret_cast<HWND>(WindowHandle(1));
}

void HandleMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Pixels changed behind the backend's back, as the system never changes
// them without asking for a paint: what a present leaves alone stays so.
void Scribble(HWND window, const RECT& area, DWORD fill) {
  HDC context = GetDC(window);
  PatBlt(context, area.left, area.top, area.right - area.left, area.bottom - area.top, fill);
  ReleaseDC(window, context);
}

// Pixels lost as when another window left the area: scribbled over and
// handed back to the window to paint.
void Uncover(HWND window, const RECT& area) {
  Scribble(window, area, BLACKNESS);
  InvalidateRect(window, &area, FALSE);
}

void Resize(HWND window, int32_t width, int32_t height) {
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HandleMessages();
}

bool OneToOne(HWND window) {
  RECT client{};
  return GetClientRect(window, &client) && client.right == Width && client.bottom == Height;
}

// What the window shows against the frame: every pixel the frame's, or,
// after a scribble that the present was to build on, the frame's within
// what the present reported changed and still white outside the rectangle
// around that (between the two, whichever the presenter put).
enum class Shown { Frame, Changes };

void ExpectShown(Shown expected, const char* step) {
  Image shown;
  Image frame;
  ASSERT_TRUE(ReadPresentedPixels(shown)) << step;
  ASSERT_TRUE(ReadFramePixels(frame)) << step;
  ASSERT_EQ(shown.width, frame.width) << step;
  ASSERT_EQ(shown.height, frame.height) << step;
  std::vector<uint8_t> changed(frame.pixels.size(), 0);
  const SoftwareDamage damage = SoftwarePresentDamage();
  for (int32_t k = 0; k < damage.count; ++k) {
    const SoftwareRect& r = damage.rects[k];
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      for (int32_t x = r.x; x < r.x + r.width; ++x) changed[static_cast<size_t>(y) * Width + x] = 1;
    }
  }
  const SoftwareRect around = SoftwareDamageBounds(damage);
  int64_t wrong = 0;
  int64_t keptWhite = 0;
  for (int32_t y = 0; y < Height; ++y) {
    for (int32_t x = 0; x < Width; ++x) {
      const size_t at = static_cast<size_t>(y) * Width + x;
      const bool outside = x < around.x || x >= around.x + around.width || y < around.y ||
                           y >= around.y + around.height;
      if (expected == Shown::Frame || changed[at] != 0) {
        wrong += shown.pixels[at] != frame.pixels[at];
      } else if (outside) {
        wrong += shown.pixels[at] != White;
        ++keptWhite;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << step;
  // A present that built on the window changed only a small part of it.
  if (expected == Shown::Changes) {
    EXPECT_GT(keptWhite * 2, int64_t{Width} * Height) << step;
  }
}

// Pixels where the window does not show the frame; -1 when either cannot be
// read or their sizes differ.
int64_t PixelsNotShown() {
  Image shown;
  Image frame;
  if (!ReadPresentedPixels(shown) || !ReadFramePixels(frame) || shown.width != frame.width ||
      shown.height != frame.height) {
    return -1;
  }
  int64_t count = 0;
  for (size_t i = 0; i < frame.pixels.size(); ++i) count += shown.pixels[i] != frame.pixels[i];
  return count;
}

SpriteId Decode(const Image& image, SpriteFlags flags) {
  std::vector<uint8_t> png;
  if (!EncodePng(image, true, png)) return NoId;
  return DecodeSprite(AnyId, png.data(), png.size(), flags);
}

Image Pattern(int32_t width, int32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      image.pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 7 % 200) << 16 |
                             static_cast<uint32_t>(y * 5 % 200) << 8 |
                             static_cast<uint32_t>((x + y) % 200));
    }
  }
  return image;
}

class SoftwarePresents : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    window_ = FrameSizedWindow();
    ASSERT_NE(window_, nullptr);
    Resize(window_, Width, Height);
    ASSERT_TRUE(OneToOne(window_));
  }

  // Opens the surface in the window on the path the variable asks for.
  bool Open(const char* renderer) {
    SetEnvironmentVariableA("VELMORA_RENDERER", renderer);
    return OpenRenderSurface(WindowHandle(1), 0, 0, Width, Height, true, 0, 0);
  }

  HWND window_ = nullptr;
};

// The starfield of one sprite and a small quad moving over it: a frame
// changes only around the quad.
struct Steady {
  SpriteId ground = NoId;
  QuadId dot = NoId;
  int32_t tick = 0;

  void Draw() {
    BlitSprite(ground, 0, 0);
    BeginQuadPass();
    DrawQuad(dot, 40 + 6 * tick++, 120, 255);
    EndQuadPass();
    PresentFrame();
  }
};

struct PresentStep {
  const char* name;
  void (*before)(HWND window, Steady& scene);
  Shown shown;
};

TEST_F(SoftwarePresents, PutOnlyWhatChangedWhereTheWindowHoldsTheFrameBefore) {
  ASSERT_TRUE(Open("software"));
  ASSERT_EQ(ActiveRenderPath(), RenderPath::Software);
  HandleMessages();
  Steady scene;
  scene.ground = Decode(Pattern(Width, Height), SpriteNoFlags);
  scene.dot = CreateQuad(AnyId, Decode(Pattern(16, 16), SpriteQuadCapable | SpriteKeepAlpha));
  SetQuadSize(scene.dot, 16, 16);

  const PresentStep steps[] = {
      {"first present", nullptr, Shown::Frame},
      {"steady", nullptr, Shown::Changes},
      {"steady again", nullptr, Shown::Changes},
      {"after a paint",
       [](HWND window, Steady&) {
         const RECT corner{0, 0, 8, 8};
         InvalidateRect(window, &corner, FALSE);
         UpdateWindow(window);
       },
       Shown::Frame},
      {"steady after the paint", nullptr, Shown::Changes},
      {"after a resize",
       [](HWND window, Steady& s) {
         Resize(window, Width / 2, Height / 2);
         s.Draw();  // stretched
         Resize(window, Width, Height);
       },
       Shown::Frame},
      {"steady after the resize", nullptr, Shown::Changes},
      {"after a clear", [](HWND, Steady&) { ClearFrame(); }, Shown::Frame},
      {"steady after the clear", nullptr, Shown::Changes},
  };
  const RECT all{0, 0, Width, Height};
  for (const PresentStep& step : steps) {
    if (step.before != nullptr) step.before(window_, scene);
    ASSERT_TRUE(OneToOne(window_)) << step.name;
    Scribble(window_, all, WHITENESS);
    scene.Draw();
    ExpectShown(step.shown, step.name);
  }
}

// What may happen before a battle tick.
enum class Before { Nothing, Clear, ShipBlit, StarfieldDecoded, UncoverThenTick, Uncover, Resize };

TEST_F(SoftwarePresents, WindowShowsEveryBattleFrame) {
  ASSERT_TRUE(Open("software"));
  ASSERT_EQ(ActiveRenderPath(), RenderPath::Software);
  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  std::mt19937 engine(29);
  StartBattleScene(scene, images, Width, Height, MersenneSource(engine));
  const RECT lost{Width / 4, Height / 3, Width / 2 + 37, Height - 20};
  const std::vector<std::pair<int, Before>> events = {
      {12, Before::Clear},           {20, Before::ShipBlit},
      {21, Before::ShipBlit},        {30, Before::StarfieldDecoded},
      {40, Before::UncoverThenTick}, {50, Before::Uncover},
      {60, Before::Resize},          {61, Before::Clear},
      {70, Before::UncoverThenTick}};
  size_t next = 0;
  for (int tick = 0; tick < 90; ++tick) {
    const Before before = next < events.size() && events[next].first == tick ? events[next++].second
                                                                             : Before::Nothing;
    switch (before) {
      case Before::Nothing:
        break;
      case Before::Clear:
        ClearFrame();
        break;
      case Before::ShipBlit:
        BlitSprite(scene.battle.sprites.shipSlots[1].sprite, Width / 3, Height / 4);
        break;
      case Before::StarfieldDecoded:
        DecodeSprite(scene.backgroundSprite, images.background.data, images.background.size,
                     SpriteNoFlags);
        break;
      case Before::UncoverThenTick:  // the tick goes on while the pixels wait for their paint
        Uncover(window_, lost);
        break;
      case Before::Uncover:
        Uncover(window_, lost);
        HandleMessages();
        break;
      case Before::Resize:
        Resize(window_, Width - 100, Height - 50);
        RunFrame(scene);  // stretched
        Resize(window_, Width, Height);
        break;
    }
    RunFrame(scene);
    HandleMessages();
    ASSERT_TRUE(OneToOne(window_));
    ASSERT_EQ(PixelsNotShown(), 0) << "tick " << tick;
  }
  ShutdownParticles(scene.battle);
}

TEST_F(SoftwarePresents, FirstSoftwarePresentAfterTheHandOverIsWhole) {
  if (!Open(nullptr) || ActiveRenderPath() != RenderPath::Direct3D9) {
    GTEST_SKIP() << "no Direct3D 9 device here";
  }
  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  std::mt19937 engine(31);
  StartBattleScene(scene, images, Width, Height, MersenneSource(engine));
  for (int tick = 0; tick < 5; ++tick) RunFrame(scene);
  ASSERT_TRUE(FallBackToSoftware());
  HandleMessages();
  const RECT all{0, 0, Width, Height};
  Scribble(window_, all, WHITENESS);
  RunFrame(scene);
  ExpectShown(Shown::Frame, "first software present");
  for (int tick = 0; tick < 20; ++tick) {
    RunFrame(scene);
    HandleMessages();
    ASSERT_EQ(PixelsNotShown(), 0) << "tick " << tick;
  }
  ShutdownParticles(scene.battle);
}

}  // namespace
}  // namespace velmora
