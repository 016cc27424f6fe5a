// velmora: the battle on Linux. A demo window, Show mode on every monitor,
// a live wallpaper, or drawing into a window a screensaver daemon hands
// over (see shell/linux_options.h for the command line).
//
// This program draws on X11 itself. When the battle goes on Wayland
// (ChooseDisplaySystem), it hands its command line to velmora-wayland, a
// program of its own: each backend is linked into one program, chosen at
// link time like every backend, and the choice between the two is made
// here, once, before either starts.
//
// Exit codes: 0 when the run ended as it should (window closed, Escape or
// q, input in Show mode, the drawn-into window gone, SIGTERM, SIGINT or
// SIGHUP); 1 when the display or the window cannot be used; 2 for a bad
// command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Where velmora-wayland lies: beside this program (a build tree), else
// where it is installed. Empty when this build has none.
std::string WaylandProgram() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string beside(self, static_cast<size_t>(length));
    beside = beside.substr(0, beside.rfind('/') + 1) + "velmora-wayland";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
#ifdef VELMORA_WAYLAND_PROGRAM
  if (access(VELMORA_WAYLAND_PROGRAM, X_OK) == 0) return VELMORA_WAYLAND_PROGRAM;
#endif
  return {};
}

int Run(int argc, char** argv) {
  const ProgramOptions options =
      ParseProgramOptions(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
  if (const int answered = AnswerWithoutDisplay(options, Program); answered >= 0) return answered;
  const char* x11Display = std::getenv("DISPLAY");
  switch (ChooseDisplaySystem(options, std::getenv("WAYLAND_DISPLAY"), x11Display)) {
    case DisplaySystem::None:
      std::fprintf(stderr, "%s: no display: neither WAYLAND_DISPLAY nor DISPLAY is set\n", Program);
      return 1;
    case DisplaySystem::Wayland: {
      const std::string program = WaylandProgram();
      if (!program.empty()) {
        execv(program.c_str(), argv);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", Program, program.c_str(),
                     std::strerror(errno));
        return 1;
      }
      // A session with Xwayland still has an X display to draw on.
      if (options.display == DisplayChoice::Wayland || x11Display == nullptr ||
          x11Display[0] == '\0') {
        std::fprintf(stderr, "%s: this build of Velmora cannot draw on Wayland\n", Program);
        return 1;
      }
      break;
    }
    case DisplaySystem::X11:
      break;
  }
  std::string problem;
  if (!OpenX11Display(problem)) return Fail(problem);
  bool ran = false;
  switch (options.mode) {
    case ProgramMode::Fullscreen:
      ran = RunShow();
      break;
    case ProgramMode::Wallpaper:
      // X11's wallpaper is the root window, under every other one.
      ran = RunInWindow(X11RootWindow());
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
