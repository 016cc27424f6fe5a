// A scripted saver platform for tests: it implements saver_platform.h, and
// settings_controls.h as the Windows build does, with desktops, foreign
// windows, events and input times that a test sets up, and records every
// call the shell makes, so the saver's modes, settings window, idle exit,
// preview sizing and mirror calls run natively, fast, under the sanitizers.
// Rendering comes from the software backend, linked beside it.
//
// WaitEvent hands out the scripted events in order; when the script runs
// out it reports a CloseEvent and notes that it ran dry, so a test that
// forgets an ending still ends. EndProgram records the call and ends the
// process with exit code 0, as on every platform. An Adopted window takes
// the foreign window's handle and client size.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/saver_platform.h"
#include "platform/settings_controls.h"

namespace velmora {

struct FakeEvent {
  EventKind kind = OtherEvent;
  int32_t timerId = 0;   // TimerEvent: the timer that ticked
  bool input = false;    // user input happened just before this event
  Key key = Key::Other;  // KeyEvent: the key pressed
  // The desktops from this event on (a monitor switched on or off), when set.
  std::optional<std::vector<DesktopRect>> desktops = std::nullopt;
};

struct FakeControl {
  int32_t number = 0;
  bool button = false;
  std::string text;
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool centred = false;
};

struct FakeWindow {
  bool open = false;
  NativeWindow handle = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::string title;
  WindowStyle style = WindowStyle::Popup;
  bool settings = false;    // opened by OpenSettingsWindow; `style` then means nothing
  NativeWindow parent = 0;  // or the settings window's owner
  std::vector<FakeControl> controls;
};

struct FakeTimer {
  int32_t window = 0;
  int32_t id = 0;
  uint32_t period = 0;
};

struct FakePlatform {
  // --- what the test sets up ---
  std::vector<DesktopRect> desktops;
  std::map<NativeWindow, DesktopRect> foreignWindows;  // other programs' windows: client sizes
  std::deque<FakeEvent> events;
  bool systemReportsInput = true;   // LastInputTime works
  bool inputWhileDraining = false;  // input arrives while pending events are drained
  bool windowsOpen = true;          // false: OpenSaverWindow fails

  // --- what the shell did ---
  int32_t prepared = 0;
  std::vector<FakeWindow> windows;  // by number
  std::vector<FakeTimer> timers;
  std::vector<int32_t> mirrorDesktopCounts;  // one entry per MirrorToSecondaryDesktops
  int32_t cursorHides = 0;
  int32_t cursorShows = 0;
  int32_t waits = 0;
  int32_t drains = 0;
  bool ranDry = false;
  std::vector<std::string> calls;  // names of the calls, in order

  // --- state behind the calls ---
  uint32_t lastInputTime = 5000;
  uint32_t inputActivity = 0;
  int32_t timerId = 0;
  Key key = Key::Other;
};

// The one fake platform; ResetFakePlatform starts afresh.
FakePlatform& Fake();
void ResetFakePlatform();

}  // namespace velmora
