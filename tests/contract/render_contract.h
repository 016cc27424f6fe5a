// What a render backend lets the contract test do besides platform/render.h:
// open a surface it can read back, and read the frame. Each backend that can
// run the test supplies these in a small file of its own.
#pragma once

#include <cstdint>

#include "imaging/png.h"

namespace velmora::contract {

// Opens a render surface of width x height that the test can read back.
bool OpenSurface(int32_t width, int32_t height);
// The frame's pixels as opaque 0xFFRRGGBB words; false when it cannot be read.
bool ReadFrame(Image& frame);
// How far, per channel, a filtered or blended pixel may lie from the
// reference formulas: 0 for the software reference, a few steps for a
// device whose filtering and blending round in its own way.
int32_t ShadingTolerance();

}  // namespace velmora::contract
