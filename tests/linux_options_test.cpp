/*
 * Tests the Linux command-line reader from four sides: ParseWindowId on single strings,
 * ParseProgramOptions on whole argument lists, the ProgramUsage text, and ChooseDisplaySystem on
 * parsed options together with the two display variables. The Parse helper prepends a program name
 * and passes an XSCREENSAVER_WINDOW value, where nullptr means the variable is unset. Most tests
 * are tables of cases run in a loop, with SCOPED_TRACE naming the input, so one failure points at
 * its row. The display test parses first and only then chooses, because ChooseDisplaySystem takes
 * the parsed options.
 */
#include "shell/linux_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// One ParseWindowId input with the expected result; id is only checked when ok is true.
struct IdCase {
  const char* text;
  bool ok;
  uint32_t id;
};

TEST(ParseWindowId, DecimalOrHexadecimalAndNothingElse) {
  // Accepted ids are decimal, possibly with leading zeros, or hexadecimal after 0x or 0X, up to
  // 0xFFFFFFFF. Zero is refused because it names no window, and so are signs, surrounding spaces,
  // hex digits without the prefix, and anything past 32 bits.
  const IdCase cases[] = {
      {"1", true, 1},
      {"12345", true, 12345},
      {"007", true, 7},
      {"0x1a", true, 0x1A},
      {"0X1A", true, 0x1A},
      {"0x00000001", true, 1},
      {"4294967295", true, 0xFFFFFFFFu},
      {"0xFFFFFFFF", true, 0xFFFFFFFFu},
      {"4294967296", false, 0},  // beyond 32 bits
      {"0x100000000", false, 0},
      {"99999999999999999999999", false, 0},  // would wrap 64 bits too
      {"0", false, 0},                        // no window
      {"0x0", false, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"12ab", false, 0},
      {"1a", false, 0},  // hexadecimal digits need 0x
      {"0x1g", false, 0},
      {"$1F", false, 0},
      {"garbage", false, 0},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.text);
    // 77 is a sentinel: on failure the output must still be 77, which shows that ParseWindowId
    // writes id only on success.
    uint32_t id = 77;
    EXPECT_EQ(ParseWindowId(c.text, id), c.ok);
    EXPECT_EQ(id, c.ok ? c.id : 77u);  // untouched on failure
  }
}

// arguments is taken by value, so inserting "velmora" as argv[0] changes only the copy.
// saverWindow is given as the XSCREENSAVER_WINDOW value.
ProgramOptions Parse(std::vector<const char*> arguments, const char* saverWindow = nullptr) {
  arguments.insert(arguments.begin(), "velmora");
  return ParseProgramOptions(static_cast<int>(arguments.size()), arguments.data(), saverWindow);
}

TEST(ParseProgramOptions, Modes) {
  EXPECT_EQ(Parse({}).mode, ProgramMode::Demo);
  // Without --root the variable is ignored even when it holds a valid id.
  EXPECT_EQ(Parse({}, "0x400001").mode, ProgramMode::Demo);  // only --root reads the variable
  EXPECT_EQ(Parse({"--fullscreen"}).mode, ProgramMode::Fullscreen);

  const ProgramOptions root = Parse({"--root"});
  EXPECT_EQ(root.mode, ProgramMode::Window);
  // --root with the variable unset or empty leaves haveWindow false, which means the root window.
  EXPECT_FALSE(root.haveWindow);  // the root window itself
  EXPECT_FALSE(Parse({"--root"}, "").haveWindow);

  // With --root, the variable's "0x400001" is read as the window id.
  const ProgramOptions daemon = Parse({"--root"}, "0x400001");
  EXPECT_EQ(daemon.mode, ProgramMode::Window);
  EXPECT_TRUE(daemon.haveWindow);
  EXPECT_EQ(daemon.window, 0x400001u);

  // Both spellings carry the same window: 4194305 in decimal is 0x400001 (4 * 1048576 + 1). The
  // variable's 0x999 is ignored, so the option's value wins.
  for (const auto& arguments : {std::vector<const char*>{"--window-id", "4194305"},
                                std::vector<const char*>{"--window-id=0x400001"}}) {
    const ProgramOptions given = Parse(arguments, "0x999");  // the option wins
    EXPECT_EQ(given.mode, ProgramMode::Window);
    EXPECT_TRUE(given.haveWindow);
    EXPECT_EQ(given.window, 0x400001u);
  }
}

// window 0 expects haveWindow to be false. Any other value expects that exact id.
struct SpellingCase {
  std::vector<const char*> arguments;  // as screensaver hosts write them: one dash
  const char* saverWindow;
  ProgramMode mode;
  uint32_t window;  // 0: no window given (the root window in Window mode)
};

