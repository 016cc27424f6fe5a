/*
 * Reads the Linux program's arguments into ProgramOptions, picks X11 or Wayland from them and the
 * environment, and answers --help, --version and bad command lines without a display.
 * ParseProgramOptions strips dashes through OptionName, rejects repeats as it reads and mode
 * clashes after the last argument, and reads window ids with ParseWindowId, both from --window-id
 * and from XSCREENSAVER_WINDOW. AnswerWithoutDisplay turns Help, Version and Error into an exit
 * code and returns -1 for the modes that need a display, for which ChooseDisplaySystem picks the
 * system.
 */
#include "shell/linux_options.h"

#include <cstdio>

#include "base/version.h"

namespace velmora {

namespace {

constexpr uint64_t MaxWindowId = 0xFFFFFFFFu;

int32_t DigitValue(char c, int32_t base) {
  // 99 is above any base used, so a character that is no digit maps to -1; letters a to f also
  // give -1 in base 10, being 10 to 15.
  int32_t value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Shortens what a user typed for an error line.
std::string Quoted(std::string_view text) {
  constexpr size_t Longest = 40;
  // Control characters become '?', so a typed newline or escape cannot break the error line; a
  // 50-byte argument shows its first 40 bytes followed by ...'.
  std::string shown(text.substr(0, Longest));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "'" + shown + (text.size() > Longest ? "...'" : "'");
}

ProgramOptions Failure(std::string error) {
  ProgramOptions options;
  options.mode = ProgramMode::Error;
  options.error = std::move(error);
  return options;
}

// The name of an option without its dashes: screensaver hosts spell options
// with one dash ("-root"), people with two, so both are read alike. Empty for
// anything that is not an option (no dash, a lone dash, three dashes).
std::string_view OptionName(std::string_view argument) {
  // Examples: "--root" and "-root" give "root"; "---root", "-" and "root" give empty, which the
  // parser treats as an unknown argument.
  if (argument.substr(0, 2) == "--") {
    argument.remove_prefix(2);
  } else if (argument.substr(0, 1) == "-") {
    argument.remove_prefix(1);
  } else {
    return {};
  }
  if (argument.empty() || argument[0] == '-') return {};
  return argument;
}

}  // namespace

bool ParseWindowId(std::string_view text, uint32_t& id) {
  int32_t base = 10;
  // The prefix counts only with a digit after it: "0x" alone stays base 10 and fails on the x, and
  // "0x1F" gives 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t value = 0;
  for (const char c : text) {
    const int32_t digit = DigitValue(c, base);
    if (digit < 0) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Checked after each digit, so value stays below 2^32 before the next multiply and cannot
    // overflow 64 bits.
    if (value > MaxWindowId) return false;
  }
  // Zero fails whether written "0", "00" or "0x0".
  if (value == 0) return false;
  id = static_cast<uint32_t>(value);
  return true;
}

ProgramOptions ParseProgramOptions(int argc, const char* const* argv, const char* saverWindow) {
  bool fullscreen = false;
  bool wallpaper = false;
  bool root = false;
  bool x11 = false;
  bool wayland = false;
  bool windowId = false;
  uint32_t window = 0;
  // One message serves every mode clash and repeat, whether it is found at once or after all
  // arguments.
  const auto twice = [] {
    return Failure(
        "give one of --fullscreen, --wallpaper, --root and --window-id, once "
        "(--window-id may go with --root)");
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    const std::string_view name = OptionName(argument);
    if (name == "help" || name == "h") {
      ProgramOptions options;
      options.mode = ProgramMode::Help;
      return options;
    }
    if (name == "version") {
      ProgramOptions options;
      options.mode = ProgramMode::Version;
      return options;
    }
    // Repeating the same mode flag fails at once; clashes between different modes wait for the
    // check after the loop.
    if (name == "fullscreen" || name == "root" || name == "wallpaper") {
      bool& given = name == "root" ? root : name == "wallpaper" ? wallpaper : fullscreen;
      if (given) return twice();
      given = true;
      continue;
    }
    if (name == "x11" || name == "wayland") {
      bool& given = name == "x11" ? x11 : wayland;
      // --x11 and --wayland exclude each other at once, in either order.
      if (given || (name == "x11" ? wayland : x11)) {
        return Failure("give one of --x11 and --wayland, once");
      }
      given = true;
      continue;
    }
    std::string_view idText;
    if (name == "window-id") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        return Failure("--window-id needs a window id (decimal or 0x hexadecimal)");
      }
      idText = argv[++i];
    } else if (name.substr(0, 10) == "window-id=") {
      idText = name.substr(10);
    } else {
      return Failure("unknown argument " + Quoted(argument) + " (see --help)");
    }
    // A second window id fails before its text is read, so the repeat message wins over a bad id.
    if (windowId) return twice();
    windowId = true;
    if (!ParseWindowId(idText, window)) {
      return Failure("bad window id " + Quoted(idText) +
                     ": expected a number from 1 to 4294967295, decimal or 0x hexadecimal");
    }
  }
  // --root with --window-id is the one allowed pair. After this check only one mode group is set,
  // so the assignments below never overwrite each other; with none set, the mode stays Demo.
  if ((fullscreen && (wallpaper || root || windowId)) || (wallpaper && (root || windowId))) {
    return twice();
  }
  ProgramOptions options;
  if (x11) options.display = DisplayChoice::X11;
  if (wayland) options.display = DisplayChoice::Wayland;
  if (fullscreen) options.mode = ProgramMode::Fullscreen;
  if (wallpaper) options.mode = ProgramMode::Wallpaper;
  if (root || windowId) options.mode = ProgramMode::Window;
  if (windowId) {
    // A settings window's preview runs "--root --window-id ID": the id names
    // the pane, so it wins and the variable is not read.
    options.haveWindow = true;
    options.window = window;
  } else if (root && saverWindow != nullptr && saverWindow[0] != '\0') {
    // A bad XSCREENSAVER_WINDOW gives Error instead of the root window; an empty one counts as not
    // set.
    if (!ParseWindowId(saverWindow, options.window)) {
      return Failure("bad window id " + Quoted(saverWindow) + " in XSCREENSAVER_WINDOW");
    }
    options.haveWindow = true;
  }
  return options;
}

