// The command line of `velmora`, the Linux program: which mode to run and
// the window to draw into. Pure, so every rule is tested natively.
//
//   velmora                 a normal window (a demo of the battle)
//   velmora --fullscreen    every monitor, ended by the first input
//   velmora --root          the window a screensaver daemon hands over in
//                           XSCREENSAVER_WINDOW, else the root window
//   velmora --window-id ID  the window ID, decimal or 0x hexadecimal
//   velmora --help | --version
//
// Every option is read with one dash or two, as screensaver hosts write them
// ("-root"); --window-id goes with --root and wins over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class ProgramMode : int32_t { Demo, Fullscreen, Window, Help, Version, Error };

struct ProgramOptions {
  ProgramMode mode = ProgramMode::Demo;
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
// an unknown option, a missing or bad window id, --fullscreen with another
// mode, or an option given twice give Error.
ProgramOptions ParseProgramOptions(int argc, const char* const* argv, const char* saverWindow);

// The text --help prints.
std::string ProgramUsage();

}  // namespace velmora
