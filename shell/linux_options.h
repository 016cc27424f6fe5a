// The command line of `velmora`, the Linux program: which mode to run and
// the window to draw into. Pure, so every rule is tested natively.
//
//   velmora                 a normal window (a demo of the battle)
//   velmora --fullscreen    every monitor, ended by the first input
//   velmora --wallpaper     under every window on every monitor (Wayland:
//                           the background layer; X11: the root window)
//   velmora --root          the window a screensaver daemon hands over in
//                           XSCREENSAVER_WINDOW, else the root window
//   velmora --window-id ID  the window ID, decimal or 0x hexadecimal
//   velmora --help | --version
//   --x11, --wayland        draw on that display system, whatever the
//                           environment says (with any mode above)
//
// Every option is read with one dash or two, as screensaver hosts write them
// ("-root"); --window-id goes with --root and wins over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class ProgramMode : int32_t { Demo, Fullscreen, Wallpaper, Window, Help, Version, Error };

// The display system asked for on the command line.
enum class DisplayChoice : int32_t { Auto, X11, Wayland };
// The one the program draws on.
enum class DisplaySystem : int32_t { X11, Wayland, None };

struct ProgramOptions {
  ProgramMode mode = ProgramMode::Demo;
  DisplayChoice display = DisplayChoice::Auto;
  // Window mode: the window to draw into; absent means the root window.
  bool haveWindow = false;
  uint32_t window = 0;
  std::string error;  // Error: what was wrong, one line without the program's name
};

// Reads a window id: decimal digits, or 0x (0X) and hexadecimal digits, with
// nothing before or after. False for anything else: no digits, a sign,
// spaces, other characters, a value beyond 32 bits, or 0 (no window).
bool ParseWindowId(std::string_view text, uint32_t& id);

// Reads the arguments after the program's name. `saverWindow` is the value
// of XSCREENSAVER_WINDOW, or null when it is not set; only --root without
// --window-id reads it. --help and --version win as soon as they are read;
// an unknown option, a missing or bad window id, --fullscreen or
// --wallpaper with another mode, --x11 with --wayland, or an option given
// twice give Error.
ProgramOptions ParseProgramOptions(int argc, const char* const* argv, const char* saverWindow);

// The display system to draw on: the one asked for; X11 for drawing into a
// window (--root, --window-id: X11 windows); else Wayland where
// WAYLAND_DISPLAY names a compositor, X11 where DISPLAY names a display
// (null or empty: not set), and None without either.
DisplaySystem ChooseDisplaySystem(const ProgramOptions& options, const char* waylandDisplay,
                                  const char* x11Display);

// The text --help prints.
std::string ProgramUsage();

}  // namespace velmora
