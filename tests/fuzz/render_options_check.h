// velmora-render's options on any argument list, shared by the fuzz target
// and by the test that replays the committed corpus. The input is split at
// zero bytes into arguments, as no real argument can hold one.
//
// Properties: the answer is -1 (go on), 0 (after --help or --version) or 2
// (after a message), and the same on a second reading; reading returns
// instead of ending the process. A run that may go on has come through
// complete flag-value pairs with no help or version flag, and holds at least
// one frame, somewhere to write (the last --out given, or the last --y4m), a
// frame of 1x1 to 16384x16384 and an interval of at least 1. Help and the
// version are answered only when their flag stands where a flag is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/frame_writer.h"

namespace velmora::fuzz {

namespace render_options_detail {

constexpr size_t MaxArguments = 64;

inline bool IsHelp(std::string_view flag) {
  return flag == "--help" || flag == "-h" || flag == "--version";
}

inline int Parse(std::vector<std::string> arguments, FrameRunOptions& options) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return ParseFrameRunOptions("velmora-render", static_cast<int>(arguments.size()), argv.data(),
                              options);
}

}  // namespace render_options_detail

// Returns the property the argument list breaks, or nullptr.
inline const char* CheckRenderOptions(std::string_view text) {
  using namespace render_options_detail;
  std::vector<std::string> arguments{"velmora-render"};
  size_t at = 0;
  while (!text.empty() && at <= text.size() && arguments.size() <= MaxArguments) {
    size_t end = text.find('\0', at);
    if (end == std::string_view::npos) end = text.size();
    arguments.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }

  FrameRunOptions options;
  const int code = Parse(arguments, options);
  if (code != -1 && code != 0 && code != 2) return "the answer is -1, 0 or 2";
  FrameRunOptions again;
  if (Parse(arguments, again) != code) return "a second reading gives the same answer";

  // Where flags are read: 1, 3, 5, ... up to the first help flag.
  bool helpWhereAFlagIs = false;
  std::string lastOut;
  std::string lastVideo;
  for (size_t i = 1; i < arguments.size(); i += 2) {
    if (IsHelp(arguments[i])) {
      helpWhereAFlagIs = true;
      break;
    }
    if (arguments[i] == "--out" && i + 1 < arguments.size()) lastOut = arguments[i + 1];
    if (arguments[i] == "--y4m" && i + 1 < arguments.size()) lastVideo = arguments[i + 1];
  }
  if (code == 0 && !helpWhereAFlagIs) return "help only for a help flag where a flag is read";
  if (code != -1) return nullptr;
  if (helpWhereAFlagIs) return "no run goes on past a help flag";
  if (arguments.size() % 2 != 1) return "a run that goes on has whole flag-value pairs";
  if (options.frames < 1) return "at least one frame";
  if (options.outDir.empty() && options.videoPath.empty()) return "somewhere to write";
  if (options.outDir != lastOut) return "the last --out is the one";
  if (options.videoPath != lastVideo) return "the last --y4m is the one";
  if (options.width < 1 || options.width > 16384 || options.height < 1 || options.height > 16384) {
    return "the frame is 1x1 to 16384x16384";
  }
  if (options.every < 1) return "the interval is at least 1";
  if (again.frames != options.frames || again.outDir != options.outDir ||
      again.width != options.width || again.height != options.height ||
      again.seed != options.seed || again.every != options.every ||
      again.videoPath != options.videoPath) {
    return "a second reading gives the same options";
  }
  return nullptr;
}

}  // namespace velmora::fuzz
