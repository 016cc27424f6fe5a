// velmora-wayland: the battle on a Wayland compositor. `velmora` hands its
// command line over to this program when the battle is to be drawn on
// Wayland (shell/linux_options.h says when); it reads the same options.
// A window, the screensaver on every output, or a live wallpaper.
//
// Exit codes: 0 when the run ended as it should (window closed, Escape or
// q, input in full-screen mode, SIGTERM, SIGINT or SIGHUP); 1 when the
// compositor cannot be used (none, gone, lacking what is needed, no memory
// for a picture, no layer shell for a wallpaper); 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/saver_platform.h"
#include "platform/wayland/wayland_platform.h"
#include "shell/linux_options.h"
#include "shell/saver_main.h"

namespace velmora {
namespace {

constexpr const char* Program = "velmora";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
  CloseWaylandPlatform();
  return 1;
}

int Run(int argc, char** argv) {
  const ProgramOptions options = ParseProgramOptions(argc, argv, nullptr);
  if (const int answered = AnswerWithoutDisplay(options, Program); answered >= 0) return answered;
  if (options.mode == ProgramMode::Window) {
    std::fprintf(stderr, "%s: --root and --window-id draw into X11 windows (not with --wayland)\n",
                 Program);
    return 2;
  }
  if (options.display == DisplayChoice::X11) {
    std::fprintf(stderr, "%s: this program draws on Wayland only; run velmora --x11\n", Program);
    return 2;
  }
  std::string problem;
  if (!OpenWaylandDisplay(problem)) return Fail(problem);
  bool ran = false;
  switch (options.mode) {
    case ProgramMode::Fullscreen:
      ran = RunShow();
      break;
    case ProgramMode::Wallpaper:
      if (!WaylandHasLayerShell()) {
        return Fail(
            "this Wayland compositor cannot show wallpapers from programs "
            "(it offers no layer shell)");
      }
      SetWaylandPopupLayer(WaylandLayer::Background);
      ran = RunWallpaper();
      break;
    default:
      ran = RunDemoWindow();
      break;
  }
  if (WaylandFailed()) return Fail(WaylandProblem());
  if (!ran) {
    const std::string why = WaylandProblem();
    return Fail(why.empty() ? "the Wayland compositor has no output to draw on" : why);
  }
  EndProgram();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
