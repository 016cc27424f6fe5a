// velmora's options on any input, shared by the fuzz target and by the test
// that replays the committed corpus. The input is split at zero bytes: the
// first piece is the value of XSCREENSAVER_WINDOW (empty: not set), the rest
// are the arguments, as no real argument can hold a zero byte.
//
// Properties: ParseWindowId accepts exactly what a plain reference reads as
// decimal digits or 0x and hexadecimal digits, with the same value, and any
// id it accepts is non-zero and fits 32 bits; a decimal id and its hex
// spelling (0x or 0X, any case) give the same window. ParseProgramOptions
// answers one of its modes, with a one-line error exactly when it fails and
// a window only in Window mode, one that was given in an argument or the
// variable; one dash or two before any argument, and any id in its other
// spelling, give the same mode and window; an unset and an empty variable
// read alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shell/linux_options.h"
#include "tests/fuzz/windows_command_line_check.h"

namespace velmora::fuzz {

namespace linux_options_detail {

constexpr size_t MaxArguments = 64;

// The id the text names, or 0 when it names none.
inline uint64_t ReferenceId(std::string_view text) {
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (const char c : text) {
    const int digit = windows_command_line_detail::ReferenceDigit(c, base);
    if (digit < 0) return 0;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return 0;  // stops before 64 bits could wrap
  }
  return value;
}

inline std::string Spelling(uint32_t id, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(id));
  return text;
}

inline const char* CheckWindowId(std::string_view text) {
  uint32_t id = 0;
  const bool accepted = ParseWindowId(text, id);
  const uint64_t expected = ReferenceId(text);
  if (accepted != (expected != 0)) return "ParseWindowId accepts what the reference reads";
  if (!accepted) return nullptr;
  if (id == 0 || id != expected) return "an accepted id is the reference's, non-zero, in 32 bits";
  for (const char* format : {"%u", "0x%x", "0X%X", "0x%08X"}) {
    uint32_t again = 0;
    if (!ParseWindowId(Spelling(id, format), again) || again != id) {
      return "a decimal id and its hex spelling give the same window";
    }
  }
  return nullptr;
}

inline ProgramOptions Parse(const std::vector<std::string>& arguments, const char* saverWindow) {
  std::vector<const char*> argv{"velmora"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return ParseProgramOptions(static_cast<int>(argv.size()) - 1, argv.data(), saverWindow);
}

inline bool SameRun(const ProgramOptions& a, const ProgramOptions& b) {
  return a.mode == b.mode && a.display == b.display && a.haveWindow == b.haveWindow &&
         a.window == b.window;
}

// The argument with one dash more or one less: "-root" and "--root" swap;
// anything that is not spelt as an option stays.
inline std::string OtherDashes(const std::string& argument) {
  if (argument.size() > 2 && argument[0] == '-' && argument[1] == '-' && argument[2] != '-') {
    return argument.substr(1);
  }
  if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') return "-" + argument;
  return argument;
}

// An id in its other spelling (decimal for hexadecimal and back), also after
// "=": anything else stays.
inline std::string OtherIdSpelling(const std::string& text) {
  const size_t equals = text.find('=');
  const size_t start = equals == std::string::npos ? 0 : equals + 1;
  const std::string_view id = std::string_view(text).substr(start);
  uint32_t value = 0;
  if (!ParseWindowId(id, value)) return text;
  const bool hex = id.size() > 1 && (id[1] == 'x' || id[1] == 'X');
  return text.substr(0, start) + Spelling(value, hex ? "%u" : "0x%x");
}

inline bool GivenSomewhere(uint32_t window, const std::vector<std::string>& arguments,
                           const char* saverWindow) {
  uint32_t id = 0;
  if (saverWindow != nullptr && ParseWindowId(saverWindow, id) && id == window) return true;
  for (const std::string& argument : arguments) {
    const size_t equals = argument.find('=');
    const std::string_view value = equals == std::string::npos
                                       ? std::string_view(argument)
                                       : std::string_view(argument).substr(equals + 1);
    if (ParseWindowId(value, id) && id == window) return true;
  }
  return false;
}

}  // namespace linux_options_detail

// Returns the property the input breaks, or nullptr.
inline const char* CheckProgramOptions(std::string_view text) {
  using namespace linux_options_detail;
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at <= text.size() && pieces.size() <= MaxArguments) {
    size_t end = text.find('\0', at);
    if (end == std::string_view::npos) end = text.size();
    pieces.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  const std::string saverWindowText = pieces[0];
  const char* saverWindow = saverWindowText.empty() ? nullptr : saverWindowText.c_str();
  const std::vector<std::string> arguments(pieces.begin() + 1, pieces.end());

  for (const std::string& piece : pieces) {
    if (const char* broken = CheckWindowId(piece)) return broken;
    const size_t equals = piece.find('=');
    if (equals != std::string::npos) {
      if (const char* broken = CheckWindowId(std::string_view(piece).substr(equals + 1))) {
        return broken;
      }
    }
  }

  const ProgramOptions options = Parse(arguments, saverWindow);
  switch (options.mode) {
    case ProgramMode::Demo:
    case ProgramMode::Fullscreen:
    case ProgramMode::Wallpaper:
    case ProgramMode::Window:
    case ProgramMode::Help:
    case ProgramMode::Version:
    case ProgramMode::Error:
      break;
    default:
      return "the mode is one of the seven";
  }
  const bool failed = options.mode == ProgramMode::Error;
  if (failed != !options.error.empty()) return "an error line exactly when it fails";
  if (options.error.find('\n') != std::string::npos || options.error.size() > 200) {
    return "the error is one short line";
  }
  if (options.haveWindow && (options.mode != ProgramMode::Window || options.window == 0)) {
    return "a non-zero window only in Window mode";
  }
  if (!options.haveWindow && options.window != 0) return "no window, no id";
  if (options.haveWindow && !GivenSomewhere(options.window, arguments, saverWindow)) {
    return "the window is one that was given";
  }

  const ProgramOptions empty = Parse(arguments, "");
  if (saverWindow == nullptr && (!SameRun(empty, options) || empty.error != options.error)) {
    return "an unset and an empty XSCREENSAVER_WINDOW read alike";
  }

  std::vector<std::string> dashes;
  std::vector<std::string> spellings;
  for (const std::string& argument : arguments) {
    dashes.push_back(OtherDashes(argument));
    spellings.push_back(OtherIdSpelling(argument));
  }
  if (!SameRun(Parse(dashes, saverWindow), options)) {
    return "one dash and two give the same options";
  }
  const std::string otherSaverWindow = OtherIdSpelling(saverWindowText);
  if (!SameRun(Parse(spellings, saverWindow == nullptr ? nullptr : otherSaverWindow.c_str()),
               options)) {
    return "a decimal id and its hex spelling give the same options";
  }
  return nullptr;
}

}  // namespace velmora::fuzz
