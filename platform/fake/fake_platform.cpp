/*
 * Implements the platform calls over one shared FakePlatform that every call reads or writes.
 * Window calls fill `windows` by window number. WaitEvent consumes the scripted queue and sets the
 * state that TimerId, PressedKey and the input queries then report. Many calls append their name
 * to `calls`. ResetFakePlatform replaces the whole state, so each test starts from the defaults.
 */
#include "platform/fake/fake_platform.h"

#include <cstdlib>

namespace velmora {

namespace {

// An own window's handle is FirstHandle plus its number, so numbers 0 to 63 get distinct handles.
constexpr NativeWindow FirstHandle = 0x7000;

FakePlatform& State() {
  static FakePlatform fake;
  return fake;
}

// Null for a number never opened or already closed, so a closed slot counts as absent everywhere.
FakeWindow* Window(int32_t number) {
  FakePlatform& f = State();
  if (number < 0 || number >= static_cast<int32_t>(f.windows.size())) return nullptr;
  FakeWindow& window = f.windows[static_cast<size_t>(number)];
  return window.open ? &window : nullptr;
}

// Each input moves the last-input time on by 16 and bumps the activity count, so both idle checks
// see it; from the default 5000, two inputs give 5032.
void Input() {
  FakePlatform& f = State();
  f.lastInputTime += 16;
  ++f.inputActivity;
}

int32_t LastOpened() {
  FakePlatform& f = State();
  // Scans from the highest number down, so controls go to the open window with the largest number,
  // not the one opened last.
  for (int32_t i = static_cast<int32_t>(f.windows.size()) - 1; i >= 0; --i) {
    if (f.windows[static_cast<size_t>(i)].open) return i;
  }
  return -1;
}

void AddControl(FakeControl control) {
  FakePlatform& f = State();
  const int32_t last = LastOpened();
  // With no window open, the control is dropped.
  if (last < 0) return;
  f.windows[static_cast<size_t>(last)].controls.push_back(std::move(control));
}

}  // namespace

FakePlatform& Fake() { return State(); }

void ResetFakePlatform() { State() = FakePlatform{}; }

void PreparePlatform() {
  ++State().prepared;
  State().calls.push_back("PreparePlatform");
}

bool OpenSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                     const char* title, WindowStyle style, NativeWindow parent) {
  FakePlatform& f = State();
  f.calls.push_back("OpenSaverWindow");
  // Numbers are limited to 0..63, and a slot that is still open is refused; closed slots can be
  // reused.
  if (!f.windowsOpen || number < 0 || number >= 64 || Window(number) != nullptr) return false;
  if ((style == WindowStyle::Child || style == WindowStyle::Adopted) && !WindowExists(parent)) {
    return false;
  }
  NativeWindow handle = FirstHandle + static_cast<NativeWindow>(number);
  // An Adopted window shares the parent's handle, sits at 0, 0 and takes the parent's client size
  // over the width and height passed in.
  if (style == WindowStyle::Adopted) {
    handle = parent;
    x = y = 0;
    ClientSize(parent, width, height);
  }
  // Growing the vector leaves closed default slots below the new number.
  if (f.windows.size() <= static_cast<size_t>(number))
    f.windows.resize(static_cast<size_t>(number) + 1);
  FakeWindow& window = f.windows[static_cast<size_t>(number)];
  window = FakeWindow{true, handle, x, y, width, height, title, style, false, parent, {}};
  return true;
}

bool OpenSettingsWindow(int32_t number, int32_t width, int32_t height, const char* title,
                        NativeWindow owner) {
  FakePlatform& f = State();
  f.calls.push_back("OpenSettingsWindow");
  if (!f.windowsOpen || number < 0 || number >= 64 || Window(number) != nullptr) return false;
  if (f.windows.size() <= static_cast<size_t>(number))
    f.windows.resize(static_cast<size_t>(number) + 1);
  FakeWindow& window = f.windows[static_cast<size_t>(number)];
  // Stored as Popup with `settings` true and the owner kept in `parent`.
  window = FakeWindow{true,  FirstHandle + static_cast<NativeWindow>(number),
                      0,     0,
                      width, height,
                      title, WindowStyle::Popup,
                      true,  owner,
                      {}};
  return true;
}

void PlaceSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height) {
  FakePlatform& f = State();
  f.calls.push_back("PlaceSaverWindow");
  FakeWindow* window = Window(number);
  // Only windows stored as Popup move, settings windows included; others keep their place.
  if (window == nullptr || window->style != WindowStyle::Popup) return;
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
}

