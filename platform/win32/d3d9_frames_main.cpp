// velmora-d3d9-frames: runs the battle on the Direct3D 9 backend in a window
// of its own and writes the frames it draws as PNG files, read back from
// the device. With the same options it draws what the native velmora-render
// draws on the software renderer, so the two can be compared pixel by pixel.
//
//   velmora-d3d9-frames --frames N --out DIR [--size WxH] [--seed S] [--every K]
//
// Exit code 0 when every frame was written, 1 when no device could be made
// or a frame could not be read or written, 2 on bad usage.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/assets.h"
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/win32/d3d9_render.h"
#include "shell/battle_frame.h"
#include "sprites/png.h"

namespace velmora {
namespace {

struct Options {
  int64_t frames = -1;
  std::string outDir;
  int32_t width = 1920;
  int32_t height = 1080;
  uint32_t seed = 20261212u;
  int64_t every = 1;
};

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::string_view value = argv[i + 1];
    bool ok = true;
    if (flag == "--frames") {
      ok = ParseWhole(value, options.frames) && options.frames >= 1;
    } else if (flag == "--out") {
      options.outDir = std::string(value);
    } else if (flag == "--size") {
      const size_t cross = value.find('x');
      ok = cross != std::string_view::npos && ParseWhole(value.substr(0, cross), options.width) &&
           ParseWhole(value.substr(cross + 1), options.height) && options.width >= 1 &&
           options.height >= 1 && options.width <= 8192 && options.height <= 8192;
    } else if (flag == "--seed") {
      ok = ParseWhole(value, options.seed);
    } else if (flag == "--every") {
      ok = ParseWhole(value, options.every) && options.every >= 1;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "velmora-d3d9-frames: bad option %.*s %.*s\n",
                   static_cast<int>(flag.size()), flag.data(), static_cast<int>(value.size()),
                   value.data());
      return false;
    }
  }
  return (argc % 2) == 1 && options.frames >= 1 && !options.outDir.empty();
}

int Run(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs("usage: velmora-d3d9-frames --frames N --out DIR [--size WxH] [--seed S] "
               "[--every K]\n",
               stderr);
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(options.outDir, error);
  if (error) {
    std::fprintf(stderr, "velmora-d3d9-frames: cannot create %s\n", options.outDir.c_str());
    return 1;
  }
  PreparePlatform();
  OpenSaverWindow(0, 0, 0, options.width, options.height, "Velmora", WindowStyle::Popup, 0);
  if (!OpenRenderSurface(WindowHandle(0), 0, 0, options.width, options.height, true, 0, 0)) {
    std::fputs("velmora-d3d9-frames: no Direct3D 9 device\n", stderr);
    return 1;
  }
  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  std::mt19937 engine(options.seed);
  ShowStarfield(scene, images);
  LoadBattleSprites(scene, images);
  StartBattle(scene, options.width, options.height, MersenneSource(engine));

  Image frame;
  char name[32];
  for (int64_t number = 1; number <= options.frames; ++number) {
    RunFrame(scene);
    if (number % options.every != 0) continue;
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(number));
    const std::string path = options.outDir + "/" + name;
    if (!ReadFramePixels(frame) || !WritePngFile(path, frame, false)) {
      std::fprintf(stderr, "velmora-d3d9-frames: cannot read or write %s\n", path.c_str());
      return 1;
    }
  }
  ShutdownParticles(scene.battle);
  CloseRenderSurface();
  std::printf("velmora-d3d9-frames: wrote frames of %dx%d to %s\n", options.width, options.height,
              options.outDir.c_str());
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
