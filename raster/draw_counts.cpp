/*
 * Keeps program-wide running pixel tallies that the renderer adds to and benchmarks read back as a
 * copy.
 */
#include "raster/draw_counts.h"

namespace velmora {

namespace {
// Zeroed at start and never reset, so tallies span the whole run.
SoftwareDrawCounts counts{};
}  // namespace

SoftwareDrawCounts SoftwareCounts() { return counts; }

namespace software {
void CountCopied(int64_t pixels) { counts.copiedPixels += pixels; }
void CountRestored(int64_t pixels) { counts.restoredPixels += pixels; }
void CountShaded(int64_t pixels) { counts.shadedPixels += pixels; }
}  // namespace software

}  // namespace velmora
