// The saver's modes, loop and idle exit on the scripted fake platform, with
// the real software renderer drawing the frames: which windows open where,
// the frame size, the timer, the cursor, the mirror after every frame, and
// what ends each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/render.h"
#include "raster/frame.h"
#include "shell/saver_main.h"
#include "shell/windows_saver.h"

namespace velmora {
namespace {

constexpr NativeWindow Host = 0x4242;  // 16962
constexpr int32_t FrameTimer = 1;

FakeEvent Tick(int32_t id = FrameTimer) { return FakeEvent{TimerEvent, id, false}; }
FakeEvent After(FakeEvent event) {
  event.input = true;
  return event;
}
FakeEvent Other() { return FakeEvent{OtherEvent, 0, false}; }
FakeEvent Close() { return FakeEvent{CloseEvent, 0, false}; }
FakeEvent Control() { return FakeEvent{ControlEvent, 0, false}; }
FakeEvent Press(Key key) { return FakeEvent{KeyEvent, 0, true, key}; }

class SaverModes : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseRenderSurface();
    ResetFakePlatform();
    Fake().foreignWindows[Host] = DesktopRect{0, 0, 40, 30};
    Fake().foreignWindows[777] = DesktopRect{0, 0, 500, 400};
  }
  void TearDown() override {
    CloseRenderSurface();
    ResetFakePlatform();
  }

  static void Run(const std::string& arguments, std::vector<FakeEvent> events = {}) {
    Fake().events.assign(events.begin(), events.end());
    RunSaver("\"C:\\Saver Folder\\Velmora.scr\" " + arguments);
  }
  static int32_t OpenWindows() {
    int32_t count = 0;
    for (const FakeWindow& window : Fake().windows) count += window.open ? 1 : 0;
    return count;
  }
  // Frames presented by the battle, leaving out the starfield's first picture.
  static int64_t BattleFrames() { return SoftwarePresentCount() - 1; }
  static void UseDesktops(std::vector<DesktopRect> desktops) { Fake().desktops = desktops; }
};

TEST_F(SaverModes, AnythingButTheThreeLettersEndsWithoutAWindow) {
  UseDesktops({{0, 0, 64, 48}});
  for (const char* arguments : {"", "/x", "s", "\"\" /s", "/\xE9", "\t/s"}) {
    SetUp();
    UseDesktops({{0, 0, 64, 48}});
    Run(arguments, {Close()});
    EXPECT_EQ(OpenWindows(), 0) << arguments;
    EXPECT_EQ(Fake().waits, 0) << arguments;
    EXPECT_EQ(FrameWidth(), 0) << arguments;
  }
}

TEST_F(SaverModes, OnlyTheSecondCharacterPicksShow) {
  for (const char* arguments : {"/s", "/S", "-s", "xs", "/scr"}) {
    SetUp();
    UseDesktops({{0, 0, 64, 48}});
    Run(arguments, {Close()});
    EXPECT_EQ(OpenWindows(), 1) << arguments;
    EXPECT_EQ(Fake().windows[0].style, WindowStyle::Popup) << arguments;
  }
}

TEST_F(SaverModes, TheModeLetterIsLoweredByTheEntryPointsRules) {
  // The Windows entry point passes the system's lower-casing, which may
  // lower bytes the ASCII default leaves alone; here one that makes "Z" an "s".
  const auto zIsS = [](char* text) {
    for (; *text != '\0'; ++text) *text = *text == 'Z' ? 's' : *text;
  };
  UseDesktops({{0, 0, 64, 48}});
  Fake().events = {Close()};
  RunSaver("v.scr /Z", zIsS);
  ASSERT_EQ(OpenWindows(), 1);
  EXPECT_EQ(Fake().windows[0].style, WindowStyle::Popup);

  SetUp();
  UseDesktops({{0, 0, 64, 48}});
  RunSaver("v.scr /Z");
  EXPECT_EQ(OpenWindows(), 0);
}

