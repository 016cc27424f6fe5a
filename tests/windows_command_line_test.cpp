/*
 * Tests the helpers that read a screen saver's command line. CommandLineArgument returns the Nth
 * token after the program path, or empty text. ParseInteger reads decimal, "$" hexadecimal and "%"
 * binary numbers, wrapping in 64 bits. HandleValue and SettingsOwnerValue keep the low 32 bits of
 * that result. ModeOfArgument picks a SaverMode from one character of argument 0, optionally
 * lowered by a caller-supplied function. Most tests loop over a table, and SCOPED_TRACE labels
 * each failure with its input.
 */
#include "shell/windows_command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace velmora {
namespace {

// One row per command line, with the expected tokens at indexes 0 and 1; empty text means no
// token, or an empty quoted one.
struct SplitCase {
  const char* line;
  const char* argument0;
  const char* argument1;
};

TEST(CommandLineArgument, SplitsAsTheSaverHostPassesIt) {
  const SplitCase cases[] = {
      {"C:\\saver.scr /s", "/s", ""},
      {"\"C:\\Program Files\\v.scr\" /p 1234", "/p", "1234"},
      {"v.scr   /p    55", "/p", "55"},
      {"v.scr /p\t55", "/p\t55", ""},      // a tab is no separator
      {"v.scr \"\" /s", "", "/s"},         // an empty quoted token counts
      {"   v.scr /s", "/s", ""},           // leading spaces shift nothing
      {"v.scr /s   ", "/s", ""},           // trailing spaces make no token
      {"v.scr \"/c:12 3", "/c:12 3", ""},  // an unclosed quote runs to the end
      {"\"v.scr /s", "", ""},              // ... also in the path
      {"\"v.scr\"/s x", "/s", "x"},
      {"v.scr a\"b c", "a\"b", "c"},  // a quote inside a token is ordinary
      {"v.scr \"a b\" \"\"", "a b", ""},
      {"v.scr", "", ""},
      {"", "", ""},
      {"      ", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CommandLineArgument(c.line, 0), c.argument0);
    EXPECT_EQ(CommandLineArgument(c.line, 1), c.argument1);
    // No row has more than two arguments, so index 2 must come back empty for every row.
    EXPECT_EQ(CommandLineArgument(c.line, 2), "");
  }
}

TEST(CommandLineArgument, NextTokenStartsRightAfterTheClosingQuote) {
  // The closing quote ends the token "a" although "b" follows with no space, so "b" starts a token
  // of its own.
  const char* line = "v.scr \"a\"b c";
  EXPECT_EQ(CommandLineArgument(line, 0), "a");
  EXPECT_EQ(CommandLineArgument(line, 1), "b");
  EXPECT_EQ(CommandLineArgument(line, 2), "c");
}

TEST(CommandLineArgument, EmptyQuotedTokensKeepTheirPlace) {
  const char* line = "v.scr \"\" \"\" third";
  EXPECT_EQ(CommandLineArgument(line, 0), "");
  EXPECT_EQ(CommandLineArgument(line, 1), "");
  EXPECT_EQ(CommandLineArgument(line, 2), "third");
}

TEST(CommandLineArgument, TokensOfAnyLength) {
  std::string longToken(100000, 'x');
  // Two 100000-character tokens, the second quoted with a space inside, must each come back whole.
  std::string line = "v.scr " + longToken + " \"" + longToken + " y\"";
  EXPECT_EQ(CommandLineArgument(line, 0), longToken);
  EXPECT_EQ(CommandLineArgument(line, 1), longToken + " y");
}

TEST(CommandLineArgument, IndexOutsideGivesEmptyText) {
  EXPECT_EQ(CommandLineArgument("v.scr /s", -1), "");
  EXPECT_EQ(CommandLineArgument("v.scr /s", INT32_MAX), "");
}

struct IntegerCase {
  const char* text;
  int64_t value;
};

// Parsing stops at the first character that does not fit the base, so "%102" reads binary 10,
// which is 2. "0777" is decimal. Overflow wraps: 99999999999999999999 minus 5 × 2^64 leaves
// 7766279631452241919.
TEST(ParseInteger, ReadsEveryBaseAndWrapsIn64Bits) {
  const IntegerCase cases[] = {
      {"  -12", -12},
      {"+7", 7},
      {"$1F", 31},
      {"$1f", 31},
      {"%101", 5},
      {"12ab", 12},
      {"ab", 0},
      {"", 0},
      {"\t \t42", 42},
      {"-$ff", -255},
      {"%102", 2},
      {"$", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {" - 5", 0},
      {"$g1", 0},
      {"0777", 777},
      {"99999999999999999999", 7766279631452241919},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MIN},
      {"-9223372036854775808", INT64_MIN},
      {"18446744073709551616", 0},
      {"$FFFFFFFFFFFFFFFFFFFF", -1},
      {"$123456789ABCDEF0123", static_cast<int64_t>(0x456789ABCDEF0123ull)},
      {"-$8000000000000000", INT64_MIN},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.value);
  }
}

