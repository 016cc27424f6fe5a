/*
 * Tests ParseFrameRunOptions by handing it an argument vector built the way a real main receives
 * one, with standard error captured, and checking the code it returns. A refused command line
 * returns 2 and writes a reason prefixed with the program name. An accepted one returns -1 and
 * fills FrameRunOptions. Help returns 0 and prints the usage on standard output. The Parse helper
 * builds the vector, captures the output and collects the code, errors and options into a Parsed
 * value, so each test only states arguments and expectations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/frame_writer.h"

namespace velmora {
namespace {

struct Parsed {
  int code;
  std::string errors;
  FrameRunOptions options;
};

// The arguments are taken by value because argv points into this vector's strings, which stay
// alive until the parse returns. The program name goes first so that argv[0] is not an option, as
// in main.
Parsed Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "velmora-render");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // As in main, argv[argc] is a null pointer; argc below counts only the strings before it.
  argv.push_back(nullptr);
  Parsed parsed{};
  testing::internal::CaptureStderr();
  // argc is the size after the program name was inserted, so it counts argv[0] but not the
  // trailing null.
  parsed.code = ParseFrameRunOptions("velmora-render", static_cast<int>(arguments.size()),
                                     argv.data(), parsed.options);
  parsed.errors = testing::internal::GetCapturedStderr();
  return parsed;
}

struct BadCase {
  std::vector<std::string> arguments;
  const char* message;
};

// Each refused command line ends with 2 and says why, on the program's own
// line: a user who typed it learns what to change.
TEST(FrameRunOptions, RefusesBadArgumentsWithTheReason) {
  // Each case pairs a command line with the start of its expected message. The test matches with
  // find after "velmora-render: ", so a message may be just the leading part of the printed line.
  const BadCase cases[] = {
      {{"--out", "a"}, "--frames is required"},
      {{"--frames", "2"}, "--out or --y4m is required"},
      {{"--frames", "2", "--y4m", ""}, "--y4m needs"},
      {{"--frames", "2", "--out", ""}, "--out needs"},
      {{"--frames", "0", "--out", "a"}, "--frames needs"},
      {{"--frames", "-1", "--out", "a"}, "--frames needs"},
      {{"--frames", "3x", "--out", "a"}, "--frames needs"},
      {{"--frames", "", "--out", "a"}, "--frames needs"},
      {{"--frames", "1", "--out", "a", "--size", "0x10"},
       "--size must lie between 1x1 and 16384x16384"},
      {{"--frames", "1", "--out", "a", "--size", "10x0"}, "--size must lie between"},
      {{"--frames", "1", "--out", "a", "--size", "16385x10"}, "--size must lie between"},
      {{"--frames", "1", "--out", "a", "--size", "10x16385"}, "--size must lie between"},
      {{"--frames", "1", "--out", "a", "--size", "-5x10"}, "--size must lie between"},
      {{"--frames", "1", "--out", "a", "--size", "640"}, "--size needs WIDTHxHEIGHT, got 640"},
      {{"--frames", "1", "--out", "a", "--size", "640x"}, "--size needs"},
      {{"--frames", "1", "--out", "a", "--size", "x480"}, "--size needs"},
      {{"--frames", "1", "--out", "a", "--size", "99999999999x1"}, "--size needs"},
      {{"--frames", "1", "--out", "a", "--seed", "4294967296"}, "--seed needs"},
      {{"--frames", "1", "--out", "a", "--seed", "-1"}, "--seed needs"},
      {{"--frames", "1", "--out", "a", "--every", "0"}, "--every needs"},
      {{"--frames", "1", "--out", "a", "--colour", "red"}, "unknown option --colour"},
      {{"--frames"}, "missing value after --frames"},
      {{"--frames", "1", "--out"}, "missing value after --out"},
  };
  for (const BadCase& bad : cases) {
    std::string line;
    // Quoting every argument in the trace keeps empty arguments visible, such as the empty --out
    // and --y4m values.
    for (const std::string& argument : bad.arguments) line += " '" + argument + "'";
    SCOPED_TRACE(line);
    const Parsed parsed = Parse(bad.arguments);
    EXPECT_EQ(parsed.code, 2);
    EXPECT_NE(parsed.errors.find(std::string("velmora-render: ") + bad.message), std::string::npos)
        << parsed.errors;
  }
}

TEST(FrameRunOptions, ReadsEveryOptionAndKeepsTheDefaultsOfTheOthers) {
  const Parsed all = Parse({"--frames", "5", "--every", "2", "--size", "64x48", "--seed",
                            "4294967295", "--out", "frames", "--y4m", "-"});
  // A code of -1 means the options were read and the run goes on; it differs from 0 (help) and 2
  // (refused).
  EXPECT_EQ(all.code, -1);
  EXPECT_EQ(all.errors, "");
  EXPECT_EQ(all.options.frames, 5);
  EXPECT_EQ(all.options.every, 2);
  EXPECT_EQ(all.options.width, 64);
  EXPECT_EQ(all.options.height, 48);
  EXPECT_EQ(all.options.seed, 4294967295u);
  EXPECT_EQ(all.options.outDir, "frames");
  EXPECT_EQ(all.options.videoPath, "-");

  // 16384x1 sits on both edges of the accepted size range. Without --out, outDir stays empty,
  // while every option not given keeps its default.
  const Parsed least = Parse({"--frames", "1", "--y4m", "v.y4m", "--size", "16384x1"});
  EXPECT_EQ(least.code, -1);
  const FrameRunOptions defaults;
  EXPECT_EQ(least.options.width, 16384);
  EXPECT_EQ(least.options.height, 1);
  EXPECT_EQ(least.options.seed, defaults.seed);
  EXPECT_EQ(least.options.every, defaults.every);
  EXPECT_EQ(least.options.outDir, "");
}

// Help is an answer, not a refusal: 0, and the usage on standard output.
TEST(FrameRunOptions, HelpEndsWithZeroAndNoComplaint) {
  // Both spellings must give the same answer.
  for (const char* flag : {"--help", "-h"}) {
    testing::internal::CaptureStdout();
    const Parsed parsed = Parse({flag});
    const std::string usage = testing::internal::GetCapturedStdout();
    EXPECT_EQ(parsed.code, 0) << flag;
    EXPECT_EQ(parsed.errors, "") << flag;
    EXPECT_NE(usage.find("usage: velmora-render --frames N"), std::string::npos) << usage;
  }
}

}  // namespace
}  // namespace velmora