TEST_F(SaverModes, ShowCoversEveryDesktopAndMirrorsAfterEachFrame) {
  UseDesktops({{0, 0, 320, 200}, {-160, 0, 160, 100}, {320, -50, 100, 80}});
  Run("/s", {Tick(), Tick(), Tick(), After(Tick())});

  ASSERT_EQ(OpenWindows(), 3);
  for (size_t i = 0; i < 3; ++i) {
    const FakeWindow& window = Fake().windows[i];
    const DesktopRect& desktop = Fake().desktops[i];
    EXPECT_EQ(window.x, desktop.x);
    EXPECT_EQ(window.y, desktop.y);
    EXPECT_EQ(window.width, desktop.width);
    EXPECT_EQ(window.height, desktop.height);
    EXPECT_EQ(window.title, "Velmora");
    EXPECT_EQ(window.style, WindowStyle::Popup);
    EXPECT_EQ(window.parent, 0u);
  }
  // The battle runs at the primary desktop's size, on a 25 ms timer 1 of window 0.
  EXPECT_EQ(FrameWidth(), 320);
  EXPECT_EQ(FrameHeight(), 200);
  ASSERT_EQ(Fake().timers.size(), 1u);
  EXPECT_EQ(Fake().timers[0].window, 0);
  EXPECT_EQ(Fake().timers[0].id, FrameTimer);
  EXPECT_EQ(Fake().timers[0].period, 25u);
  // Four frames, the last one before the input was noticed; each is mirrored.
  EXPECT_EQ(BattleFrames(), 4);
  EXPECT_EQ(Fake().mirrorDesktopCounts, (std::vector<int32_t>{3, 3, 3, 3}));
  EXPECT_FALSE(Fake().ranDry);
  // The cursor is hidden once after start-up and shown again once at the end.
  EXPECT_EQ(Fake().cursorHides, 1);
  EXPECT_EQ(Fake().cursorShows, 1);
  EXPECT_EQ(Fake().calls.back(), "ShowMouseCursor(true)");
}

struct EndingCase {
  const char* name;
  FakeEvent event;
  int64_t frames;  // frames drawn by the event that brought the input
};

class ShowEndings : public SaverModes, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ShowEndings, TheIdleCheckFollowsEveryEvent) {
  UseDesktops({{0, 0, 96, 64}});
  Run("/s", {Tick(), Other(), Tick(), GetParam().event, Tick()});
  EXPECT_EQ(BattleFrames(), 2 + GetParam().frames);
  EXPECT_EQ(Fake().events.size(), 1u);  // the last tick was never taken
  EXPECT_EQ(Fake().cursorShows, 1);
}

