// The saver platform on Win32 (saver_platform.h, and settings_controls.h for
// the settings window): numbered windows of one window class, their
// controls, the event wait over the thread's message queue, timers, the
// desktops, the idle inputs and the mirror onto further desktops.
//
// Nothing is drawn that nobody sees: while the displays are powered off (the
// console display state the system reports to every battle window) or no
// battle window shows anything (hidden, minimised, or inside a minimised or
// hidden host), the timers are stopped, so the battle holds still and
// nothing is drawn or presented. Seen again, every window is repainted with
// the current picture at once and the ticks resume from then, none made up.
// Covered windows cannot be told cheaply and go on drawing.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <span>
#include <vector>

#include "platform/saver_platform.h"
#include "platform/settings_controls.h"
#include "platform/win32/desktop_layout.h"
#include "platform/win32/sight_rule.h"
#include "platform/win32/win32_render.h"

namespace velmora {

namespace {

constexpr const char* WindowClassName = "VelmoraSaverWindow";
constexpr int32_t MaxWindows = 64;
// How often the wait wakes up, with nothing in the queue, to see whether a
// window was taken away from under us (a preview host that closed), or,
// while nothing is seen, whether a window or its host came back.
constexpr DWORD WindowCheckMilliseconds = 250;
// The console display state's power setting (0 off, 1 on, 2 dimmed), as
// the system's documentation gives it.
constexpr GUID ConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

struct SaverWindow {
  HWND handle = nullptr;
  HWND parent = nullptr;  // the parent of a child window, the owner of the settings window
  bool child = false;     // lost with its parent
  bool owned = false;     // the settings window, which hands activation back to its owner
  bool popup = false;     // borderless on the virtual screen: its outer size is its client area
  std::vector<HWND> controls;          // in the order they were added
  HPOWERNOTIFY powerNotify = nullptr;  // the display state's reports, for a battle window
};

struct Timer {
  int32_t window = 0;
  UINT_PTR id = 0;
  UINT period = 0;
};

struct Platform {
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  bool prepared = false;
  SaverWindow windows[MaxWindows];
  int32_t lastOpened = -1;
  bool closeRequested = false;
  bool controlNotified = false;
  int32_t timerId = 0;
  uint32_t inputActivity = 0;
  POINT cursor{};
  bool haveCursor = false;
  std::vector<Timer> timers;  // running, or stopped while nothing is seen
  DisplayPower displayPower = DisplayPower::On;
  bool paused = false;  // the timers are stopped: nothing of the battle is seen
  // The windows are looked at again when one of them reports a change, and
  // at the wait's periodic pace for what they hear nothing of (a preview
  // host minimised).
  bool sightChanged = true;
  DWORD sightCheckedAt = 0;
};

Platform State;

SaverWindow* FindWindowRecord(HWND handle) {
  for (SaverWindow& window : State.windows) {
    if (window.handle != nullptr && window.handle == handle) return &window;
  }
  return nullptr;
}

LRESULT CALLBACK SaverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // A close request never closes the window; the loop decides.
      State.closeRequested = true;
      return 0;
    case WM_COMMAND:
      if (lParam != 0) State.controlNotified = true;
      return 0;
    case WM_SIZE:
      State.sightChanged = true;
      FollowRenderAreaParent(hwnd);
      break;
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED:
      State.sightChanged = true;
      break;
    case WM_PAINT:
      if (PaintRenderArea(hwnd)) return 0;
      break;
    case WM_ERASEBKGND:
      if (IsRenderArea(hwnd)) return 1;  // the device paints every pixel
      break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_POWERSETTINGCHANGE && lParam != 0) {
        const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
        if (IsEqualGUID(setting->PowerSetting, ConsoleDisplayState) &&
            setting->DataLength >= sizeof(DWORD)) {
          DWORD reported = 0;
          CopyMemory(&reported, setting->Data, sizeof reported);
          State.displayPower = DisplayPowerOf(reported);
          State.sightChanged = true;
        }
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND AsHandle(NativeWindow window) { return reinterpret_cast<HWND>(window); }

// Pointer moves count once per new position, as the system's own idle
// clock does; a repeated position (a window that appeared under the pointer)
// is no input.
void NoteCursor() {
  POINT now;
  if (!GetCursorPos(&now)) return;
  if (State.haveCursor && (now.x != State.cursor.x || now.y != State.cursor.y)) {
    ++State.inputActivity;
  }
  State.cursor = now;
  State.haveCursor = true;
}

void NoteInputMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      ++State.inputActivity;
      break;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      NoteCursor();
      break;
    default:
      break;
  }
}

