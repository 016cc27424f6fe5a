/*
 * Parses the Linux program's command line into ProgramOptions: two-dash options only (plus -h), at
 * most one of --fullscreen, --root and --window-id, and window ids in decimal or 0x hexadecimal.
 * The choose lambda records the first mode and refuses any later one. Window ids go straight into
 * options.window through ParseWindowId, either from --window-id or, for --root, from
 * XSCREENSAVER_WINDOW.
 */
#include "shell/program_options.h"

namespace velmora {

namespace {

constexpr uint64_t MaxWindowId = 0xFFFFFFFFu;

int32_t DigitValue(char c, int32_t base) {
  // 99 exceeds base 16, so any non-digit gives -1, as do a to f in base 10.
  int32_t value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Shortens what a user typed for an error line.
std::string Quoted(std::string_view text) {
  constexpr size_t Longest = 40;
  // A 50-byte argument shows its first 40 bytes followed by ...'; control characters become '?'.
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

}  // namespace

bool ParseWindowId(std::string_view text, uint32_t& id) {
  int32_t base = 10;
  // "0x" alone stays base 10 and fails on the x; "0X1f" gives 31.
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
    // Checking each step keeps value under 2^32 before it is multiplied again, so the 64-bit value
    // never wraps.
    if (value > MaxWindowId) return false;
  }
  if (value == 0) return false;
  id = static_cast<uint32_t>(value);
  return true;
}

ProgramOptions ParseProgramOptions(int argc, const char* const* argv, const char* saverWindow) {
  ProgramOptions options;
  bool modeChosen = false;
  // Returns false on any second mode flag, even the same one twice, as in --root --root.
  const auto choose = [&](ProgramMode mode) -> bool {
    if (modeChosen) return false;
    modeChosen = true;
    options.mode = mode;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    if (argument == "--help" || argument == "-h") {
      // Options read so far are dropped, and later arguments are never read; an earlier bad
      // argument has already ended the parse.
      options = ProgramOptions{};
      options.mode = ProgramMode::Help;
      return options;
    }
    if (argument == "--version") {
      options = ProgramOptions{};
      options.mode = ProgramMode::Version;
      return options;
    }
    std::string_view idText;
    bool windowId = false;
    if (argument == "--window-id") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        return Failure("--window-id needs a window id (decimal or 0x hexadecimal)");
      }
      idText = argv[++i];
      windowId = true;
    } else if (argument.substr(0, 12) == "--window-id=") {
      idText = argument.substr(12);
      windowId = true;
    }
    if (windowId) {
      if (!choose(ProgramMode::Window)) {
        return Failure("give only one of --fullscreen, --root and --window-id");
      }
      // On failure, Failure builds fresh options, so nothing read earlier leaks into the Error
      // result.
      if (!ParseWindowId(idText, options.window)) {
        return Failure("bad window id " + Quoted(idText) +
                       ": expected a number from 1 to 4294967295, decimal or 0x hexadecimal");
      }
      options.haveWindow = true;
      continue;
    }
    if (argument == "--fullscreen" || argument == "--root") {
      const bool root = argument == "--root";
      if (!choose(root ? ProgramMode::Window : ProgramMode::Fullscreen)) {
        return Failure("give only one of --fullscreen, --root and --window-id");
      }
      // Only --root reads the variable; null or empty leaves haveWindow false, meaning the root
      // window.
      if (root && saverWindow != nullptr && saverWindow[0] != '\0') {
        if (!ParseWindowId(saverWindow, options.window)) {
          return Failure("bad window id " + Quoted(saverWindow) + " in XSCREENSAVER_WINDOW");
        }
        options.haveWindow = true;
      }
      continue;
    }
    // Anything else, including one-dash spellings such as -root, is an unknown argument.
    return Failure("unknown argument " + Quoted(argument) + " (see --help)");
  }
  return options;
}

std::string ProgramUsage() {
  return "Usage: velmora [--fullscreen | --root | --window-id ID]\n"
         "An endless space battle, as a window or a screensaver.\n"
         "\n"
         "  (no option)       play in a window; close it, or press Escape or q, to end\n"
         "  --fullscreen      cover every monitor; the first key, click, wheel turn or\n"
         "                    pointer motion ends it\n"
         "  --root            draw into the window in XSCREENSAVER_WINDOW (as a\n"
         "                    screensaver daemon hands it over), else the root window\n"
         "  --window-id ID    draw into the window ID (decimal or 0x hexadecimal)\n"
         "  --help            show this help\n"
         "  --version         show the version\n"
         "\n"
         "Drawing into a window ends when the window goes away or on SIGTERM, SIGINT\n"
         "or SIGHUP. Exit codes: 0 when it ended as asked, 1 when the display or the\n"
         "window cannot be used, 2 for a bad command line.\n";
}

}  // namespace velmora