void CloseSaverWindow(int32_t number) {
  FakePlatform& f = State();
  f.calls.push_back("CloseSaverWindow");
  FakeWindow* window = Window(number);
  if (window == nullptr) return;
  window->open = false;
  // Closing also drops the window's timers, so `timers` holds only timers of open windows.
  std::erase_if(f.timers, [number](const FakeTimer& timer) { return timer.window == number; });
}

NativeWindow WindowHandle(int32_t number) {
  const FakeWindow* window = Window(number);
  return window == nullptr ? 0 : window->handle;
}

bool WindowExists(NativeWindow window) {
  if (window == 0) return false;
  FakePlatform& f = State();
  // Foreign windows are looked up before own ones.
  if (f.foreignWindows.count(window) != 0) return true;
  for (const FakeWindow& own : f.windows) {
    if (own.open && own.handle == window) return true;
  }
  return false;
}

bool ClientSize(NativeWindow window, int32_t& width, int32_t& height) {
  // Zeroed first, so a failed lookup leaves 0 x 0.
  width = 0;
  height = 0;
  FakePlatform& f = State();
  const auto foreign = f.foreignWindows.find(window);
  if (foreign != f.foreignWindows.end()) {
    width = foreign->second.width;
    height = foreign->second.height;
    return true;
  }
  for (const FakeWindow& own : f.windows) {
    if (own.open && own.handle == window) {
      width = own.width;
      height = own.height;
      return true;
    }
  }
  return false;
}

void AddTextControl(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                    const char* text, bool centred) {
  State().calls.push_back("AddTextControl");
  AddControl(FakeControl{number, false, text, x, y, width, height, centred});
}

void AddButtonControl(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                      const char* caption) {
  State().calls.push_back("AddButtonControl");
  AddControl(FakeControl{number, true, caption, x, y, width, height, false});
}

EventKind WaitEvent() {
  FakePlatform& f = State();
  ++f.waits;
  // Once the script is empty, every call reports CloseEvent and sets ranDry.
  if (f.events.empty()) {
    f.ranDry = true;
    return CloseEvent;
  }
  const FakeEvent event = f.events.front();
  f.events.pop_front();
  // Side effects are applied before the kind is returned, so queries made while handling the event
  // see the new desktops, timer id or key; timer id and key stay until the next event of their
  // kind.
  if (event.input) Input();
  if (event.desktops) f.desktops = *event.desktops;
  if (event.kind == TimerEvent) f.timerId = event.timerId;
  if (event.kind == KeyEvent) f.key = event.key;
  return event.kind;
}

int32_t TimerId() { return State().timerId; }

Key PressedKey() { return State().key; }

void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds) {
  FakePlatform& f = State();
  f.calls.push_back("StartTimer");
  // Timers for closed or unknown windows are not recorded.
  if (Window(window) == nullptr) return;
  f.timers.push_back(FakeTimer{window, id, periodMilliseconds});
}

// The time limit is ignored; beyond counting, the only effect is simulated input when
// inputWhileDraining is set.
void DrainPendingEvents(uint32_t) {
  FakePlatform& f = State();
  ++f.drains;
  f.calls.push_back("DrainPendingEvents");
  if (f.inputWhileDraining) Input();
}

int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity) {
  FakePlatform& f = State();
  // Returns the full count even past capacity and copies only the first `capacity` entries: three
  // desktops with capacity 2 copy two and return 3.
  const int32_t count = static_cast<int32_t>(f.desktops.size());
  for (int32_t i = 0; i < count && i < capacity; ++i)
    desktops[i] = f.desktops[static_cast<size_t>(i)];
  return count;
}

bool LastInputTime(uint32_t& time) {
  FakePlatform& f = State();
  // When input times are not reported, `time` is left untouched.
  if (!f.systemReportsInput) return false;
  time = f.lastInputTime;
  return true;
}

uint32_t InputActivity() { return State().inputActivity; }

uint32_t TickCount() { return 123456u; }

void ShowMouseCursor(bool show) {
  FakePlatform& f = State();
  f.calls.push_back(show ? "ShowMouseCursor(true)" : "ShowMouseCursor(false)");
  ++(show ? f.cursorShows : f.cursorHides);
}

void MirrorToSecondaryDesktops(std::span<const DesktopRect> desktops) {
  FakePlatform& f = State();
  f.calls.push_back("MirrorToSecondaryDesktops");
  // Only the number of desktops passed is kept.
  f.mirrorDesktopCounts.push_back(static_cast<int32_t>(desktops.size()));
}

void EndProgram() {
  CloseRenderSurface();
  // _Exit skips static destructors and atexit handlers, so the fake state is never torn down.
  std::_Exit(0);
}

}  // namespace velmora
