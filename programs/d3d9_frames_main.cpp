// velmora-d3d9-frames: runs the battle on the Direct3D 9 backend in a window
// of its own and writes the frames it draws as PNG files, read back from
// the device. With the same options it draws what the native velmora-render
// draws on the software renderer, so the two can be compared pixel by pixel.
//
//   velmora-d3d9-frames --frames N --out DIR [--size WxH] [--seed S] [--every K]
//
// Exit code 0 when every frame was written, 1 when no device could be made,
// 2 on bad usage or when a frame could not be read or written.
#include <cstdio>

#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/win32/d3d9_render.h"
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
    std::fprintf(stderr, "%s: no Direct3D 9 device\n", Program);
    return 1;
  }
  const int code = WriteBattleFrames(Program, options, ReadFramePixels);
  CloseRenderSurface();
  return code;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
