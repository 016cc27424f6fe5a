// velmora-d3d9-frames: runs the battle on the Windows render backend in a
// window of its own and writes the frames it presents as PNG files: on
// Direct3D 9 the back buffer read back from the device, on the software path
// the window's pixels read back through GDI. With the same options it draws
// what the native velmora-render draws on the software renderer, so the two
// can be compared pixel by pixel. VELMORA_RENDERER=d3d9 or software picks
// the path; the one taken is printed first, as "path direct3d9" or
// "path software".
//
//   velmora-d3d9-frames --frames N --out DIR [--size WxH] [--seed S] [--every K]
//
// Exit code 0 when every frame was written, 1 when no render surface could
// be opened, 2 on bad usage or when a frame could not be read or written.
#include <cstdio>

#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/win32/win32_render.h"
#include "shell/frame_writer.h"

namespace velmora {
namespace {

constexpr const char* Program = "velmora-d3d9-frames";

int Run(int argc, char** argv) {
  FrameRunOptions options;
  if (const int code = ParseFrameRunOptions(Program, argc, argv, options); code >= 0) return code;
  if (!PrepareOutputDirectory(Program, options)) return 2;
  PreparePlatform();
  OpenSaverWindow(0, 0, 0, options.width, options.height, "Velmora", WindowStyle::Popup, 0);
  if (!OpenRenderSurface(WindowHandle(0), 0, 0, options.width, options.height, true, 0, 0)) {
    std::fprintf(stderr, "%s: no render surface (no Direct3D 9 device, or no memory)\n", Program);
    return 1;
  }
  std::printf("path %s\n", ActiveRenderPath() == RenderPath::Direct3D9 ? "direct3d9" : "software");
  std::fflush(stdout);
  const int code = WriteBattleFrames(Program, options, ReadPresentedPixels);
  CloseRenderSurface();
  return code;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
