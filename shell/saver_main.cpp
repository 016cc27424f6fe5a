// The saver's modes and its battle loop.
//
// Show: one borderless window per desktop; the battle plays in window 0 at
// the primary desktop's size and is copied onto the others; the first input
// ends it. Preview: window 0 is a child of the host window, and the frame is
// five times its size each way, shrunk when presented; only the host going
// away (or a close request) ends it.
//
// The Windows saver picks Show or Preview from its command line
// (shell/windows_saver.cpp); the Linux program picks Show, the demo window,
// or a window handed over to draw into, by option.
#include "shell/saver_main.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <span>

#include "assets/assets.h"
#include "base/tick.h"
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "shell/battle_frame.h"
#include "shell/idle_watch.h"

namespace velmora {

namespace {

constexpr const char* Title = "Velmora";
constexpr int32_t FrameTimer = 1;
constexpr int32_t PreviewScale = 5;
// A window handed over narrower than this is a preview: the frame is five
// times its size each way, as in the Windows preview.
constexpr int32_t PreviewBelowWidth = 400;
constexpr int32_t MaxDesktops = 32;
// Wine counts a window appearing under the pointer as input, delivered with
// the first messages after it is shown; they are handled before the idle
// baseline is read. Real input after the baseline still ends the run.
constexpr uint32_t BaselineSettleMilliseconds = 300;

struct SaverState {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t desktopCount = 1;
  DesktopRect desktops[MaxDesktops];
};

SaverState Saver;
BattleScene Scene;
std::mt19937 Engine;

// Each battle is new, unless VELMORA_SEED names one (a number): the
// benchmarks set it so that two builds, or two runs, play the same battle.
uint32_t BattleSeed() {
  const char* named = std::getenv("VELMORA_SEED");
  if (named != nullptr && *named != '\0') {
    char* end = nullptr;
    const unsigned long seed = std::strtoul(named, &end, 10);
    if (*end == '\0') return static_cast<uint32_t>(seed);
  }
  return TickCount();
}

InputReading ReadInput() {
  InputReading reading;
  reading.haveTime = LastInputTime(reading.time);
  reading.activity = InputActivity();
  return reading;
}

// How a run of the battle may end besides a close event, and what it does
// to the cursor.
struct BattleRules {
  bool inputEnds = false;        // Show: the first input after the baseline ends it
  bool hidesCursor = false;      // Show
  bool keysEnd = false;          // the demo window: Escape or Q ends it
  bool followsDesktops = false;  // Show: one window per desktop as monitors come and go
};

constexpr BattleRules ShowRules{true, true, false, true};
constexpr BattleRules WindowRules{false, false, false, false};
constexpr BattleRules DemoRules{false, false, true, false};
constexpr BattleRules WallpaperRules{false, false, false, true};

void ResetSaver() {
  Saver = SaverState{};
  Scene = BattleScene{};
  PreparePlatform();
}

// Each opener returns false when there is nothing to run the battle in.
bool OpenPreview(NativeWindow host) {
  // A missing, zero or stale host: there is nothing to draw into.
  if (!WindowExists(host)) return false;
  int32_t width = 0;
  int32_t height = 0;
  ClientSize(host, width, height);
  Saver.screenWidth = PreviewScale * width;
  Saver.screenHeight = PreviewScale * height;
  OpenSaverWindow(0, 0, 0, width, height, Title, WindowStyle::Child, host);
  return true;
}

bool OpenShow() {
  Saver.desktopCount = EnumerateDesktops(Saver.desktops, MaxDesktops);
  if (Saver.desktopCount > MaxDesktops) Saver.desktopCount = MaxDesktops;
  if (Saver.desktopCount <= 0) return false;
  Saver.screenWidth = Saver.desktops[0].width;
  Saver.screenHeight = Saver.desktops[0].height;
  for (int32_t i = 0; i < Saver.desktopCount; ++i) {
    const DesktopRect& desktop = Saver.desktops[i];
    OpenSaverWindow(i, desktop.x, desktop.y, desktop.width, desktop.height, Title,
                    WindowStyle::Popup, 0);
  }
  return true;
}

bool SameDesktop(const DesktopRect& a, const DesktopRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Show after a monitor was switched on or off, or the layout changed: one
// window per desktop again, primary first. The battle keeps its frame, at
// the size it started with: window 0 shows it scaled to the new primary
// desktop and the others copy it, so a monitor that comes or goes neither
// starts the battle over nor costs a frame. With no desktop left to read,
// the windows stay as they are.
void FollowDesktops() {
  DesktopRect found[MaxDesktops];
  const int32_t count = std::min(EnumerateDesktops(found, MaxDesktops), MaxDesktops);
  if (count <= 0) return;
  if (count == Saver.desktopCount &&
      std::equal(found, found + count, Saver.desktops, SameDesktop)) {
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const DesktopRect& desktop = found[i];
    if (WindowHandle(i) != 0) {
      PlaceSaverWindow(i, desktop.x, desktop.y, desktop.width, desktop.height);
    } else {
      OpenSaverWindow(i, desktop.x, desktop.y, desktop.width, desktop.height, Title,
                      WindowStyle::Popup, 0);
    }
  }
  for (int32_t i = count; i < Saver.desktopCount; ++i) CloseSaverWindow(i);
  std::copy(found, found + count, Saver.desktops);
  Saver.desktopCount = count;
}

// Runs the battle in window 0 until one of the rules (or a close event) ends
// it. False, without a wait, when window 0 is not open: no timer could tick
// and nothing would end the wait.
bool RunBattle(const BattleRules& rules) {
  if (WindowHandle(0) == 0) return false;
  // Without a surface the battle still runs, drawing nothing.
  OpenRenderSurface(WindowHandle(0), 0, 0, Saver.screenWidth, Saver.screenHeight, true, 0, 0);
  const BattleImages& images = EmbeddedImages();
  ShowStarfield(Scene, images);
  LoadBattleSprites(Scene, images);
  StartTimer(0, FrameTimer, TickMilliseconds);
  IdleWatch idle{};
  if (rules.inputEnds) {
    DrainPendingEvents(BaselineSettleMilliseconds);
    idle = StartIdleWatch(ReadInput());
  }
  Engine.seed(BattleSeed());
  StartBattle(Scene, Saver.screenWidth, Saver.screenHeight, MersenneSource(Engine));
  if (rules.hidesCursor) ShowMouseCursor(false);

  for (;;) {
    const EventKind event = WaitEvent();
    if (event == CloseEvent) break;
    if (event == DesktopsEvent && rules.followsDesktops) FollowDesktops();
    if (event == TimerEvent && TimerId() == FrameTimer) {
      RunFrame(Scene);
      MirrorToSecondaryDesktops(
          std::span<const DesktopRect>(Saver.desktops, static_cast<size_t>(Saver.desktopCount)));
    }
    if (event == KeyEvent && rules.keysEnd &&
        (PressedKey() == Key::Escape || PressedKey() == Key::Q)) {
      break;
    }
    if (!rules.inputEnds) continue;
    if (InputSinceBaseline(idle, ReadInput())) break;
  }

  if (rules.hidesCursor) ShowMouseCursor(true);
  ShutdownParticles(Scene.battle);
  return true;
}

}  // namespace

FrameSize WindowFrameSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return FrameSize{0, 0};
  const int32_t scale = width < PreviewBelowWidth ? PreviewScale : 1;
  const auto side = [scale](int32_t size) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{scale} * size, MaxFrameSide));
  };
  return FrameSize{side(width), side(height)};
}

