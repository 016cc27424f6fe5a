/*
 * Parses the frame tool's command line, prepares its output, then runs the battle tick by tick,
 * writing chosen frames as PNG files and, if asked, every frame as a YUV4MPEG2 stream.
 * ParseFrameRunOptions fills FrameRunOptions, and PrepareOutputDirectory runs before any surface
 * opens. WriteBattleFrames needs that surface open, since it starts the scene and reads pixels
 * back through the caller's grab function. Each error path prints one line on standard error and
 * gives exit code 2.
 */
#include "shell/frame_writer.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "assets/assets.h"
#include "base/tick.h"
#include "base/version.h"
#include "platform/render.h"
#include "shell/battle_frame.h"
#include "shell/y4m.h"

namespace velmora {

namespace {

void PrintUsage(const char* program, FILE* stream) {
  std::fprintf(stream,
               "usage: %s --frames N (--out DIR | --y4m FILE) [--size WxH] [--seed S] [--every K]\n"
               "  --frames N   number of consecutive frames to run (1 or more)\n"
               "  --out DIR    directory for frame-00001.png ... (created if missing)\n"
               "  --y4m FILE   every frame as a YUV4MPEG2 video at %d frames a second\n"
               "               (BT.601, limited range, 4:4:4); - writes to standard output\n"
               "  --size WxH   frame size, 1x1 to %dx%d (default 1920x1080)\n"
               "  --seed S     battle seed, 0 to 4294967295 (default 20261212)\n"
               "  --every K    write only every K-th frame as PNG (default 1)\n"
               "  --version    print the version\n",
               program, TicksPerSecond, MaxFrameSide, MaxFrameSide);
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  // The whole text must be one number: "12" passes, while "12a", " 12", "+12" and values out of
  // T's range fail, because from_chars stops early or reports an error.
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, int32_t& width, int32_t& height) {
  // Splits at the first 'x': "1920x1080" gives 1920 and 1080, while "x1080", "1920x" and "1x2x3"
  // fail because one side is empty or not wholly a number.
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
  // Every flag other than --help, -h and --version takes the next argument as its value. A flag
  // given twice keeps its last value. --help and --version answer at once, without reading the
  // arguments after them.
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      PrintUsage(program, stdout);
      return 0;
    }
    if (flag == "--version") {
      std::printf("%s %s\n", program, VELMORA_VERSION);
      return 0;
    }
    if (i + 1 >= argc) return Fail(program, "missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--frames") {
      if (!ParseWhole(value, options.frames) || options.frames < 1) {
        return Fail(program, "--frames needs a whole number of at least 1, got " + value);
      }
    } else if (flag == "--out") {
      if (value.empty()) return Fail(program, "--out needs a directory");
      options.outDir = value;
    } else if (flag == "--y4m") {
      if (value.empty()) return Fail(program, "--y4m needs a file name, or - for standard output");
      options.videoPath = value;
    } else if (flag == "--size") {
      if (!ParseSize(value, options.width, options.height)) {
        return Fail(program, "--size needs WIDTHxHEIGHT, got " + value);
      }
      if (options.width < 1 || options.height < 1 || options.width > MaxFrameSide ||
          options.height > MaxFrameSide) {
        const std::string largest = std::to_string(MaxFrameSide);
        return Fail(program, "--size must lie between 1x1 and " + largest + "x" + largest +
                                 ", got " + value);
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
  // frames starts at -1, so this check catches a missing --frames; at least one of --out and --y4m
  // must be set, and both may be.
  if (options.frames < 1 || (options.outDir.empty() && options.videoPath.empty())) {
    PrintUsage(program, stderr);
    return Fail(program,
                options.frames < 1 ? "--frames is required" : "--out or --y4m is required");
  }
  return -1;
}

bool PrepareOutputDirectory(const char* program, const FrameRunOptions& options) {
  if (options.outDir.empty()) return true;
  std::error_code error;
  // With an error code, create_directories reports no error for a directory that already exists,
  // so an existing --out is accepted.
  std::filesystem::create_directories(options.outDir, error);
  if (error) Fail(program, "cannot create the output directory: " + options.outDir);
  return !error;
}

namespace {

// Where the video goes; standard output in binary mode for "-".
struct VideoStream {
  FILE* file = nullptr;
  bool standardOutput = false;
};

bool OpenVideo(const std::string& path, VideoStream& video) {
  // An empty path means no video: file stays null, and WriteBattleFrames reads that as no stream.
  if (path.empty()) return true;
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A reader that quits early must give a write error, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    video.file = stdout;
    video.standardOutput = true;
    return true;
  }
  video.file = std::fopen(path.c_str(), "wb");
  return video.file != nullptr;
}

bool CloseVideo(VideoStream& video) {
  if (video.file == nullptr) return true;
  // ferror catches a write that failed earlier unchecked; standard output is flushed but left
  // open.
  const bool flushed = std::fflush(video.file) == 0 && std::ferror(video.file) == 0;
  const bool closed = video.standardOutput || std::fclose(video.file) == 0;
  video.file = nullptr;
  return flushed && closed;
}

bool WriteBytes(FILE* file, const void* data, size_t size) {
  return std::fwrite(data, 1, size, file) == size;
}

}  // namespace

int WriteBattleFrames(const char* program, const FrameRunOptions& options,
                      bool (*grab)(Image& frame)) {
  VideoStream video;
  if (!OpenVideo(options.videoPath, video))
    return Fail(program, "cannot write " + options.videoPath);
  const std::string header = Y4mStreamHeader(options.width, options.height);
  int code = 0;
  // A failed header write sets code, so the frame loop below never runs.
  if (video.file != nullptr && !WriteBytes(video.file, header.data(), header.size())) {
    code = Fail(program, "cannot write the video to " + options.videoPath);
  }

  const BattleImages& images = EmbeddedImages();
  BattleScene scene;
  // The engine is seeded with --seed, so one seed and size give the same frames in each run.
  std::mt19937 engine(options.seed);
  StartBattleScene(scene, images, options.width, options.height, MersenneSource(engine));

  Image frame;
  std::vector<uint8_t> videoFrame;
  char name[32];
  int64_t written = 0;
  // RunFrame runs on every tick, written or not, so a given tick shows the same battle whatever
  // --every is; a frame is grabbed only when a PNG or the video needs it.
  for (int64_t number = 1; number <= options.frames && code == 0; ++number) {
    RunFrame(scene);
    // Example: --frames 7 --every 3 writes PNGs for ticks 3 and 6 only, named by tick number,
    // while the video takes all seven.
    const bool png = !options.outDir.empty() && number % options.every == 0;
    if (!png && video.file == nullptr) continue;
    if (!grab(frame)) {
      code = Fail(program, "cannot read frame " + std::to_string(number));
      break;
    }
    if (video.file != nullptr) {
      AppendY4mFrame(frame.pixels.data(), frame.width, frame.height, videoFrame);
      if (!WriteBytes(video.file, videoFrame.data(), videoFrame.size())) {
        code = Fail(program, "cannot write the video to " + options.videoPath);
        break;
      }
    }
    if (!png) continue;
    // The name is at most 6 + 19 + 4 characters plus a terminator, so 32 bytes hold any positive
    // int64 tick.
    std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(number));
    const std::string path = (std::filesystem::path(options.outDir) / name).string();
    if (!WritePngFile(path, frame, false)) {
      code = Fail(program, "cannot write " + path);
    } else {
      ++written;
    }
  }
  // Closing runs even after an error, but its own message is added only when nothing failed
  // before.
  if (!CloseVideo(video) && code == 0) {
    code = Fail(program, "cannot write the video to " + options.videoPath);
  }
  // Reached on every path past opening the video, so the particles started with the scene are
  // always shut down.
  ShutdownParticles(scene.battle);
  if (code == 0) {
    // The video may be standard output: the report goes where it cannot mix in.
    FILE* report = video.standardOutput ? stderr : stdout;
    if (!options.outDir.empty()) {
      std::fprintf(report, "%s: wrote %lld frame%s of %dx%d to %s\n", program,
                   static_cast<long long>(written), written == 1 ? "" : "s", options.width,
                   options.height, options.outDir.c_str());
    }
    // CloseVideo has already reset file to null, so this reports whenever a video path was given;
    // the count is options.frames because every tick went into the stream.
    if (video.file == nullptr && !options.videoPath.empty()) {
      std::fprintf(report, "%s: wrote %lld frames of %dx%d as video to %s\n", program,
                   static_cast<long long>(options.frames), options.width, options.height,
                   options.videoPath.c_str());
    }
  }
  return code;
}

}  // namespace velmora