DisplaySystem ChooseDisplaySystem(const ProgramOptions& options, const char* waylandDisplay,
                                  const char* x11Display) {
  // An explicit --x11 or --wayland wins even in Window mode, so --wayland --root gives Wayland.
  if (options.display == DisplayChoice::X11) return DisplaySystem::X11;
  if (options.display == DisplayChoice::Wayland) return DisplaySystem::Wayland;
  if (options.mode == ProgramMode::Window) return DisplaySystem::X11;
  const auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
  if (set(waylandDisplay)) return DisplaySystem::Wayland;
  if (set(x11Display)) return DisplaySystem::X11;
  return DisplaySystem::None;
}

std::string ProgramUsage() {
  return "Usage: velmora [-fullscreen | -wallpaper | -root | -window-id ID] [-x11 | -wayland]\n"
         "An endless space battle, as a window or a screensaver.\n"
         "Every option may be spelt with one dash or two.\n"
         "\n"
         "  (no option)                  play in a window; close it, or press Escape\n"
         "                               or q, to end\n"
         "  -fullscreen, --fullscreen    cover every monitor; the first key, click,\n"
         "                               wheel turn or pointer motion ends it\n"
         "  -wallpaper, --wallpaper      play under every window on every monitor, a\n"
         "                               live wallpaper (Wayland: compositors with a\n"
         "                               layer shell; X11: the root window); SIGTERM\n"
         "                               ends it\n"
         "  -root, --root                draw into the window in XSCREENSAVER_WINDOW\n"
         "                               (as a screensaver daemon hands it over),\n"
         "                               else the root window\n"
         "  -window-id ID, --window-id ID\n"
         "                               draw into the window ID (decimal or 0x\n"
         "                               hexadecimal); it wins over -root\n"
         "  -x11, --x11                  draw on the X display in DISPLAY\n"
         "  -wayland, --wayland          draw on the Wayland compositor in\n"
         "                               WAYLAND_DISPLAY\n"
         "  -help, --help, -h            show this help\n"
         "  -version, --version          show the version\n"
         "\n"
         "Without -x11 or -wayland, Velmora draws on Wayland where WAYLAND_DISPLAY is\n"
         "set, else on X11 (-root and -window-id always on X11).\n"
         "Drawing into a window ends when the window goes away or on SIGTERM, SIGINT\n"
         "or SIGHUP. Exit codes: 0 when it ended as asked, 1 when the display or the\n"
         "window cannot be used, 2 for a bad command line.\n";
}

int AnswerWithoutDisplay(const ProgramOptions& options, const char* program) {
  switch (options.mode) {
    case ProgramMode::Help:
      std::fputs(ProgramUsage().c_str(), stdout);
      return 0;
    case ProgramMode::Version:
      std::printf("%s %s\n", program, VELMORA_VERSION);
      return 0;
    case ProgramMode::Error:
      std::fprintf(stderr, "%s: %s\n", program, options.error.c_str());
      return 2;
    // Demo, Fullscreen, Wallpaper and Window need a display: -1 tells the caller to go on.
    default:
      return -1;
  }
}

}  // namespace velmora
