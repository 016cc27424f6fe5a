/*
 * Splits a Windows command line into tokens and reads the saver's mode letter and handle numbers
 * from them. CommandLineArgument walks NextToken from the start of the line on each call, skipping
 * the program path. ParseInteger builds a wrapping 64-bit value digit by digit through DigitValue,
 * and HandleValue and SettingsOwnerValue keep its low 32 bits. ModeOfArgument looks only at the
 * second character of argument 0. No state is kept.
 */
#include "shell/windows_command_line.h"

namespace velmora {

namespace {

// Finds the token that starts at or after `at`, skipping the spaces before
// it. Returns false when only spaces (or nothing) remain.
bool NextToken(std::string_view line, size_t& at, std::string_view& token) {
  while (at < line.size() && line[at] == ' ') ++at;
  if (at >= line.size()) return false;
  if (line[at] == '"') {
    size_t begin = at + 1;
    size_t close = line.find('"', begin);
    if (close == std::string_view::npos) {
      // An unclosed quote runs to the end of the line.
      token = line.substr(begin);
      at = line.size();
    } else {
      token = line.substr(begin, close - begin);
      // The next token begins right after the closing quote, so "a"b gives the tokens a and b.
      at = close + 1;
    }
    return true;
  }
  size_t space = line.find(' ', at);
  if (space == std::string_view::npos) space = line.size();
  token = line.substr(at, space - at);
  at = space;
  return true;
}

int32_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is larger than every base, so any other character stops the reading.
  return 99;
}

}  // namespace

std::string CommandLineArgument(std::string_view commandLine, int32_t index) {
  if (index < 0) return {};
  size_t at = 0;
  std::string_view token;
  // Token 0 is the program's path; argument `index` is token index + 1.
  for (int64_t i = 0; i <= int64_t{index} + 1; ++i) {
    if (!NextToken(commandLine, at, token)) return {};
  }
  return std::string(token);
}

int64_t ParseInteger(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    ++at;
  }
  uint32_t base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  } else if (at < text.size() && text[at] == '%') {
    base = 2;
    ++at;
  }
  // Unsigned arithmetic wraps by definition, so overflow is harmless here.
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    int32_t digit = DigitValue(text[at]);
    // "$1G" reads 1; "%102" reads the binary 10, which is 2, and stops at the digit 2.
    if (digit >= static_cast<int32_t>(base)) break;
    value = value * base + static_cast<uint64_t>(digit);
  }
  // "-5" wraps to 2^64 - 5, which converts to -5 as int64_t.
  if (negative) value = 0 - value;
  return static_cast<int64_t>(value);
}

void LowerCaseAscii(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

SaverMode ModeOfArgument(std::string_view argument0, LowerCaseText lower) {
  // "/s" gives Show; "/" alone or empty text gives None.
  if (argument0.size() < 2) return SaverMode::None;
  char letter[2] = {argument0[1], '\0'};
  lower(letter);
  switch (letter[0]) {
    case 'p':
      return SaverMode::Preview;
    case 'c':
      return SaverMode::Settings;
    case 's':
      return SaverMode::Show;
    default:
      return SaverMode::None;
  }
}

uint32_t HandleValue(std::string_view text) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ParseInteger(text)));
}

uint32_t SettingsOwnerValue(std::string_view argument0) {
  // "/c:777" has six characters, so the text after index 3 is "777"; "/c:" gives 0.
  if (argument0.size() <= 3) return 0;
  return HandleValue(argument0.substr(3));
}

}  // namespace velmora
