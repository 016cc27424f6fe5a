#include "platform/software/frame_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr int32_t WeightOne = 256;

// Rounds real weights (summing to 1) to eight-bit ones summing to exactly
// 256. Each running total is rounded, not each weight, so no tap is off by
// more than one step and the errors do not pile up on one side, however
// many taps a large shrink has.
void AddTaps(ScaleAxis& axis, int32_t first, const double* weights, int32_t count) {
  std::vector<uint16_t> rounded(static_cast<size_t>(count));
  double total = 0.0;
  int32_t given = 0;
  for (int32_t i = 0; i < count; ++i) {
    total += weights[i];
    const int32_t reached =
        i == count - 1 ? WeightOne : static_cast<int32_t>(std::lround(total * WeightOne));
    rounded[static_cast<size_t>(i)] = static_cast<uint16_t>(std::max(0, reached - given));
    given = std::max(given, reached);
  }
  // Taps that got nothing at either end are dropped.
  int32_t begin = 0;
  int32_t end = count;
  while (begin < end - 1 && rounded[static_cast<size_t>(begin)] == 0) ++begin;
  while (end - 1 > begin && rounded[static_cast<size_t>(end - 1)] == 0) --end;
  axis.first.push_back(first + begin);
  axis.count.push_back(end - begin);
  axis.offset.push_back(static_cast<int32_t>(axis.weights.size()));
  axis.weights.insert(axis.weights.end(), rounded.begin() + begin, rounded.begin() + end);
}

// A pixel from taps over pixels `step` words apart. R and B are summed
// side by side in one word: each lane holds at most 255 * 256.
inline uint32_t Blend(const uint32_t* pixels, ptrdiff_t step, const uint16_t* weights,
                      int32_t count) {
  uint32_t redBlue = 0;
  uint32_t green = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t pixel = pixels[i * step];
    redBlue += (pixel & 0x00FF00FFu) * weights[i];
    green += (pixel & 0x0000FF00u) * weights[i];
  }
  return (((redBlue + 0x00800080u) >> 8) & 0x00FF00FFu) |
         (((green + 0x00008000u) >> 8) & 0x0000FF00u);
}

bool Identity(const ScaleAxis& axis) { return axis.sourceSize == axis.targetSize; }

}  // namespace

void PlanScaleAxis(ScaleAxis& axis, int32_t sourceSize, int32_t targetSize) {
  axis = ScaleAxis{};
  if (sourceSize <= 0 || targetSize <= 0) return;
  axis.sourceSize = sourceSize;
  axis.targetSize = targetSize;
  std::vector<double> weights;
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  for (int32_t t = 0; t < targetSize; ++t) {
    if (sourceSize == targetSize) {
      const double one = 1.0;
      AddTaps(axis, t, &one, 1);
    } else if (sourceSize > targetSize) {
      // Area: the target pixel covers [t * ratio, (t + 1) * ratio) of the source.
      const double low = t * ratio;
      const double high = std::min((t + 1) * ratio, static_cast<double>(sourceSize));
      const int32_t first = static_cast<int32_t>(std::floor(low));
      const int32_t last = std::min(sourceSize - 1, static_cast<int32_t>(std::ceil(high)) - 1);
      weights.clear();
      for (int32_t s = first; s <= last; ++s) {
        const double shared = std::min(high, s + 1.0) - std::max(low, static_cast<double>(s));
        weights.push_back(std::max(shared, 0.0) / (high - low));
      }
      AddTaps(axis, first, weights.data(), static_cast<int32_t>(weights.size()));
    } else {
      // Bilinear between the two source pixels around the target's centre.
      const double centre = (t + 0.5) * ratio - 0.5;
      int32_t first = static_cast<int32_t>(std::floor(centre));
      double fraction = centre - first;
      if (first < 0) {
        first = 0;
        fraction = 0.0;
      }
      if (first >= sourceSize - 1) {
        first = sourceSize - 1;
        fraction = 0.0;
      }
      const double pair[2] = {1.0 - fraction, fraction};
      AddTaps(axis, first, pair, fraction > 0.0 ? 2 : 1);
    }
  }
}

void ScaleFrame(FrameScaler& scaler, const uint32_t* source, int32_t sourceWidth,
                int32_t sourceHeight, ptrdiff_t sourceStride, uint32_t* target,
                int32_t targetWidth, int32_t targetHeight, ptrdiff_t targetStride) {
  if (source == nullptr || target == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
      targetWidth <= 0 || targetHeight <= 0) {
    return;
  }
  ScaleAxis& across = scaler.across;
  ScaleAxis& down = scaler.down;
  if (across.sourceSize != sourceWidth || across.targetSize != targetWidth) {
    PlanScaleAxis(across, sourceWidth, targetWidth);
  }
  if (down.sourceSize != sourceHeight || down.targetSize != targetHeight) {
    PlanScaleAxis(down, sourceHeight, targetHeight);
  }

  // First across, every source row into the scratch rows (or the source
  // itself when the width stays), then down into the target.
  const uint32_t* rows = source;
  ptrdiff_t rowStride = sourceStride;
  if (!Identity(across)) {
    scaler.rows.resize(static_cast<size_t>(targetWidth) * static_cast<size_t>(sourceHeight));
    for (int32_t y = 0; y < sourceHeight; ++y) {
      const uint32_t* in = source + y * sourceStride;
      uint32_t* out = scaler.rows.data() + static_cast<ptrdiff_t>(y) * targetWidth;
      for (int32_t x = 0; x < targetWidth; ++x) {
        out[x] = Blend(in + across.first[x], 1, across.weights.data() + across.offset[x],
                       across.count[x]);
      }
    }
    rows = scaler.rows.data();
    rowStride = targetWidth;
  }
  for (int32_t y = 0; y < targetHeight; ++y) {
    uint32_t* out = target + y * targetStride;
    if (Identity(down)) {
      std::memcpy(out, rows + y * rowStride, static_cast<size_t>(targetWidth) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* in = rows + down.first[y] * rowStride;
    const uint16_t* weights = down.weights.data() + down.offset[y];
    const int32_t count = down.count[y];
    for (int32_t x = 0; x < targetWidth; ++x) out[x] = Blend(in + x, rowStride, weights, count);
  }
}

}  // namespace velmora
