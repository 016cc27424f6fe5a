// velmora-render: runs the battle headless on the software renderer and
// writes its frames as PNG files.
//
//   velmora-render --frames N --out DIR [--size WxH] [--seed S] [--every K]
//
// Same seed and size give bit-identical frames on every run and build.
#include <cstdio>

#include "platform/render.h"
#include "raster/frame.h"
#include "shell/frame_writer.h"

namespace velmora {
namespace {

constexpr const char* Program = "velmora-render";

// The software frame as an opaque image.
bool GrabSoftwareFrame(Image& image) {
  const uint32_t* frame = SoftwareFramePixels();
  if (frame == nullptr) return false;
  image.width = FrameWidth();
  image.height = FrameHeight();
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = frame[i] | 0xFF000000u;
  return true;
}

int Run(int argc, char** argv) {
  FrameRunOptions options;
  if (const int code = ParseFrameRunOptions(Program, argc, argv, options); code >= 0) return code;
  if (!PrepareOutputDirectory(Program, options)) return 2;
  if (!OpenRenderSurface(0, 0, 0, options.width, options.height, true, 0, 0)) {
    std::fprintf(stderr, "%s: cannot open a frame of that size\n", Program);
    return 2;
  }
  const int code = WriteBattleFrames(Program, options, GrabSoftwareFrame);
  CloseRenderSurface();
  return code;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
