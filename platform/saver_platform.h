// What the saver shell needs of the platform besides the render facility
// (platform/render.h): numbered windows, the event wait, window timers, the
// desktops, the time of the last input, the cursor, the copy of the picture
// onto further desktops, and the clean-up that ends the program. Free
// functions over global platform state; the Windows build implements them in
// platform/win32/, the Linux build in platform/x11/. A backend implements
// every one of them; what only the Windows saver has (its settings window)
// is declared apart, in platform/settings_controls.h.
//
// Windows are numbered from 0 by the caller. A number names at most one open
// window; opening a number again replaces nothing and fails.
#pragma once

#include <cstdint>
#include <span>

#include "platform/render.h"

namespace velmora {

// What WaitEvent reports.
enum EventKind : int32_t {
  CloseEvent,     // a close request reached an open window (it stays open), or
                  // a numbered window (or a child window's parent) is gone
  ControlEvent,   // a control sent a command notification (a button click;
                  // only where platform/settings_controls.h adds controls)
  TimerEvent,     // a timer from StartTimer ticked; TimerId() tells which
  OtherEvent,     // anything else taken from the queue, Tab focus moves included
  KeyEvent,       // a key was pressed in one of the numbered windows; PressedKey()
                  // tells which. Platforms without a Normal window (Windows)
                  // report key presses as OtherEvent instead.
  DesktopsEvent,  // the desktops may have changed (a monitor switched on or off,
                  // or moved): EnumerateDesktops tells how they are now. Only
                  // while Popup windows are open, and only where the system
                  // says so (X11 with RandR).
};

// The keys the shell tells apart.
enum class Key : int32_t { Other, Escape, Q };

// Position and size of one desktop on the virtual screen; desktop 0 is the
// primary one, at 0, 0.
struct DesktopRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

enum class WindowStyle : int32_t {
  Child,    // a child of the parent, placed in its client area (Preview)
  Popup,    // borderless, on the virtual screen (Show)
  Normal,   // an ordinary resizable top-level window placed by the system;
            // the render surface keeps filling it as it is resized
  Adopted,  // no new window: the parent itself, another program's window,
            // becomes the numbered window; it is drawn into at its current
            // size, followed when resized, and left open at the end. Only
            // where the system hands a saver a window to draw into (X11).
};

// Makes the window system ready for windows and loads what the render
// facility needs. Called first; calling it again changes nothing.
void PreparePlatform();

// Opens window `number` with a client area of width x height and shows it.
// Child: x, y in the parent's client area. Popup: x, y on the virtual screen.
// Normal: x, y ignored. Adopted: x, y, size and title ignored;
// fails when the parent is no window or cannot be drawn into. A close
// request only yields a CloseEvent.
bool OpenSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                     const char* title, WindowStyle style, NativeWindow parent);
// Moves the Popup window `number` to x, y on the virtual screen (as
// OpenSaverWindow places it) and gives it a client area of width x height;
// nothing for a window of another style or one that is not open.
void PlaceSaverWindow(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height);
// Closes window `number` and stops its timers; an Adopted window is only let
// go, left to its owner. Nothing when it is not open.
void CloseSaverWindow(int32_t number);
// The native handle of window `number`, or 0 when it is not open.
NativeWindow WindowHandle(int32_t number);
// True when the handle names an existing window.
bool WindowExists(NativeWindow window);
// The client area's size; false (and 0 x 0) when the window does not exist.
bool ClientSize(NativeWindow window, int32_t& width, int32_t& height);

// Blocks until the next event and reports its kind. Window procedures run in
// here.
EventKind WaitEvent();
// The id of the timer whose tick WaitEvent reported last.
int32_t TimerId();
// The key of the KeyEvent WaitEvent reported last.
Key PressedKey();
// Starts a periodic timer on window `number`; nothing when it is not open.
void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds);
// Takes and handles the messages already waiting, for at most `milliseconds`,
// without reporting them; used before reading the idle baseline.
void DrainPendingEvents(uint32_t milliseconds);

// The desktops, primary first; empty only when not even the screen's size
// can be read. At most `capacity` are written to `desktops`; the count found
// is returned.
int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity);

// The system's tick count of the last keyboard or mouse input; false when
// the system cannot tell.
bool LastInputTime(uint32_t& time);
// A counter that grows with every key, mouse button or wheel message and
// every move of the pointer the platform sees; serves when LastInputTime
// cannot.
uint32_t InputActivity();
// Milliseconds since the system started, for seeding.
uint32_t TickCount();

// Hides (false) or shows again (true) the mouse cursor.
void ShowMouseCursor(bool show);

// Copies window 0's picture, desktop 0's size, stretched into the window of
// every further desktop; a desktop whose window is not open is skipped.
void MirrorToSecondaryDesktops(std::span<const DesktopRect> desktops);

// Releases the render surface, sprites and quads, the windows and the loaded
// libraries, then ends the process with exit code 0.
[[noreturn]] void EndProgram();

}  // namespace velmora
