// How many pixels the software renderer has put into its frame, by way:
// what benchmarks read to tell where a frame's work goes.
#pragma once

#include <cstdint>

namespace velmora {

// Pixels put into the frame since the program started, for benchmarks.
struct SoftwareDrawCounts {
  int64_t copiedPixels;    // by blits in full
  int64_t restoredPixels;  // by repeated blits, restoring what was drawn over
  int64_t shadedPixels;    // by quads (pixels left out of a quad not counted)
};
SoftwareDrawCounts SoftwareCounts();

namespace software {
void CountCopied(int64_t pixels);
void CountRestored(int64_t pixels);
void CountShaded(int64_t pixels);
}  // namespace software

}  // namespace velmora
