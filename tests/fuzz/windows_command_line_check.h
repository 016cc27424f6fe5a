// The saver's command-line reader on any text, shared by the fuzz target and
// by the test that replays the committed corpus: splitting into arguments,
// integers, handles and the mode letter, each checked against a plain
// reference written here character by character.
//
// Properties: argument i is the reference's token i + 1 (token 0 being the
// program's path), and every index past the end, or negative, gives an empty
// argument; ParseInteger equals the reference computed in 64-bit unsigned
// arithmetic, HandleValue equals its low 32 bits and also the same reading
// done in 32-bit arithmetic; the mode is one of the four answers, and the
// one the second character's ASCII lower case names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "shell/windows_command_line.h"

namespace velmora::fuzz {

namespace windows_command_line_detail {

inline std::vector<std::string> ReferenceTokens(std::string_view line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) return tokens;
    std::string token;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) token += line[i];
      if (i < line.size()) ++i;  // the closing quote
    } else {
      for (; i < line.size() && line[i] != ' '; ++i) token += line[i];
    }
    tokens.push_back(token);
  }
}

// Digit value in the base, or -1.
inline int ReferenceDigit(char c, int base) {
  const std::string_view digits = "0123456789abcdef";
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  const size_t value = digits.find(lower);
  return value != std::string_view::npos && static_cast<int>(value) < base ? static_cast<int>(value)
                                                                           : -1;
}

// The integer reading in unsigned arithmetic of the given width (uint64_t or
// uint32_t), which wraps by definition.
template <typename Unsigned>
Unsigned ReferenceInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == '%')) {
    base = text[i] == '$' ? 16 : 2;
    ++i;
  }
  Unsigned value = 0;
  for (; i < text.size() && ReferenceDigit(text[i], base) >= 0; ++i) {
    value = static_cast<Unsigned>(value * static_cast<Unsigned>(base) +
                                  static_cast<Unsigned>(ReferenceDigit(text[i], base)));
  }
  return negative ? static_cast<Unsigned>(Unsigned{0} - value) : value;
}

inline const char* CheckInteger(std::string_view text) {
  const uint64_t wide = ReferenceInteger<uint64_t>(text);
  const uint32_t narrow = ReferenceInteger<uint32_t>(text);
  if (static_cast<uint64_t>(ParseInteger(text)) != wide) return "ParseInteger agrees with 64 bits";
  if (static_cast<uint32_t>(wide) != narrow) return "the low 32 bits agree with 32-bit reading";
  if (HandleValue(text) != narrow) return "HandleValue is the low 32 bits";
  return nullptr;
}

inline const char* CheckMode(std::string_view argument0) {
  const SaverMode mode = ModeOfArgument(argument0);
  if (mode != SaverMode::None && mode != SaverMode::Preview && mode != SaverMode::Settings &&
      mode != SaverMode::Show) {
    return "the mode is one of the four answers";
  }
  SaverMode expected = SaverMode::None;
  if (argument0.size() >= 2) {
    const char c = argument0[1];
    if (c == 'p' || c == 'P') expected = SaverMode::Preview;
    if (c == 'c' || c == 'C') expected = SaverMode::Settings;
    if (c == 's' || c == 'S') expected = SaverMode::Show;
  }
  if (mode != expected) return "the mode is the second character's letter";
  const uint32_t owner =
      argument0.size() <= 3 ? 0u : ReferenceInteger<uint32_t>(argument0.substr(3));
  if (SettingsOwnerValue(argument0) != owner) return "the owner is read after the third character";
  return nullptr;
}

}  // namespace windows_command_line_detail

// Returns the property the command line breaks, or nullptr.
inline const char* CheckCommandLine(std::string_view line) {
  using namespace windows_command_line_detail;
  const std::vector<std::string> tokens = ReferenceTokens(line);
  const int32_t count = tokens.empty() ? 0 : static_cast<int32_t>(tokens.size()) - 1;

  // Each argument costs a walk from the start, so long lists are sampled at
  // both ends.
  for (int32_t i = -2; i < count + 3; ++i) {
    if (i >= 8 && i < count - 8) i = count - 8;
    const std::string argument = CommandLineArgument(line, i);
    if (i >= 0 && i < count) {
      if (argument != tokens[static_cast<size_t>(i) + 1]) return "argument i is token i + 1";
    } else if (!argument.empty()) {
      return "an index past the end gives an empty argument";
    }
  }
  if (!CommandLineArgument(line, std::numeric_limits<int32_t>::max()).empty() ||
      !CommandLineArgument(line, std::numeric_limits<int32_t>::min()).empty()) {
    return "the largest and smallest indexes give an empty argument";
  }

  const char* broken = CheckInteger(line);
  if (broken == nullptr) broken = CheckMode(line);
  if (broken == nullptr && count > 0) broken = CheckInteger(tokens[1]);
  if (broken == nullptr && count > 0) broken = CheckMode(tokens[1]);
  if (broken == nullptr && count > 1) broken = CheckInteger(tokens[2]);
  return broken;
}

}  // namespace velmora::fuzz
