// The frame scaler's rows at the widest level the processor has: what
// frame_scale.cpp calls before its portable four-pixel rows, which then
// finish the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/frame_scale.h"
#include "raster/spans.h"  // VELMORA_HAVE_AVX2

namespace velmora::software {

#if VELMORA_HAVE_AVX2
// Targets [left, right) of one row across by their pairs (the axis planned
// them), eight at a time into out[0...]; returns where it stopped.
int32_t Avx2AcrossPairs(const ScaleAxis& axis, const uint32_t* in, uint32_t* out, int32_t left,
                        int32_t right);
// Pixels [0, width) of one target row from `count` rows `stride` apart,
// eight at a time; returns where it stopped.
int32_t Avx2DownRow(const uint32_t* in, ptrdiff_t stride, const uint16_t* weights, int32_t count,
                    uint32_t* out, int32_t width);
#endif

}  // namespace velmora::software