// Seventy ones keep the low sixty-four ones, giving -1. A one followed by sixty-four zeros is
// shifted out entirely. A one followed by sixty-three zeros lands on the sign bit.
TEST(ParseInteger, BinaryPastSixtyFourDigitsKeepsTheLowBits) {
  EXPECT_EQ(ParseInteger("%" + std::string(70, '1')), -1);
  EXPECT_EQ(ParseInteger("%1" + std::string(64, '0')), 0);
  EXPECT_EQ(ParseInteger("%1" + std::string(63, '0')), INT64_MIN);
}

TEST(HandleValue, KeepsTheLow32Bits) {
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
  EXPECT_EQ(HandleValue("4294967297"), 1u);
  EXPECT_EQ(HandleValue("-1"), 0xFFFFFFFFu);
  EXPECT_EQ(HandleValue("$1234567890"), 0x34567890u);
  EXPECT_EQ(HandleValue(""), 0u);
}

struct ModeCase {
  const char* argument0;
  SaverMode mode;
};

// The second character alone decides: s gives Show, p gives Preview, c gives Settings. Without a
// lowering function, bytes above 0x7F give None.
TEST(ModeOfArgument, OnlyTheSecondCharacterCounts) {
  const ModeCase cases[] = {
      {"/s", SaverMode::Show},    {"/S", SaverMode::Show},     {"-s", SaverMode::Show},
      {"xs", SaverMode::Show},    {"/scr", SaverMode::Show},   {"/p", SaverMode::Preview},
      {"/P", SaverMode::Preview}, {"/c", SaverMode::Settings}, {"/C:123", SaverMode::Settings},
      {"s", SaverMode::None},     {"", SaverMode::None},       {"/", SaverMode::None},
      {"/x", SaverMode::None},    {"//s", SaverMode::None},    {"/\xD3", SaverMode::None},
      {"/\xF3", SaverMode::None}, {"/\x80", SaverMode::None},  {"/\xFF", SaverMode::None},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.argument0);
    EXPECT_EQ(ModeOfArgument(c.argument0), c.mode);
  }
}

// Stands in for a code-page lowering: checks that it gets one character in a
// terminated buffer and lowers Latin capitals above 0x7F as well.
void LowerLatin1(char* text) {
  // ModeOfArgument must hand the lowering function a terminated buffer holding exactly one
  // character.
  EXPECT_EQ(std::strlen(text), 1u);
  auto byte = static_cast<unsigned char>(text[0]);
  // Adds 0x20 to ASCII capitals and to bytes 0xC0 through 0xDE except 0xD7, so 'S' (0x53) becomes
  // 's' (0x73).
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
    text[0] = static_cast<char>(byte + 0x20);
  }
}

TEST(ModeOfArgument, UsesTheGivenLowering) {
  EXPECT_EQ(ModeOfArgument("/S", LowerLatin1), SaverMode::Show);
  // Lowering turns 0xD3 into 0xF3, which is not 's', so the mode is still None.
  EXPECT_EQ(ModeOfArgument("/\xD3", LowerLatin1), SaverMode::None);
  EXPECT_EQ(ModeOfArgument("/\xFF", LowerLatin1), SaverMode::None);
  EXPECT_EQ(ModeOfArgument("/", LowerLatin1), SaverMode::None);
}

TEST(SettingsOwnerValue, ReadsAfterTheThirdCharacter) {
  EXPECT_EQ(SettingsOwnerValue("/c:777"), 777u);
  // 0x309 and binary 1100001001 (512 + 256 + 8 + 1) are both 777.
  EXPECT_EQ(SettingsOwnerValue("/c:$309"), 777u);
  EXPECT_EQ(SettingsOwnerValue("/c:%1100001001"), 777u);
  EXPECT_EQ(SettingsOwnerValue("/c"), 0u);
  EXPECT_EQ(SettingsOwnerValue("/c:"), 0u);
  EXPECT_EQ(SettingsOwnerValue("/c:abc"), 0u);
  // Like HandleValue, the value wraps, so -1 keeps its low 32 bits, 0xFFFFFFFF.
  EXPECT_EQ(SettingsOwnerValue("/c:-1"), 0xFFFFFFFFu);
  // The owner is read from argument 0 only: "/c 777" has none.
  EXPECT_EQ(SettingsOwnerValue(CommandLineArgument("v.scr /c 777", 0)), 0u);
}

}  // namespace
}  // namespace velmora