INSTANTIATE_TEST_SUITE_P(Events, ShowEndings,
                         ::testing::Values(EndingCase{"frame_tick", After(Tick()), 1},
                                           EndingCase{"other_timer", After(Tick(2)), 0},
                                           EndingCase{"other_event", After(Other()), 0},
                                           EndingCase{"control", After(Control()), 0},
                                           EndingCase{"close_without_input", Close(), 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SaverModes, ShowIgnoresInputBeforeItsBaseline) {
  // Input handled while the first messages are drained (a window appearing
  // under the pointer) comes before the baseline and ends nothing.
  UseDesktops({{0, 0, 96, 64}});
  Fake().inputWhileDraining = true;
  Run("/s", {Tick(), Tick(), Close()});
  EXPECT_EQ(Fake().drains, 1);
  EXPECT_EQ(BattleFrames(), 2);
  EXPECT_FALSE(Fake().ranDry);
}

TEST_F(SaverModes, WithoutTheSystemsInputTimeTheInputCounterEndsShow) {
  UseDesktops({{0, 0, 96, 64}});
  Fake().systemReportsInput = false;
  Run("/s", {Tick(), Tick(), After(Other()), Tick()});
  EXPECT_EQ(BattleFrames(), 2);
  EXPECT_EQ(Fake().events.size(), 1u);
}

TEST_F(SaverModes, ShowWithNothingToDrawIntoEndsAtOnce) {
  Run("/s", {Tick(), Close()});  // no desktop at all
  EXPECT_EQ(OpenWindows(), 0);
  EXPECT_EQ(Fake().waits, 0);

  SetUp();
  UseDesktops({{0, 0, 96, 64}});
  Fake().windowsOpen = false;  // window 0 cannot be opened: no timer could tick
  Run("/s", {Tick(), Close()});
  EXPECT_EQ(Fake().waits, 0);
  EXPECT_TRUE(Fake().timers.empty());
  EXPECT_EQ(Fake().cursorHides, 0);
}

TEST_F(SaverModes, PreviewDrawsFiveTimesTheHostAndOnlyACloseEndsIt) {
  for (const char* arguments : {"/p 16962", "/P $4242", "-p   %100001001000010"}) {
    SetUp();
    Run(arguments, {Tick(), After(Tick()), After(Other()), After(Control()), Tick(), Close()});
    ASSERT_EQ(OpenWindows(), 1) << arguments;
    const FakeWindow& window = Fake().windows[0];
    EXPECT_EQ(window.style, WindowStyle::Child);
    EXPECT_EQ(window.parent, Host);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 40);
    EXPECT_EQ(window.height, 30);
    EXPECT_EQ(FrameWidth(), 200) << arguments;
    EXPECT_EQ(FrameHeight(), 150) << arguments;
    EXPECT_EQ(BattleFrames(), 3) << arguments;
    EXPECT_FALSE(Fake().ranDry);
    // The cursor is not the preview's business, and nothing is drained.
    EXPECT_EQ(Fake().cursorHides + Fake().cursorShows, 0);
    EXPECT_EQ(Fake().drains, 0);
    EXPECT_EQ(Fake().mirrorDesktopCounts, (std::vector<int32_t>{1, 1, 1}));
  }
}

TEST_F(SaverModes, PreviewWithoutAUsableHostEndsAtOnce) {
  for (const char* arguments : {"/p", "/p 0", "/p 999", "/p\t16962"}) {
    SetUp();
    Run(arguments, {Tick(), Close()});
    EXPECT_EQ(OpenWindows(), 0) << arguments;
    EXPECT_EQ(Fake().waits, 0) << arguments;
  }
}

TEST_F(SaverModes, PreviewInAnEmptyHostRunsWithoutAPicture) {
  Fake().foreignWindows[Host] = DesktopRect{0, 0, 0, 0};
  Run("/p 16962", {Tick(), Tick(), Close()});
  EXPECT_EQ(OpenWindows(), 1);
  EXPECT_EQ(FrameWidth(), 0);  // no surface for a 0 x 0 frame
  EXPECT_EQ(SoftwarePresentCount(), 0);
  EXPECT_EQ(Fake().waits, 3);
}

struct OwnerCase {
  const char* arguments;
  NativeWindow owner;
};

class SettingsOwners : public SaverModes, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(SettingsOwners, OneWindowWithItsTextAndButton) {
  Run(GetParam().arguments, {Other(), Tick(), After(Other()), Control(), Close()});
  ASSERT_EQ(OpenWindows(), 1);
  const FakeWindow& window = Fake().windows[0];
  EXPECT_TRUE(window.settings);
  EXPECT_EQ(window.parent, GetParam().owner);
  EXPECT_EQ(window.title, "Velmora");
  EXPECT_EQ(window.width, 300);
  EXPECT_EQ(window.height, 150);
  ASSERT_EQ(window.controls.size(), 2u);
  const FakeControl& text = window.controls[0];
  EXPECT_FALSE(text.button);
  EXPECT_EQ(text.number, 0);
  EXPECT_EQ(text.text, "Keine Einstellungen m\xF6glich!");
  EXPECT_EQ((std::vector<int32_t>{text.x, text.y, text.width, text.height}),
            (std::vector<int32_t>{10, 20, 290, 80}));
  EXPECT_TRUE(text.centred);
  const FakeControl& button = window.controls[1];
  EXPECT_TRUE(button.button);
  EXPECT_EQ(button.number, 1);
  EXPECT_EQ(button.text, "OK");
  EXPECT_EQ((std::vector<int32_t>{button.x, button.y, button.width, button.height}),
            (std::vector<int32_t>{50, 110, 200, 30}));
  // Every event but the button's click (or a close) is passed over; no
  // battle, no surface, no timer.
  EXPECT_EQ(Fake().waits, 4);
  EXPECT_EQ(FrameWidth(), 0);
  EXPECT_TRUE(Fake().timers.empty());
}

INSTANTIATE_TEST_SUITE_P(Owners, SettingsOwners,
                         ::testing::Values(OwnerCase{"/c:777", 777}, OwnerCase{"/c:$309", 777},
                                           OwnerCase{"/c", 0}, OwnerCase{"/c 777", 0},
                                           OwnerCase{"/C:0", 0}));

TEST_F(SaverModes, SettingsEndsOnACloseRequestToo) {
  Run("/c", {Other(), Close(), Control()});
  EXPECT_EQ(Fake().waits, 2);
}

// --- the modes the Linux program runs directly -------------------------------

TEST_F(SaverModes, RunShowEndsAtTheFirstInput) {
  UseDesktops({{0, 0, 320, 200}, {-160, 0, 160, 100}});
  Fake().events = {Tick(), Tick(), Press(Key::Other), Tick()};
  EXPECT_TRUE(RunShow());
  ASSERT_EQ(OpenWindows(), 2);
  EXPECT_EQ(Fake().windows[1].x, -160);
  EXPECT_EQ(FrameWidth(), 320);
  EXPECT_EQ(BattleFrames(), 2);
  EXPECT_EQ(Fake().events.size(), 1u);
  EXPECT_EQ(Fake().mirrorDesktopCounts, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(Fake().cursorHides, 1);
  EXPECT_EQ(Fake().cursorShows, 1);

  SetUp();
  EXPECT_FALSE(RunShow());  // no desktop: nothing to draw into
  EXPECT_EQ(Fake().waits, 0);
}

FakeEvent Desktops(std::optional<std::vector<DesktopRect>> desktops) {
  FakeEvent event{DesktopsEvent, 0, false};
  event.desktops = std::move(desktops);
  return event;
}

int32_t CallsOf(const std::string& name) {
  return static_cast<int32_t>(std::count(Fake().calls.begin(), Fake().calls.end(), name));
}

// Monitors switched off and on during Show: one window per desktop each
// time, primary first, and the battle goes on in its first frame size.
TEST_F(SaverModes, ShowFollowsTheMonitorsAndKeepsItsBattle) {
  const std::vector<DesktopRect> two{{0, 0, 320, 200}, {320, 0, 160, 100}};
  const std::vector<DesktopRect> newPrimary{{0, 0, 400, 300}, {-320, 0, 320, 200}};
  UseDesktops(two);
  Fake().events = {Tick(),
                   Desktops(std::vector<DesktopRect>{{0, 0, 320, 200}}),  // second one off
                   Tick(),
                   Desktops(newPrimary),  // another primary, the first one beside it
                   Tick(),
                   Desktops(newPrimary),                  // more events about the same change
                   Desktops(std::vector<DesktopRect>{}),  // nothing readable: keep what is there
                   Tick(),
                   Press(Key::Other)};
  EXPECT_TRUE(RunShow());
  EXPECT_EQ(Fake().mirrorDesktopCounts, (std::vector<int32_t>{2, 1, 2, 2}));
  ASSERT_EQ(OpenWindows(), 2);
  for (size_t i = 0; i < 2; ++i) {
    const FakeWindow& window = Fake().windows[i];
    EXPECT_EQ(window.style, WindowStyle::Popup);
    EXPECT_EQ(window.x, newPrimary[i].x);
    EXPECT_EQ(window.y, newPrimary[i].y);
    EXPECT_EQ(window.width, newPrimary[i].width);
    EXPECT_EQ(window.height, newPrimary[i].height);
  }
  EXPECT_EQ(WindowHandle(0), Fake().windows[0].handle);
  EXPECT_EQ(CallsOf("CloseSaverWindow"), 1);
  EXPECT_EQ(CallsOf("PlaceSaverWindow"), 2);  // window 0 stayed open, moved twice
  EXPECT_EQ(CallsOf("OpenSaverWindow"), 3);
  // One battle throughout: its frame is the first primary's, scaled on the
  // new one, its timer started once, every tick a frame.
  EXPECT_EQ(FrameWidth(), 320);
  EXPECT_EQ(FrameHeight(), 200);
  EXPECT_EQ(Fake().timers.size(), 1u);
  EXPECT_EQ(BattleFrames(), 4);
  EXPECT_EQ(Fake().cursorHides, 1);
  EXPECT_EQ(Fake().cursorShows, 1);
}

// The wallpaper: Show's windows on every desktop, following the monitors,
// but input, keys and desktop changes end nothing and the cursor stays;
// only a close (a signal) ends it.
TEST_F(SaverModes, TheWallpaperCoversEveryDesktopAndOnlyACloseEndsIt) {
  const std::vector<DesktopRect> two{{0, 0, 320, 200}, {320, 0, 160, 100}};
  UseDesktops(two);
  Fake().events = {Tick(),
                   After(Tick()),
                   Press(Key::Escape),
                   Press(Key::Q),
                   Desktops(std::vector<DesktopRect>{{0, 0, 320, 200}}),  // second one off
                   After(Other()),
                   Tick(),
                   Close(),
                   Tick()};
  EXPECT_TRUE(RunWallpaper());
  EXPECT_EQ(BattleFrames(), 3);
  EXPECT_EQ(Fake().events.size(), 1u);  // the close ended it
  EXPECT_EQ(OpenWindows(), 1);
  EXPECT_EQ(Fake().windows[0].style, WindowStyle::Popup);
  EXPECT_EQ(CallsOf("CloseSaverWindow"), 1);
  EXPECT_EQ(FrameWidth(), 320);
  EXPECT_EQ(Fake().cursorHides + Fake().cursorShows, 0);
  EXPECT_EQ(Fake().drains, 0);  // no idle baseline to settle

  SetUp();
  EXPECT_FALSE(RunWallpaper());  // no desktop: nothing to draw on
  EXPECT_EQ(Fake().waits, 0);
}

// Only Show owns windows on the monitors; the other modes run on.
TEST_F(SaverModes, OnlyShowFollowsTheMonitors) {
  const std::vector<DesktopRect> changed{{0, 0, 100, 100}, {100, 0, 100, 100}};
  for (const bool demo : {true, false}) {
    SetUp();
    UseDesktops({{0, 0, 64, 48}});
    Fake().events = {Tick(), Desktops(changed), Tick(), Close()};
    EXPECT_TRUE(demo ? RunDemoWindow() : RunInWindow(777));
    for (const char* call : {"PlaceSaverWindow", "CloseSaverWindow"}) {
      EXPECT_EQ(CallsOf(call), 0) << call << (demo ? " in the demo" : " in a window");
    }
    EXPECT_EQ(CallsOf("OpenSaverWindow"), 1);
    EXPECT_EQ(BattleFrames(), 2);
  }
}

TEST_F(SaverModes, TheDemoWindowShowsThePrimaryDesktopsBattleInHalfItsSize) {
  UseDesktops({{0, 0, 640, 400}, {640, 0, 320, 200}});
  Fake().events = {Tick(), After(Tick()), After(Other()), Press(Key::Other), Tick(), Close()};
  EXPECT_TRUE(RunDemoWindow());
  ASSERT_EQ(OpenWindows(), 1);
  const FakeWindow& window = Fake().windows[0];
  EXPECT_EQ(window.style, WindowStyle::Normal);
  EXPECT_EQ(window.title, "Velmora");
  EXPECT_EQ(window.width, 320);
  EXPECT_EQ(window.height, 200);
  EXPECT_EQ(window.parent, 0u);
  EXPECT_EQ(FrameWidth(), 640);
  EXPECT_EQ(FrameHeight(), 400);
  // Input and other keys end nothing; only the close did.
  EXPECT_EQ(BattleFrames(), 3);
  EXPECT_FALSE(Fake().ranDry);
  EXPECT_TRUE(Fake().events.empty());
  EXPECT_EQ(Fake().cursorHides + Fake().cursorShows, 0);
  EXPECT_EQ(Fake().drains, 0);
  ASSERT_EQ(Fake().timers.size(), 1u);
  EXPECT_EQ(Fake().timers[0].period, 25u);
}

// VELMORA_SEED, a number, names the battle: the same number plays the same
// frames, another another battle; anything else is as if it were unset.
TEST_F(SaverModes, VelmoraSeedNamesTheBattle) {
  const auto battle = [&](const char* seed) {
    SetUp();
    if (seed != nullptr) {
      setenv("VELMORA_SEED", seed, 1);
    } else {
      unsetenv("VELMORA_SEED");
    }
    UseDesktops({{0, 0, 320, 200}});
    Fake().events = {Tick(), Tick(), Tick(), Tick(), Tick(), Tick(), Close()};
    EXPECT_TRUE(RunDemoWindow());
    unsetenv("VELMORA_SEED");
    const uint32_t* pixels = SoftwareFramePixels();
    return std::vector<uint32_t>(pixels,
                                 pixels + static_cast<size_t>(FrameWidth()) * FrameHeight());
  };
  const std::vector<uint32_t> five = battle("5");
  const std::vector<uint32_t> unset = battle(nullptr);
  EXPECT_EQ(battle("5"), five);
  EXPECT_NE(battle("6"), five);
  EXPECT_NE(unset, five);
  for (const char* notANumber : {"", "5x", "x5", "five"}) {
    EXPECT_EQ(battle(notANumber), unset) << '"' << notANumber << '"';
  }
}

TEST_F(SaverModes, EscapeOrQEndsTheDemoWindow) {
  for (const Key key : {Key::Escape, Key::Q}) {
    SetUp();
    UseDesktops({{0, 0, 64, 48}});
    Fake().events = {Tick(), Press(key), Tick(), Close()};
    EXPECT_TRUE(RunDemoWindow());
    EXPECT_EQ(BattleFrames(), 1);
    EXPECT_EQ(Fake().events.size(), 2u);
  }
  SetUp();
  EXPECT_FALSE(RunDemoWindow());  // no desktop to take the size from
  EXPECT_EQ(OpenWindows(), 0);
}

struct WindowFrameCase {
  int32_t width, height;
  int32_t frameWidth, frameHeight;
};

TEST_F(SaverModes, AHandedOverWindowNarrowerThan400GetsTheFivefoldPreviewFrame) {
  const WindowFrameCase cases[] = {{1920, 1080, 1920, 1080},
                                   {400, 300, 400, 300},
                                   {399, 300, 1995, 1500},
                                   {200, 150, 1000, 750},
                                   {1, 1, 5, 5},
                                   {0, 0, 0, 0},
                                   {399, 20000, 1995, 16384},
                                   {30000, 100, 16384, 100}};
  for (const WindowFrameCase& c : cases) {
    const FrameSize frame = WindowFrameSize(c.width, c.height);
    EXPECT_EQ(frame.width, c.frameWidth) << c.width << "x" << c.height;
    EXPECT_EQ(frame.height, c.frameHeight) << c.width << "x" << c.height;
  }
  for (const WindowFrameCase& c : {cases[0], cases[3]}) {
    SetUp();
    Fake().foreignWindows[777] = DesktopRect{0, 0, c.width, c.height};
    Fake().events = {Tick(), After(Tick()), Press(Key::Escape), After(Other()), Tick(), Close()};
    EXPECT_TRUE(RunInWindow(777));
    ASSERT_EQ(OpenWindows(), 1);
    EXPECT_EQ(Fake().windows[0].style, WindowStyle::Adopted);
    EXPECT_EQ(WindowHandle(0), 777u);  // drawn into the window itself
    EXPECT_EQ(FrameWidth(), c.frameWidth);
    EXPECT_EQ(FrameHeight(), c.frameHeight);
    // Neither input nor keys end it: the daemon that owns the window decides.
    EXPECT_EQ(BattleFrames(), 3);
    EXPECT_FALSE(Fake().ranDry);
    EXPECT_EQ(Fake().cursorHides + Fake().cursorShows, 0);
  }
}

TEST_F(SaverModes, AWindowThatIsNotThereIsNotDrawnInto) {
  for (const NativeWindow window : {NativeWindow{0}, NativeWindow{999}}) {
    SetUp();
    EXPECT_FALSE(RunInWindow(window));
    EXPECT_EQ(OpenWindows(), 0);
    EXPECT_EQ(Fake().waits, 0);
    EXPECT_EQ(FrameWidth(), 0);
  }
}

TEST_F(SaverModes, EveryPathEndsTheProcessWithZero) {
  struct Path {
    const char* arguments;
    std::vector<FakeEvent> events;
  };
  const Path paths[] = {{"", {}},
                        {"/q", {}},
                        {"/s", {Tick(), After(Tick())}},
                        {"/s", {Close()}},
                        {"/p 16962", {Tick(), Close()}},
                        {"/p 0", {}},
                        {"/c:777", {Control()}}};
  for (const Path& path : paths) {
    SetUp();
    UseDesktops({{0, 0, 64, 48}});
    Fake().events.assign(path.events.begin(), path.events.end());
    EXPECT_EXIT(SaverMain(std::string("velmora.scr ") + path.arguments),
                ::testing::ExitedWithCode(0), "")
        << path.arguments;
  }
}

}  // namespace
}  // namespace velmora