bool RunShow() {
  ResetSaver();
  return OpenShow() && RunBattle(ShowRules);
}

bool RunWallpaper() {
  ResetSaver();
  return OpenShow() && RunBattle(WallpaperRules);
}

bool RunDemoWindow() {
  ResetSaver();
  DesktopRect primary;
  if (EnumerateDesktops(&primary, 1) <= 0 || primary.width <= 0 || primary.height <= 0) {
    return false;
  }
  Saver.screenWidth = primary.width;
  Saver.screenHeight = primary.height;
  OpenSaverWindow(0, 0, 0, std::max(1, primary.width / 2), std::max(1, primary.height / 2), Title,
                  WindowStyle::Normal, 0);
  return RunBattle(DemoRules);
}

bool RunInWindow(NativeWindow window) {
  ResetSaver();
  if (!WindowExists(window)) return false;
  int32_t width = 0;
  int32_t height = 0;
  ClientSize(window, width, height);
  const FrameSize frame = WindowFrameSize(width, height);
  Saver.screenWidth = frame.width;
  Saver.screenHeight = frame.height;
  OpenSaverWindow(0, 0, 0, width, height, Title, WindowStyle::Adopted, window);
  return RunBattle(WindowRules);
}

bool RunPreview(NativeWindow host) {
  ResetSaver();
  return OpenPreview(host) && RunBattle(WindowRules);
}

}  // namespace velmora
