// Float helpers that give the same bits on every build: the battle's angles,
// positions and trigonometry are 32-bit floats, and the trigonometric
// functions are our own (evaluated in double, rounded once to float) so that
// no platform's libm can change a single result.
#pragma once

#include <cstdint>

namespace velmora {

// Nearest integer, ties to even. Not-a-number gives 0 and values beyond the
// 32-bit range saturate, so no float ever reaches an undefined conversion.
int32_t RoundToInt(float value);

// Degrees to radians: degrees * 0.017453292519943295, rounded to float. The
// battle's headings and the quads' angles both go through it; for every
// finite float it equals pi * degrees * 2 / 360 evaluated in double and
// rounded once, so the two ways of writing it never disagree.
float Radians(float degrees);

// sin, cos and atan of a float, each rounded once to float. atan gives
// exactly +-pi/2 (rounded) for infinite input and not-a-number for NaN.
float SinF(float radians);
float CosF(float radians);
float AtanF(float value);

// IEEE square root, correctly rounded on every target.
inline float SqrtF(float value) { return __builtin_sqrtf(value); }

}  // namespace velmora
