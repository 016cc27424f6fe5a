#include "shell/frame_writer.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "assets/assets.h"
#include "shell/battle_frame.h"

namespace velmora {

namespace {

constexpr int32_t MaxFrameSide = 16384;

const char* const UsageBody =
    " --frames N --out DIR [--size WxH] [--seed S] [--every K]\n"
    "  --frames N   number of consecutive frames to run (1 or more)\n"
    "  --out DIR    directory for frame-00001.png ... (created if missing)\n"
    "  --size WxH   frame size, 1x1 to 16384x16384 (default 1920x1080)\n"
    "  --seed S     battle seed, 0 to 4294967295 (default 20261212)\n"
    "  --every K    write only every K-th frame (default 1)\n";

void PrintUsage(const char* program, FILE* stream) {
  std::fprintf(stream, "usage: %s%s", program, UsageBody);
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, int32_t& width, int32_t& height) {
  const size_t cross = text.find('x');
  if (cross == std::string_view::npos) return false;
  return ParseWhole(text.substr(0, cross), width) && ParseWhole(text.substr(cross + 1), height);
}

int Fail(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return 2;
}

}  // namespace

int ParseFrameRunOptions(const char* program, int argc, char** argv, FrameRunOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      PrintUsage(program, stdout);
      return 0;
    }
    if (i + 1 >= argc) return Fail(program, "missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--frames") {
      if (!ParseWhole(value, options.frames) || options.frames < 1) {
        return Fail(program, "--frames needs a whole number of at least 1, got " + value);
      }
    } else if (flag == "--out") {
      options.outDir = value;
    } else if (flag == "--size") {
      if (!ParseSize(value, options.width, options.height)) {
        return Fail(program, "--size needs WIDTHxHEIGHT, got " + value);
      }
      if (options.width < 1 || options.height < 1 || options.width > MaxFrameSide ||
          options.height > MaxFrameSide) {
        return Fail(program, "--size must lie between 1x1 and 16384x16384, got " + value);
      }
    } else if (flag == "--seed") {
      if (!ParseWhole(value, options.seed)) {
        return Fail(program, "--seed needs a whole number from 0 to 4294967295, got " + value);
      }
    } else if (flag == "--every") {
      if (!ParseWhole(value, options.every) || options.every < 1) {
        return Fail(program, "--every needs a whole number of at least 1, got " + value);
      }
    } else {
      PrintUsage(program, stderr);
      return Fail(program, "unknown option " + flag);
    }
  }
  if (options.frames < 1 || options.outDir.empty()) {
    PrintUsage(program, stderr);
    return Fail(program, options.frames < 1 ? "--frames is required" : "--out is required");
  }
  return -1;
}

bool PrepareOutputDirectory(const char* program, const FrameRunOptions& options) {
  std::error_code error;
  std::filesystem::create_directories(options.outDir, error);
  if (error) Fail(program, "cannot create the output directory: " + options.outDir);
  return !error;
}

int WriteBattleFrames(const char* program, const FrameRunOptions& options,
                      bool (*grab)(Image& frame)) {
  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  std::mt19937 engine(options.seed);
  StartBattleScene(scene, images, options.width, options.height, MersenneSource(engine));

  Image frame;
  char name[32];
  int64_t written = 0;
  int code = 0;
  for (int64_t number = 1; number <= options.frames && code == 0; ++number) {
    RunFrame(scene);
    if (number % options.every != 0) continue;
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(number));
    const std::string path = (std::filesystem::path(options.outDir) / name).string();
    if (!grab(frame) || !WritePngFile(path, frame, false)) {
      code = Fail(program, "cannot write " + path);
    } else {
      ++written;
    }
  }
  ShutdownParticles(scene.battle);
  if (code == 0) {
    std::printf("%s: wrote %lld frame%s of %dx%d to %s\n", program,
                static_cast<long long>(written), written == 1 ? "" : "s", options.width,
                options.height, options.outDir.c_str());
  }
  return code;
}

}  // namespace velmora