bool TakesFocus(HWND control) {
  return IsWindowEnabled(control) && IsWindowVisible(control) &&
         (GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP) != 0;
}

// Tab and Shift+Tab in one of our active windows: the focus goes to the next
// (previous) control that takes it, in the order the controls were added,
// wrapping at either end. Returns false when the key is not ours to handle.
bool MoveFocusOnTab(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB) return false;
  SaverWindow* window = FindWindowRecord(GetActiveWindow());
  if (window == nullptr) return false;
  const bool backward = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const int32_t count = static_cast<int32_t>(window->controls.size());
  const HWND focus = GetFocus();
  int32_t current = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (window->controls[static_cast<size_t>(i)] == focus) current = i;
  }
  for (int32_t step = 1; step <= count; ++step) {
    int32_t index;
    if (current < 0) {
      index = backward ? count - step : step - 1;
    } else {
      index = ((current + (backward ? -step : step)) % count + count) % count;
    }
    const HWND candidate = window->controls[static_cast<size_t>(index)];
    if (TakesFocus(candidate)) {
      SetFocus(candidate);
      break;
    }
  }
  return true;
}

// A numbered window that is gone, or a child whose parent is gone, ends the
// run as a close request would: a preview whose host closed is destroyed
// with it, and its timer with it.
bool WindowLost() {
  for (const SaverWindow& window : State.windows) {
    if (window.handle == nullptr) continue;
    if (!IsWindow(window.handle)) return true;
    if (window.child && !IsWindow(window.parent)) return true;
  }
  return false;
}

bool TakePendingEvent(EventKind& kind) {
  if (State.closeRequested) {
    State.closeRequested = false;
    kind = CloseEvent;
    return true;
  }
  if (State.controlNotified) {
    State.controlNotified = false;
    kind = ControlEvent;
    return true;
  }
  return false;
}

// Creates window `number` of the Windows style `windowStyle` with a client
// area of width x height at x, y, and shows it. The settings window is
// centred on the primary screen instead, its outer size cut to the screen.
bool CreateNumberedWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                          const char* title, DWORD windowStyle, HWND parentHandle, bool settings) {
  if (number < 0 || number >= MaxWindows || State.windows[number].handle != nullptr) return false;
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, windowStyle, FALSE, 0);
  int32_t outerWidth = outer.right - outer.left;
  int32_t outerHeight = outer.bottom - outer.top;
  if (settings) {
    const DesktopRect placed = CentreOnScreen(
        outerWidth, outerHeight, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    x = placed.x;
    y = placed.y;
    outerWidth = placed.width;
    outerHeight = placed.height;
  }
  HWND handle = CreateWindowExA(0, WindowClassName, title, windowStyle, x, y, outerWidth,
                                outerHeight, parentHandle, nullptr, State.instance, nullptr);
  if (handle == nullptr) return false;
  SaverWindow& window = State.windows[number];
  window.handle = handle;
  window.parent = parentHandle;
  window.child = (windowStyle & WS_CHILD) != 0;
  window.owned = settings;
  window.popup = (windowStyle & WS_POPUP) != 0;
  State.lastOpened = number;
  // A battle window hears when the displays power down or come back; the
  // system reports the state at once on registering.
  if (!settings) {
    window.powerNotify =
        RegisterPowerSettingNotification(handle, &ConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  }
  ShowWindow(handle, SW_SHOWNORMAL);
  UpdateWindow(handle);
  return true;
}

// Whether any battle window (every numbered window but the settings window)
// shows anything on a display that is on.
bool BattleWindowsSeen() {
  WindowView views[MaxWindows];
  size_t count = 0;
  for (const SaverWindow& window : State.windows) {
    if (window.handle == nullptr || window.owned) continue;
    RECT client{};
    GetClientRect(window.handle, &client);
    const HWND top = GetAncestor(window.handle, GA_ROOT);
    views[count++] =
        WindowView{IsWindowVisible(window.handle) != FALSE,
                   IsIconic(window.handle) != FALSE || (top != nullptr && IsIconic(top) != FALSE),
                   static_cast<int32_t>(client.right), static_cast<int32_t>(client.bottom)};
  }
  return BattleSeen(State.displayPower, std::span<const WindowView>(views, count));
}

// Stops the timers when the battle went out of sight, and when it came back
// starts them again and has every window repaint the current picture.
// Without timers nothing is paused. Returns whether the timers are stopped.
bool FollowSight() {
  const DWORD now = GetTickCount();
  if (!State.sightChanged && now - State.sightCheckedAt < WindowCheckMilliseconds) {
    return State.paused;
  }
  State.sightChanged = false;
  State.sightCheckedAt = now;
  const bool paused = !State.timers.empty() && !BattleWindowsSeen();
  if (paused == State.paused) return paused;
  State.paused = paused;
  for (const Timer& timer : State.timers) {
    HWND handle = State.windows[timer.window].handle;
    if (handle == nullptr) continue;
    if (paused) {
      KillTimer(handle, timer.id);
    } else {
      SetTimer(handle, timer.id, timer.period, nullptr);
    }
  }
  if (!paused) {
    for (const SaverWindow& window : State.windows) {
      if (window.handle != nullptr && !window.owned) InvalidateRect(window.handle, nullptr, FALSE);
    }
  }
  return paused;
}

}  // namespace