// Every option reads the same with one dash or two; --window-id goes with
// --root and wins over it and over XSCREENSAVER_WINDOW, in either order.
TEST(ParseProgramOptions, OneDashOrTwoAndWindowIdOverRoot) {
  // Each row is written with single dashes, and the loop below derives the double-dash spelling,
  // so every row runs twice. Rows combining --root and --window-id in either order must take the
  // option's id even when the variable holds junk.
  const SpellingCase cases[] = {
      {{"-fullscreen"}, nullptr, ProgramMode::Fullscreen, 0},
      {{"-root"}, nullptr, ProgramMode::Window, 0},
      {{"-root"}, "4194305", ProgramMode::Window, 0x400001},  // a locker's decimal id
      {{"-root"}, "0x400001", ProgramMode::Window, 0x400001},
      {{"-window-id", "0x400001"}, nullptr, ProgramMode::Window, 0x400001},
      {{"-window-id=4194305"}, nullptr, ProgramMode::Window, 0x400001},
      // A settings window's preview: both options, the variable set too.
      {{"-root", "-window-id", "0x400001"}, "0x400001", ProgramMode::Window, 0x400001},
      {{"-root", "-window-id", "0x400001"}, "0x999", ProgramMode::Window, 0x400001},
      {{"-window-id", "4194305", "-root"}, "junk", ProgramMode::Window, 0x400001},
      {{"-help"}, nullptr, ProgramMode::Help, 0},
      {{"-h"}, nullptr, ProgramMode::Help, 0},
      {{"-root", "-help"}, "junk", ProgramMode::Help, 0},
      {{"-version"}, nullptr, ProgramMode::Version, 0},
      {{"-wallpaper"}, nullptr, ProgramMode::Wallpaper, 0},
      {{"-wallpaper", "-wayland"}, nullptr, ProgramMode::Wallpaper, 0},
      {{"-x11", "-fullscreen"}, nullptr, ProgramMode::Fullscreen, 0},
      {{"-wayland"}, nullptr, ProgramMode::Demo, 0},
  };
  for (const SpellingCase& c : cases) {
    std::vector<std::string> twoDashes;
    for (const char* argument : c.arguments) {
      // Only arguments that start with '-' gain a dash. For example "-window-id=4194305" becomes
      // "--window-id=4194305", while a value such as "0x400001" is left as it is.
      twoDashes.push_back(argument[0] == '-' ? std::string("-") + argument : argument);
    }
    std::vector<const char*> twoDashArguments;
    // twoDashes is filled completely before any c_str pointer is taken, and it outlives the inner
    // loop. Growing it afterwards could move the strings and leave these pointers dangling.
    for (const std::string& argument : twoDashes) twoDashArguments.push_back(argument.c_str());
    for (const auto& arguments : {c.arguments, twoDashArguments}) {
      std::string trace;
      for (const char* argument : arguments) trace += std::string(argument) + " ";
      SCOPED_TRACE(trace);
      const ProgramOptions options = Parse(arguments, c.saverWindow);
      // On a mode mismatch the parser's error text is printed, which shows why the arguments were
      // refused.
      EXPECT_EQ(options.mode, c.mode) << options.error;
      EXPECT_EQ(options.haveWindow, c.window != 0);
      EXPECT_EQ(options.window, c.window);
    }
  }
}

// Arguments are read left to right. Help or version ends the reading as soon as it is seen, so a
// bogus argument after it is never examined, while a bogus argument before it is already an error.
TEST(ParseProgramOptions, HelpAndVersionWinAsSoonAsRead) {
  EXPECT_EQ(Parse({"--help"}).mode, ProgramMode::Help);
  EXPECT_EQ(Parse({"-h"}).mode, ProgramMode::Help);
  EXPECT_EQ(Parse({"--fullscreen", "--help"}).mode, ProgramMode::Help);
  EXPECT_EQ(Parse({"--version", "--bogus"}).mode, ProgramMode::Version);
  EXPECT_EQ(Parse({"--bogus", "--help"}).mode, ProgramMode::Error);
  // The help shows both spellings of every option.
  const std::string usage = ProgramUsage();
  // Each entry is one line fragment holding both the one-dash and the two-dash spelling, in that
  // order.
  for (const char* both : {"-fullscreen, --fullscreen", "-wallpaper, --wallpaper", "-x11, --x11",
                           "-wayland, --wayland", "-root, --root", "-window-id ID, --window-id ID",
                           "-help, --help", "-version, --version"}) {
    EXPECT_NE(usage.find(both), std::string::npos) << both;
  }
}

// message is a part of the expected error text, matched with find rather than as the whole line.
struct ErrorCase {
  std::vector<const char*> arguments;
  const char* saverWindow;
  const char* message;  // a part of the error line
};

