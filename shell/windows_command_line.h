// Reading the saver's command line: the arguments, the integers in them, and
// the mode they ask for. Pure text functions, so every rule is tested natively;
// the Windows entry point hands them GetCommandLineA's text.
//
// Splitting: tokens are separated by runs of spaces (0x20 only; a tab is an
// ordinary character). A token that begins with a double quote runs to the
// next double quote, or to the end of the line when none follows; the quotes
// are dropped, the token may be empty, and the next token starts right after
// the closing quote. Any other token runs to the next space; a quote inside
// it is ordinary. The first token is the program's path; argument 0 is the
// token after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Argument `index` of the command line; empty when there is no such argument
// (negative indexes included).
std::string CommandLineArgument(std::string_view commandLine, int32_t index);

// Integer reading: leading spaces and tabs are skipped, one "-" or "+" may
// follow, then "$" and hexadecimal digits, "%" and binary digits, or decimal
// digits. Reading stops at the first character that is no digit of the base;
// no digits give 0. The value wraps in 64 bits and the sign is applied last.
// Callers that want a handle keep the low 32 bits.
int64_t ParseInteger(std::string_view text);

enum class SaverMode : int32_t { None, Preview, Settings, Show };

// Lower-cases the text in place, up to its terminating zero. The Windows build
// passes one that calls the system's ANSI lower-casing; the default lowers
// ASCII letters only. For the mode letter both agree: no code page lowers a
// byte of 0x80 or above to "p", "c" or "s".
using LowerCaseText = void (*)(char* text);
void LowerCaseAscii(char* text);

// The mode letter is the second character of argument 0, lower-cased through
// a two-byte buffer; a missing second character is no letter at all.
SaverMode ModeOfArgument(std::string_view argument0, LowerCaseText lower = LowerCaseAscii);

// The low 32 bits of an integer read from text, as a handle value.
uint32_t HandleValue(std::string_view text);

// Settings mode reads its owner from argument 0 after its third character
// ("/c:777" gives 777); three characters or fewer give 0.
uint32_t SettingsOwnerValue(std::string_view argument0);

}  // namespace velmora