void PreparePlatform() {
  if (State.prepared) return;
  State.prepared = true;
  State.instance = GetModuleHandleA(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  State.icon = LoadIconA(State.instance, MAKEINTRESOURCEA(1));
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = SaverWindowProc;
  windowClass.hInstance = State.instance;
  windowClass.hIcon = State.icon;
  windowClass.hIconSm = State.icon;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  RegisterClassExA(&windowClass);
  PrepareRenderArea(State.instance);
  NoteCursor();
}

bool OpenSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                     const char* title, WindowStyle style, NativeWindow parent) {
  HWND parentHandle = AsHandle(parent);
  switch (style) {
    case WindowStyle::Child:
      if (parentHandle == nullptr || !IsWindow(parentHandle)) return false;
      return CreateNumberedWindow(number, x, y, width, height, title, WS_CHILD, parentHandle,
                                  false);
    case WindowStyle::Popup:
      return CreateNumberedWindow(number, x, y, width, height, title, WS_POPUP, nullptr, false);
    case WindowStyle::Normal:
      return CreateNumberedWindow(number, CW_USEDEFAULT, CW_USEDEFAULT, width, height, title,
                                  WS_OVERLAPPEDWINDOW, nullptr, false);
    case WindowStyle::Adopted:
      // Windows hands a saver only a preview host, and the preview opens a
      // child window in it.
      return false;
  }
  return false;
}

bool OpenSettingsWindow(int32_t number, int32_t width, int32_t height, const char* title,
                        NativeWindow owner) {
  HWND ownerHandle = AsHandle(owner);
  // An owner that names no window would make the window impossible to open;
  // the window then opens without one.
  if (ownerHandle != nullptr && !IsWindow(ownerHandle)) ownerHandle = nullptr;
  return CreateNumberedWindow(number, 0, 0, width, height, title, WS_CAPTION | WS_SYSMENU,
                              ownerHandle, true);
}

void PlaceSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (number < 0 || number >= MaxWindows) return;
  const SaverWindow& window = State.windows[number];
  if (window.handle == nullptr || !window.popup) return;
  // A popup has no frame: its outer size is its client area.
  SetWindowPos(window.handle, nullptr, x, y, std::max(1, width), std::max(1, height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CloseSaverWindow(int32_t number) {
  if (number < 0 || number >= MaxWindows) return;
  SaverWindow& window = State.windows[number];
  if (window.handle == nullptr) return;
  // Destroying the window kills its timers and controls with it.
  if (window.powerNotify != nullptr) UnregisterPowerSettingNotification(window.powerNotify);
  DestroyWindow(window.handle);
  std::erase_if(State.timers, [number](const Timer& timer) { return timer.window == number; });
  window = SaverWindow{};
  if (State.lastOpened == number) State.lastOpened = -1;
}

NativeWindow WindowHandle(int32_t number) {
  if (number < 0 || number >= MaxWindows) return 0;
  return reinterpret_cast<NativeWindow>(State.windows[number].handle);
}

bool WindowExists(NativeWindow window) { return window != 0 && IsWindow(AsHandle(window)); }

bool ClientSize(NativeWindow window, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  RECT client{};
  if (!WindowExists(window) || !GetClientRect(AsHandle(window), &client)) return false;
  width = client.right;
  height = client.bottom;
  return true;
}

namespace {

void AddControl(int32_t number, const char* className, DWORD style, int32_t x, int32_t y,
                int32_t width, int32_t height, const char* text) {
  if (State.lastOpened < 0) return;
  SaverWindow& window = State.windows[State.lastOpened];
  HWND control = CreateWindowExA(0, className, text, style, x, y, width, height, window.handle,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)),
                                 State.instance, nullptr);
  if (control == nullptr) return;
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               TRUE);
  window.controls.push_back(control);
}

}  // namespace

void AddTextControl(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                    const char* text, bool centred) {
  AddControl(number, "Static", WS_CHILD | WS_VISIBLE | WS_GROUP | (centred ? SS_CENTER : 0), x, y,
             width, height, text);
}

void AddButtonControl(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                      const char* caption) {
  AddControl(number, "Button", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, x, y, width, height,
             caption);
}

EventKind WaitEvent() {
  for (;;) {
    EventKind pending;
    if (TakePendingEvent(pending)) return pending;
    // A lost window, or a renderer that can draw nothing at all, ends the run.
    if (WindowLost() || RenderFailed()) return CloseEvent;
    const bool paused = FollowSight();
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return CloseEvent;
      NoteInputMessage(msg);
      if (MoveFocusOnTab(msg)) return OtherEvent;
      if (msg.message == WM_TIMER && msg.lParam == 0 && FindWindowRecord(msg.hwnd) != nullptr) {
        // A tick posted before the timers stopped is dropped.
        if (paused) continue;
        State.timerId = static_cast<int32_t>(msg.wParam);
        return TimerEvent;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (TakePendingEvent(pending)) return pending;
      return OtherEvent;
    }
    // Sent messages are handled inside this wait and the PeekMessage above;
    // MWMO_INPUTAVAILABLE also wakes for input that was seen but not taken.
    const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, WindowCheckMilliseconds, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
    // Out of sight nothing ticks; the periodic wake-up is reported so that
    // the idle rule also gets its look at the input.
    if (paused && woke == WAIT_TIMEOUT) return OtherEvent;
  }
}

int32_t TimerId() { return State.timerId; }

// Key presses come as OtherEvent here; no Windows mode tells keys apart.
Key PressedKey() { return Key::Other; }

void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds) {
  HWND handle = AsHandle(WindowHandle(window));
  if (handle == nullptr) return;
  const Timer timer{window, static_cast<UINT_PTR>(id), periodMilliseconds};
  auto same = [&timer](const Timer& t) { return t.window == timer.window && t.id == timer.id; };
  if (auto known = std::find_if(State.timers.begin(), State.timers.end(), same);
      known != State.timers.end()) {
    *known = timer;
  } else {
    State.timers.push_back(timer);
  }
  // Stopped while nothing is seen: it starts when the battle is seen again.
  if (!State.paused) SetTimer(handle, timer.id, timer.period, nullptr);
  State.sightChanged = true;
}

