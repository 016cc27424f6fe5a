// velmora-render: runs the battle headless on the software renderer and
// writes its frames as PNG files.
//
//   velmora-render --frames N --out DIR [--size WxH] [--seed S] [--every K]
//
// Same seed and size give bit-identical frames on every run and build.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/assets.h"
#include "platform/render.h"
#include "platform/software/software_frame.h"
#include "shell/battle_frame.h"
#include "sprites/png.h"

namespace velmora {
namespace {

// The largest width or height that --size accepts; ParseOptions checks the range only after the
// number has parsed.
constexpr int32_t MaxFrameSide = 16384;
constexpr uint32_t DefaultSeed = 20261212u;

// frames starts at -1 so that a command line without --frames is caught after the loop by the
// frames < 1 test; every defaults to 1, which writes each frame.
struct RenderOptions {
  int64_t frames = -1;
  std::string outDir;
  int32_t width = 1920;
  int32_t height = 1080;
  uint32_t seed = DefaultSeed;
  int64_t every = 1;
};

const char* const Usage =
    "usage: velmora-render --frames N --out DIR [--size WxH] [--seed S] [--every K]\n"
    "  --frames N   number of consecutive frames to run (1 or more)\n"
    "  --out DIR    directory for frame-00001.png ... (created if missing)\n"
    "  --size WxH   frame size, 1x1 to 16384x16384 (default 1920x1080)\n"
    "  --seed S     battle seed, 0 to 4294967295 (default 20261212)\n"
    "  --every K    write only every K-th frame (default 1)\n";

// Succeeds only when from_chars uses up the whole text: "12a", " 12" and "+12" fail, and an
// out-of-range value fails too, for example "4294967296" for the uint32_t seed; a minus sign is
// refused for unsigned types.
template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at the first 'x': "640x480" gives 640 and 480, while "640x" fails on its empty height;
// "-5x3" parses and is refused later by the range check.
bool ParseSize(std::string_view text, int32_t& width, int32_t& height) {
  const size_t cross = text.find('x');
  if (cross == std::string_view::npos) return false;
  return ParseWhole(text.substr(0, cross), width) && ParseWhole(text.substr(cross + 1), height);
}

// Prints the message with the detail joined on directly, which is why callers end their messages
// with a space, and returns 2, the exit code for every error in this program.
int Fail(const char* message, std::string_view detail = {}) {
  const std::string text = std::string(message) + std::string(detail);
  std::fprintf(stderr, "velmora-render: %s\n", text.c_str());
  return 2;
}

// Parses argv into options; returns 0 when the run may go on, else the exit code.
int ParseOptions(int argc, char** argv, RenderOptions& options, bool& helpOnly) {
  helpOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(Usage, stdout);
      helpOnly = true;
      return 0;
    }
    // Every flag takes a value, so any flag given last, an unknown one included, fails here as a
    // missing value before it is recognised.
    if (i + 1 >= argc) return Fail("missing value after ", flag);
    // The pre-increment uses up the value, so the loop goes on at the next flag; a repeated flag
    // overwrites the earlier value.
    const std::string_view value = argv[++i];
    if (flag == "--frames") {
      if (!ParseWhole(value, options.frames) || options.frames < 1) {
        return Fail("--frames needs a whole number of at least 1, got ", value);
      }
    } else if (flag == "--out") {
      options.outDir = std::string(value);
    } else if (flag == "--size") {
      if (!ParseSize(value, options.width, options.height)) {
        return Fail("--size needs WIDTHxHEIGHT, got ", value);
      }
      if (options.width < 1 || options.height < 1 || options.width > MaxFrameSide ||
          options.height > MaxFrameSide) {
        return Fail("--size must lie between 1x1 and 16384x16384, got ", value);
      }
    } else if (flag == "--seed") {
      if (!ParseWhole(value, options.seed)) {
        return Fail("--seed needs a whole number from 0 to 4294967295, got ", value);
      }
    } else if (flag == "--every") {
      if (!ParseWhole(value, options.every) || options.every < 1) {
        return Fail("--every needs a whole number of at least 1, got ", value);
      }
    } else {
      std::fputs(Usage, stderr);
      return Fail("unknown option ", flag);
    }
  }
  // frames still at -1 means --frames was never given.
  if (options.frames < 1) {
    std::fputs(Usage, stderr);
    return Fail("--frames is required");
  }
  if (options.outDir.empty()) {
    std::fputs(Usage, stderr);
    return Fail("--out is required");
  }
  return 0;
}

// Copies the software renderer's pixels into scratch and sets the top byte of each to 0xFF, so
// every pixel written is opaque. Reusing scratch means the resize allocates only on the first
// frame. Returns false when there are no pixels or when writing the PNG fails.
bool WriteFrame(const std::string& path, int32_t width, int32_t height, Image& scratch) {
  const uint32_t* frame = SoftwareFramePixels();
  if (frame == nullptr) return false;
  scratch.width = width;
  scratch.height = height;
  scratch.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < scratch.pixels.size(); ++i) scratch.pixels[i] = frame[i] | 0xFF000000u;
  return WritePngFile(path, scratch, false);
}

int Run(int argc, char** argv) {
  RenderOptions options;
  bool helpOnly = false;
  if (const int code = ParseOptions(argc, argv, options, helpOnly); code != 0 || helpOnly) {
    return code;
  }

  std::error_code error;
  // The error_code overload reports failure instead of throwing; a directory that already exists
  // is not an error.
  std::filesystem::create_directories(options.outDir, error);
  if (error) return Fail("cannot create the output directory: ", options.outDir);

  if (!OpenRenderSurface(0, 0, 0, options.width, options.height, true, 0, 0)) {
    return Fail("cannot open a frame of that size");
  }
  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  // Seeded from --seed before StartBattle draws from it, so the same seed gives the same battle.
  std::mt19937 engine(options.seed);
  ShowStarfield(scene, images);
  LoadBattleSprites(scene, images);
  StartBattle(scene, options.width, options.height, MersenneSource(engine));

  Image scratch;
  char name[32];
  int64_t written = 0;
  // Frames are numbered from 1, and each frame runs even when it is not written. With --frames 10
  // and --every 3, ten frames run, and frame-00003, frame-00006 and frame-00009 are written, so
  // written ends at 3.
  for (int64_t frame = 1; frame <= options.frames; ++frame) {
    RunFrame(scene);
    if (frame % options.every != 0) continue;
    // %05lld pads to at least five digits, so frame 123456 gives frame-123456.png; even 19 digits
    // fit in the 32 bytes.
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(frame));
    const std::string path = (std::filesystem::path(options.outDir) / name).string();
    if (!WriteFrame(path, options.width, options.height, scratch)) {
      CloseRenderSurface();
      return Fail("cannot write ", path);
    }
    ++written;
  }
  ShutdownParticles(scene.battle);
  CloseRenderSurface();
  std::printf("velmora-render: wrote %lld frame%s of %dx%d to %s\n", static_cast<long long>(written),
              written == 1 ? "" : "s", options.width, options.height, options.outDir.c_str());
  return 0;
}

}  // namespace
}  // namespace velmora

// Exits with 0 after a run or --help, and with 2 on any error.
int main(int argc, char** argv) { return velmora::Run(argc, argv); }