TEST(ParseProgramOptions, ErrorsSayWhatWasWrongOnOneLine) {
  // Rows cover unknown arguments (matched exactly, so "-rootx" and "---root" fail), a missing or
  // bad window id, a bad XSCREENSAVER_WINDOW, and any two mode options, including the same one
  // twice. The "junk\n" row expects the newline shown as '?', which keeps the message on one line.
  const ErrorCase cases[] = {
      {{"--bogus"}, nullptr, "unknown argument '--bogus'"},
      {{"-bogus"}, nullptr, "unknown argument '-bogus'"},
      {{"---root"}, nullptr, "unknown argument '---root'"},
      {{"-"}, nullptr, "unknown argument '-'"},
      {{"--"}, nullptr, "unknown argument '--'"},
      {{"-rootx"}, nullptr, "unknown argument '-rootx'"},
      {{"fullscreen"}, nullptr, "unknown argument 'fullscreen'"},
      {{"--window-id"}, nullptr, "--window-id needs a window id"},
      {{"--window-id", "-3"}, nullptr, "bad window id '-3'"},
      {{"--window-id", "0x1FFFFFFFF"}, nullptr, "bad window id '0x1FFFFFFFF'"},
      {{"--window-id="}, nullptr, "bad window id ''"},
      {{"--window-id", "junk\n"}, nullptr, "bad window id 'junk?'"},
      {{"-window-id", "0x"}, nullptr, "bad window id '0x'"},
      {{"-root", "-window-id", "0"}, "0x400001", "bad window id '0'"},
      {{"--root"}, "junk", "bad window id 'junk' in XSCREENSAVER_WINDOW"},
      {{"-root"}, "0", "bad window id '0' in XSCREENSAVER_WINDOW"},
      {{"--fullscreen", "--root"}, nullptr, "give one of"},
      {{"-root", "-fullscreen"}, nullptr, "give one of"},
      {{"--fullscreen", "--window-id", "5"}, nullptr, "give one of"},
      {{"--window-id", "5", "-window-id", "5"}, nullptr, "give one of"},
      {{"--fullscreen", "--fullscreen"}, nullptr, "give one of"},
      {{"-root", "--root"}, nullptr, "give one of"},
      {{"--wallpaper", "--fullscreen"}, nullptr, "give one of"},
      {{"--wallpaper", "--root"}, nullptr, "give one of"},
      {{"-window-id", "5", "--wallpaper"}, nullptr, "give one of"},
      {{"--wallpaper", "-wallpaper"}, nullptr, "give one of"},
      {{"--x11", "--wayland"}, nullptr, "give one of --x11 and --wayland"},
      {{"-wayland", "--x11"}, nullptr, "give one of --x11 and --wayland"},
      {{"--x11", "-x11"}, nullptr, "give one of --x11 and --wayland"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramOptions options = Parse(c.arguments, c.saverWindow);
    EXPECT_EQ(options.mode, ProgramMode::Error);
    EXPECT_NE(options.error.find(c.message), std::string::npos) << options.error;
    // The error must fit on one line whatever the input held.
    EXPECT_EQ(options.error.find('\n'), std::string::npos);
  }
  // A very long argument is cut short in the message.
  const std::string longArgument(5000, 'x');
  const ProgramOptions options = Parse({longArgument.c_str()});
  EXPECT_LT(options.error.size(), 120u);
}

struct DisplayCase {
  std::vector<const char*> arguments;
  const char* waylandDisplay;
  const char* x11Display;
  DisplaySystem system;
};

// WAYLAND_DISPLAY first, then DISPLAY; --x11 and --wayland win over both;
// drawing into a window names an X11 window, so it stays on X11.
TEST(ChooseDisplaySystem, EnvironmentThenOptions) {
  // An empty WAYLAND_DISPLAY counts as unset. --x11 is chosen even with DISPLAY unset. --root and
  // --window-id pick X11 over a set WAYLAND_DISPLAY unless --wayland is also given.
  const DisplayCase cases[] = {
      {{}, "wayland-0", ":0", DisplaySystem::Wayland},
      {{}, "wayland-0", nullptr, DisplaySystem::Wayland},
      {{}, nullptr, ":0", DisplaySystem::X11},
      {{}, "", ":0", DisplaySystem::X11},
      {{}, "", "", DisplaySystem::None},
      {{}, nullptr, nullptr, DisplaySystem::None},
      {{"--fullscreen"}, "wayland-1", ":1", DisplaySystem::Wayland},
      {{"--wallpaper"}, nullptr, ":1", DisplaySystem::X11},
      {{"--x11"}, "wayland-0", ":0", DisplaySystem::X11},
      {{"--x11"}, nullptr, nullptr, DisplaySystem::X11},  // it then says DISPLAY is not set
      {{"--wayland"}, nullptr, ":0", DisplaySystem::Wayland},
      {{"--root"}, "wayland-0", ":0", DisplaySystem::X11},
      {{"--window-id", "0x400001"}, "wayland-0", ":0", DisplaySystem::X11},
      {{"--root", "--wayland"}, "wayland-0", ":0", DisplaySystem::Wayland},
  };
  for (const DisplayCase& c : cases) {
    std::string trace;
    for (const char* argument : c.arguments) trace += std::string(argument) + " ";
    SCOPED_TRACE(trace + "WAYLAND_DISPLAY=" + (c.waylandDisplay ? c.waylandDisplay : "(unset)") +
                 " DISPLAY=" + (c.x11Display ? c.x11Display : "(unset)"));
    const ProgramOptions options = Parse(c.arguments);
    // Choosing needs parsed options, so a parse error stops the row here instead of comparing
    // against Error options.
    ASSERT_NE(options.mode, ProgramMode::Error) << options.error;
    EXPECT_EQ(ChooseDisplaySystem(options, c.waylandDisplay, c.x11Display), c.system);
  }
}

}  // namespace
}  // namespace velmora