void DrainPendingEvents(uint32_t milliseconds) {
  // Stops once nothing but timer ticks has come for a short while, or when
  // the time is up. Close requests and clicks stay pending for WaitEvent.
  constexpr DWORD Quiet = 50;
  const DWORD start = GetTickCount();
  DWORD lastMessage = start;
  for (;;) {
    const DWORD now = GetTickCount();
    if (now - start >= milliseconds || now - lastMessage >= Quiet) return;
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        State.closeRequested = true;
        return;
      }
      if (msg.message == WM_TIMER) continue;
      lastMessage = GetTickCount();
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, Quiet, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

namespace {

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* corners = reinterpret_cast<std::vector<MonitorCorner>*>(data);
  MONITORINFOEXA info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) {
    corners->push_back(MonitorCorner{info.szDevice, info.rcMonitor.left, info.rcMonitor.top});
  }
  return TRUE;
}

}  // namespace

int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity) {
  std::vector<DisplayDevice> devices;
  DISPLAY_DEVICEA device{};
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
    DisplayDevice listed;
    listed.name = device.DeviceName;
    listed.attached = (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
    listed.primary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
    listed.mirroring = (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) != 0;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
      listed.hasMode = true;
      listed.width = static_cast<int32_t>(mode.dmPelsWidth);
      listed.height = static_cast<int32_t>(mode.dmPelsHeight);
    }
    devices.push_back(listed);
    device = DISPLAY_DEVICEA{};
    device.cb = sizeof device;
  }
  std::vector<MonitorCorner> monitors;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  const std::vector<DesktopRect> laidOut = LayoutDesktops(
      devices, monitors, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  const int32_t count = static_cast<int32_t>(laidOut.size());
  for (int32_t i = 0; i < count && i < capacity; ++i) desktops[i] = laidOut[static_cast<size_t>(i)];
  return count;
}

bool LastInputTime(uint32_t& time) {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return false;
  time = info.dwTime;
  return true;
}

uint32_t InputActivity() {
  NoteCursor();
  return State.inputActivity;
}

uint32_t TickCount() { return GetTickCount(); }

void ShowMouseCursor(bool show) { ShowCursor(show ? TRUE : FALSE); }

void MirrorToSecondaryDesktops(std::span<const DesktopRect> desktops) {
  // Without window 0 there is no picture to copy, and GetDC of no window
  // would be the whole screen.
  HWND source = AsHandle(WindowHandle(0));
  if (source == nullptr || desktops.size() < 2) return;
  // Window 0's picture is read only from inside its client area, whatever
  // size desktop 0 claims to be.
  RECT sourceArea{};
  GetClientRect(source, &sourceArea);
  const int32_t sourceWidth = std::min<int32_t>(desktops[0].width, sourceArea.right);
  const int32_t sourceHeight = std::min<int32_t>(desktops[0].height, sourceArea.bottom);
  HDC sourceContext = nullptr;
  for (size_t i = 1; i < desktops.size(); ++i) {
    HWND target = AsHandle(WindowHandle(static_cast<int32_t>(i)));
    if (target == nullptr) continue;  // its window failed to open
    // The software path draws its frame from memory straight into the window.
    if (DrawFrameInto(target)) continue;
    if (sourceWidth <= 0 || sourceHeight <= 0) continue;
    if (sourceContext == nullptr && (sourceContext = GetDC(source)) == nullptr) return;
    HDC targetContext = GetDC(target);
    if (targetContext == nullptr) continue;
    StretchBlt(targetContext, 0, 0, desktops[i].width, desktops[i].height, sourceContext, 0, 0,
               sourceWidth, sourceHeight, SRCCOPY);
    ReleaseDC(target, targetContext);
  }
  if (sourceContext != nullptr) ReleaseDC(source, sourceContext);
}

void EndProgram() {
  // The device goes before its window does.
  CloseRenderSurface();
  ReleaseRenderLibrary();
  for (const SaverWindow& window : State.windows) {
    // An owned window hands activation back to its owner.
    if (window.handle != nullptr && window.owned && window.parent != nullptr &&
        IsWindow(window.parent)) {
      SetForegroundWindow(window.parent);
    }
  }
  // The windows and their controls end with the process. Destroying them one
  // by one first would only add waiting: Wine, without a window manager,
  // waits two seconds for each top-level window it takes off the screen.
  ExitProcess(0);
}

}  // namespace velmora
