// velmora: the battle on Linux, on X11. A demo window, Show mode on every
// monitor, or drawing into a window a screensaver daemon hands over (see
// shell/linux_options.h for the command line).
//
// Exit codes: 0 when the run ended as it should (window closed, Escape or
// q, input in Show mode, the drawn-into window gone, SIGTERM, SIGINT or
// SIGHUP); 1 when the display or the window cannot be used; 2 for a bad
// command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/version.h"
#include "platform/saver_platform.h"
#include "platform/x11/x11_platform.h"
#include "shell/linux_options.h"
#include "shell/saver_main.h"

namespace velmora {
namespace {

constexpr const char* Program = "velmora";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
  CloseX11Platform();
  return 1;
}

int Run(int argc, char** argv) {
  const ProgramOptions options = ParseProgramOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
  switch (options.mode) {
    case ProgramMode::Help:
      std::fputs(ProgramUsage().c_str(), stdout);
      return 0;
    case ProgramMode::Version:
      std::printf("%s %s\n", Program, VELMORA_VERSION);
      return 0;
    case ProgramMode::Error:
      std::fprintf(stderr, "%s: %s\n", Program, options.error.c_str());
      return 2;
    default:
      break;
  }
  std::string problem;
  if (!OpenX11Display(problem)) return Fail(problem);
  bool ran = false;
  switch (options.mode) {
    case ProgramMode::Fullscreen:
      ran = RunShow();
      break;
    case ProgramMode::Window: {
      const NativeWindow window = options.haveWindow ? options.window : X11RootWindow();
      if (!WindowExists(window)) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
        return Fail(std::string("no window ") + id + " on the display");
      }
      ran = RunInWindow(window);
      break;
    }
    default:
      ran = RunDemoWindow();
      break;
  }
  if (!ran) {
    const std::string why = X11Problem();
    return Fail(why.empty() ? "nothing to draw into" : why);
  }
  EndProgram();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
