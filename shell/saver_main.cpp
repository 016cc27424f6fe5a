// The saver's modes and its battle loop.
//
// Show ("s"): one borderless window per desktop; the battle plays in window
// 0 at the primary desktop's size and is copied onto the others; the first
// input ends it. Preview ("p"): window 0 is a child of the host window named
// by argument 1, and the frame is five times its size each way, shrunk when
// presented; only the host going away (or a close request) ends it.
// Settings ("c"): the settings window. Anything else ends at once.
#include "shell/saver_main.h"

#include <random>
#include <span>
#include <string>

#include "assets/assets.h"
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "shell/battle_frame.h"
#include "shell/command_line.h"
#include "shell/idle_watch.h"
#include "shell/settings_window.h"

namespace velmora {

namespace {

constexpr const char* Title = "Velmora";
constexpr int32_t FrameTimer = 1;
constexpr uint32_t FramePeriodMilliseconds = 25;
constexpr int32_t PreviewScale = 5;
constexpr int32_t MaxDesktops = 32;
// Wine counts a window appearing under the pointer as input, delivered with
// the first messages after it is shown; they are handled before the idle
// baseline is read. Real input after the baseline still ends the run.
constexpr uint32_t BaselineSettleMilliseconds = 300;

struct SaverState {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  bool isPreview = false;
  int32_t desktopCount = 1;
  DesktopRect desktops[MaxDesktops];
};

SaverState Saver;
BattleScene Scene;
std::mt19937 Engine;

// Handles on the command line are 32-bit values; a 64-bit system hands them
// out sign-extended.
NativeWindow HandleFromValue(uint32_t value) {
  return static_cast<NativeWindow>(static_cast<intptr_t>(static_cast<int32_t>(value)));
}

InputReading ReadInput() {
  InputReading reading;
  reading.haveTime = LastInputTime(reading.time);
  reading.activity = InputActivity();
  return reading;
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
  Saver.isPreview = true;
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

void RunBattle() {
  // Without window 0 no timer could tick and nothing would end the wait.
  if (WindowHandle(0) == 0) return;
  // Without a surface the battle still runs, drawing nothing.
  OpenRenderSurface(WindowHandle(0), 0, 0, Saver.screenWidth, Saver.screenHeight, true, 0, 0);
  const BattleImages& images = EmbeddedImages();
  ShowStarfield(Scene, images);
  LoadBattleSprites(Scene, images);
  StartTimer(0, FrameTimer, FramePeriodMilliseconds);
  if (!Saver.isPreview) DrainPendingEvents(BaselineSettleMilliseconds);
  const IdleWatch idle = StartIdleWatch(ReadInput());
  Engine.seed(TickCount());
  StartBattle(Scene, Saver.screenWidth, Saver.screenHeight, MersenneSource(Engine));
  if (!Saver.isPreview) ShowMouseCursor(false);

  const std::span<const DesktopRect> desktops(Saver.desktops,
                                              static_cast<size_t>(Saver.desktopCount));
  for (;;) {
    const EventKind event = WaitEvent();
    if (event == CloseEvent) break;
    if (event == TimerEvent && TimerId() == FrameTimer) {
      RunFrame(Scene);
      MirrorToSecondaryDesktops(desktops);
    }
    if (Saver.isPreview) continue;
    if (InputSinceBaseline(idle, ReadInput())) break;
  }

  if (!Saver.isPreview) ShowMouseCursor(true);
  ShutdownParticles(Scene.battle);
}

}  // namespace

void RunSaver() {
  Saver = SaverState{};
  Scene = BattleScene{};
  PreparePlatform();
  Saver.desktopCount = 1;
  const std::string_view commandLine = ProcessCommandLine();
  const std::string argument0 = CommandLineArgument(commandLine, 0);
  switch (ModeOfArgument(argument0, SystemLowerCase)) {
    case SaverMode::Preview:
      if (OpenPreview(HandleFromValue(HandleValue(CommandLineArgument(commandLine, 1))))) {
        RunBattle();
      }
      return;
    case SaverMode::Settings:
      RunSettingsWindow(HandleFromValue(SettingsOwnerValue(argument0)));
      return;
    case SaverMode::Show:
      if (OpenShow()) RunBattle();
      return;
    case SaverMode::None:
      return;
  }
}

void SaverMain() {
  RunSaver();
  EndProgram();
}

}  // namespace velmora
