// Scaling a picture of 0x00RRGGBB words onto another size: how a frame is
// shown on a window whose size differs from it (a preview five times
// smaller, a further monitor, a resized window). Each direction is scaled
// on its own: a shrink averages the source pixels each target pixel covers,
// weighted by the area they share (no shimmer when the battle moves under a
// 5:1 preview), an enlargement interpolates bilinearly, and an unchanged
// size copies. Weights are eight-bit fixed point summing to exactly 256, so
// a plain colour stays exactly that colour.
//
// A target that already holds the scaled picture of the frame before needs
// only the parts that read a changed source pixel written again: ScaledRect
// says which, and ScaleFrameRect writes a part exactly as ScaleFrame would.
// PresentChanges is how every presenter goes through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/damage.h"

namespace velmora {

// The taps of one direction: for each target index, `count` source indexes
// from `first` with the weights from weights[offset].
struct ScaleAxis {
  int32_t sourceSize = 0;
  int32_t targetSize = 0;
  std::vector<int32_t> first;
  std::vector<int32_t> count;
  std::vector<int32_t> offset;
  std::vector<uint16_t> weights;
  // For each source index, the first and last target index whose taps read
  // it (-1 when none does).
  std::vector<int32_t> lowTarget;
  std::vector<int32_t> highTarget;
  // Planned by the scaler for the across direction only, when its size
  // changes, no target has more than two taps (an enlargement) and the
  // source has two pixels or more: every target as exactly two
  // neighbouring taps from pairFirst[t], the one it lacks weighing 0, with
  // the weights at pairWeights[8 * t], the first tap's four times then the
  // second's, ready for a pixel's four channels. Empty otherwise.
  std::vector<int32_t> pairFirst;
  std::vector<uint16_t> pairWeights;
  // The same pairs' second weights, one a target (the first is 256 less
  // it), and whether every eight targets from any one on read no more than
  // the eight source pixels from the first one's pair on: the rows across
  // then take eight targets from one load.
  std::vector<uint16_t> pairSecond;
  bool pairsNear = false;
};

// Plans one direction. Sizes of 0 or less give an axis with no taps.
void PlanScaleAxis(ScaleAxis& axis, int32_t sourceSize, int32_t targetSize);

// Keeps the plans and the scratch rows between calls of the same sizes.
struct FrameScaler {
  ScaleAxis across;
  ScaleAxis down;
  std::vector<uint32_t> rows;       // source rows scaled across
  std::vector<SoftwareRect> parts;  // ScaledDamage's answer
};

// Writes every pixel of the target from the whole source. Strides are in
// pixels. When either size is empty (0 or less in a direction), or either
// pointer is null, nothing is written.
void ScaleFrame(FrameScaler& scaler, const uint32_t* source, int32_t sourceWidth,
                int32_t sourceHeight, ptrdiff_t sourceStride, uint32_t* target, int32_t targetWidth,
                int32_t targetHeight, ptrdiff_t targetStride);

// The part of the target whose pixels read any source pixel of `changed`
// (cut to the source), plans made as needed; empty (0 x 0) when none does.
SoftwareRect ScaledRect(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight,
                        int32_t targetWidth, int32_t targetHeight, const SoftwareRect& changed);

// Writes the target pixels of `part` (cut to the target) and no others,
// each exactly as ScaleFrame writes it.
void ScaleFrameRect(FrameScaler& scaler, const uint32_t* source, int32_t sourceWidth,
                    int32_t sourceHeight, ptrdiff_t sourceStride, uint32_t* target,
                    int32_t targetWidth, int32_t targetHeight, ptrdiff_t targetStride,
                    const SoftwareRect& part);

// --- what changed, on another size -----------------------------------------

// The parts of the target whose pixels read any source pixel of `damage`:
// at the source's own size the damage itself, else each rectangle's
// ScaledRect, the empty ones left out, held in the scaler until its next
// call. Neighbouring rectangles' parts may overlap by a filter's reach;
// both are written alike, so an overlap costs a little work, never a fault.
SoftwareDamage ScaledDamage(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight,
                            int32_t targetWidth, int32_t targetHeight, SoftwareDamage damage);

// How a presenter brings its picture of the frame up to date and shows it:
// `write` writes the picture's pixels of a part from the frame (null where
// the picture is the frame itself), `put` puts a rectangle of the picture
// on the screen and says whether it was taken; a put costs as much as
// copying `putPixels` pixels.
struct ChangePresenter {
  void* context = nullptr;
  void (*write)(void* context, const SoftwareRect& part) = nullptr;
  bool (*put)(void* context, const SoftwareRect& rect) = nullptr;
  int64_t putPixels = 0;
};

// Shows what `damage` changed in a source of sourceWidth x sourceHeight on
// a picture of targetWidth x targetHeight that shows the source as it was
// before: writes every part ScaledDamage names, then puts them, or the one
// rectangle around them all where their calls cost more than the pixels
// that spares (SoftwareDamagePuts). Every put is tried; true when each was
// taken.
bool PresentChanges(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t targetWidth, int32_t targetHeight, SoftwareDamage damage,
                    const ChangePresenter& presenter);

}  // namespace velmora
