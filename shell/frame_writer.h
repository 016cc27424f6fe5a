// Running the battle for a number of frames and writing them as PNG files
// or a YUV4MPEG2 video stream: the heart of velmora-render (software
// renderer) and of the Windows tool that reads the same frames back from the
// Direct3D 9 backend.
//
//   PROGRAM --frames N (--out DIR | --y4m FILE|-) [--size WxH] [--seed S] [--every K]
#pragma once

#include <cstdint>
#include <string>

#include "imaging/png.h"

namespace velmora {

struct FrameRunOptions {
  int64_t frames = -1;
  std::string outDir;
  int32_t width = 1920;
  int32_t height = 1080;
  uint32_t seed = 20261212u;
  int64_t every = 1;
  std::string videoPath;  // a YUV4MPEG2 stream of every frame; "-" is standard output
};

// Reads the options. Returns -1 when the run may go on; otherwise the exit
// code (0 after --help or --version, 2 after a message on standard error).
int ParseFrameRunOptions(const char* program, int argc, char** argv, FrameRunOptions& options);

// Creates the output directory if needed (before any surface is opened).
// Returns false, after a message, when it cannot.
bool PrepareOutputDirectory(const char* program, const FrameRunOptions& options);

// Runs the battle on the open render surface and writes frames K, 2K, ...
// as DIR/frame-00001.png and so on, and every frame to the video stream,
// each read with `grab`. Returns the exit code: 0, or 2 after a message when
// a frame cannot be read or written.
int WriteBattleFrames(const char* program, const FrameRunOptions& options,
                      bool (*grab)(Image& frame));

}  // namespace velmora
