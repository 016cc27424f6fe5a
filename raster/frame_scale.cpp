#include "raster/frame_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/damage.h"
#include "raster/frame_scale_rows.h"
#include "raster/vec128.h"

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

// Blend over two taps, the case of every enlargement and of most taps of a
// mild shrink; the same sums in the same order.
inline uint32_t Blend2(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
  const uint32_t redBlue = (a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb;
  const uint32_t green = (a & 0x0000FF00u) * wa + (b & 0x0000FF00u) * wb;
  return (((redBlue + 0x00800080u) >> 8) & 0x00FF00FFu) |
         (((green + 0x00008000u) >> 8) & 0x0000FF00u);
}

bool Identity(const ScaleAxis& axis) { return axis.sourceSize == axis.targetSize; }

// Every target as a pair of neighbouring taps, for the vector rows across.
void PlanPairs(ScaleAxis& axis) {
  if (Identity(axis) || axis.sourceSize < 2 ||
      std::any_of(axis.count.begin(), axis.count.end(), [](int32_t n) { return n > 2; })) {
    return;
  }
  axis.pairFirst.resize(static_cast<size_t>(axis.targetSize));
  axis.pairWeights.resize(8 * static_cast<size_t>(axis.targetSize));
  for (int32_t t = 0; t < axis.targetSize; ++t) {
    int32_t first = axis.first[t];
    uint16_t weights[2] = {axis.weights[axis.offset[t]], 0};
    if (axis.count[t] == 2) {
      weights[1] = axis.weights[axis.offset[t] + 1];
    } else if (first == axis.sourceSize - 1) {
      // The last pixel alone: its left neighbour joins with nothing, so the
      // pair stays inside the row.
      first -= 1;
      weights[1] = weights[0];
      weights[0] = 0;
    }
    axis.pairFirst[static_cast<size_t>(t)] = first;
    uint16_t* lanes = axis.pairWeights.data() + 8 * static_cast<size_t>(t);
    std::fill(lanes, lanes + 4, weights[0]);
    std::fill(lanes + 4, lanes + 8, weights[1]);
    axis.pairSecond.push_back(weights[1]);
  }
  axis.pairsNear = true;
  for (int32_t t = 0; t + 8 <= axis.targetSize; ++t) {
    if (axis.pairFirst[t + 7] + 1 - axis.pairFirst[t] > 7) axis.pairsNear = false;
  }
}

#if VELMORA_HAVE_SIMD128
// Four pixels at a time in 16-bit lanes, a channel a lane. Weights sum to
// 256, so a sum of products stays below 2^16 however many taps there are,
// and each lane rounds as Blend does: (sum + 128) >> 8.
namespace vec = software::vec128;

inline vec::V Rounded(vec::V low, vec::V high) {
  const vec::V half = vec::Splat16(128);
  const vec::V packed = vec::NarrowSaturate16(vec::ShiftRight16<8>(vec::Add16(low, half)),
                                              vec::ShiftRight16<8>(vec::Add16(high, half)));
  return vec::And(packed, vec::Splat32(0x00FFFFFF));
}

// Two neighbouring targets across, from their pixel pairs: the sums of
// target t in the low half, of t + 1 in the high half.
inline vec::V PairSums(const uint32_t* in, const int32_t* first, const uint16_t* weights) {
  const vec::V a = vec::Mul16(vec::WidenLow8(vec::Load64(in + first[0])), vec::Load(weights));
  const vec::V b = vec::Mul16(vec::WidenLow8(vec::Load64(in + first[1])), vec::Load(weights + 8));
  return vec::Add16(vec::InterleaveLow64(a, b), vec::InterleaveHigh64(a, b));
}

// Targets [left, right) of one row across by their pairs; returns where it
// stopped (the last few, fewer than four, are left to the caller).
int32_t AcrossPairs(const ScaleAxis& axis, const uint32_t* in, uint32_t* out, int32_t left,
                    int32_t right) {
  const int32_t* first = axis.pairFirst.data();
  const uint16_t* weights = axis.pairWeights.data();
  int32_t x = left;
  for (; x + 4 <= right; x += 4) {
    const vec::V low = PairSums(in, first + x, weights + 8 * static_cast<ptrdiff_t>(x));
    const vec::V high = PairSums(in, first + x + 2, weights + 8 * static_cast<ptrdiff_t>(x + 2));
    vec::Store(out + (x - left), Rounded(low, high));
  }
  return x;
}

// Pixels [0, width) of one target row from `count` rows `stride` apart;
// returns where it stopped, as AcrossPairs.
int32_t DownRow(const uint32_t* in, ptrdiff_t stride, const uint16_t* weights, int32_t count,
                uint32_t* out, int32_t width) {
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    vec::V low = vec::Zero();
    vec::V high = vec::Zero();
    for (int32_t i = 0; i < count; ++i) {
      const vec::V pixels = vec::Load(in + i * stride + x);
      const vec::V weight = vec::Splat16(static_cast<int16_t>(weights[i]));
      low = vec::Add16(low, vec::Mul16(vec::WidenLow8(pixels), weight));
      high = vec::Add16(high, vec::Mul16(vec::WidenHigh8(pixels), weight));
    }
    vec::Store(out + x, Rounded(low, high));
  }
  return x;
}
#else
int32_t AcrossPairs(const ScaleAxis&, const uint32_t*, uint32_t*, int32_t left, int32_t) {
  return left;
}
int32_t DownRow(const uint32_t*, ptrdiff_t, const uint16_t*, int32_t, uint32_t*, int32_t) {
  return 0;
}
#endif

// The rows at the widest level, where the chosen span level is one of the
// AVX2 ones; they return where they stopped, as the rows above.
#if VELMORA_HAVE_AVX2
bool Wide() {
  const SoftwareSpans level = software::ChosenSpans().level;
  return level == SoftwareSpans::Wide || level == SoftwareSpans::Widest;
}
#endif

int32_t WideAcross(const ScaleAxis& axis, const uint32_t* in, uint32_t* out, int32_t left,
                   int32_t right) {
#if VELMORA_HAVE_AVX2
  if (Wide()) return software::Avx2AcrossPairs(axis, in, out, left, right);
#else
  (void)axis, (void)in, (void)out, (void)right;
#endif
  return left;
}

int32_t WideDown(const uint32_t* in, ptrdiff_t stride, const uint16_t* weights, int32_t count,
                 uint32_t* out, int32_t width) {
#if VELMORA_HAVE_AVX2
  if (Wide()) return software::Avx2DownRow(in, stride, weights, count, out, width);
#else
  (void)in, (void)stride, (void)weights, (void)count, (void)out, (void)width;
#endif
  return 0;
}

void PlanAxes(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
              int32_t targetHeight) {
  if (scaler.across.sourceSize != sourceWidth || scaler.across.targetSize != targetWidth) {
    PlanScaleAxis(scaler.across, sourceWidth, targetWidth);
    PlanPairs(scaler.across);
  }
  if (scaler.down.sourceSize != sourceHeight || scaler.down.targetSize != targetHeight) {
    PlanScaleAxis(scaler.down, sourceHeight, targetHeight);
  }
}

// The target indexes [low, high) whose taps read a source index in
// [from, to) (cut to the source); false when none does. Taps only move
// forward with the target, yet the span is taken over every source index,
// so it holds whatever order they come in.
bool TargetSpan(const ScaleAxis& axis, int32_t from, int32_t to, int32_t& low, int32_t& high) {
  from = std::max(from, 0);
  to = std::min(to, axis.sourceSize);
  low = axis.targetSize;
  high = -1;
  for (int32_t s = from; s < to; ++s) {
    if (axis.lowTarget[static_cast<size_t>(s)] < 0) continue;
    low = std::min(low, axis.lowTarget[static_cast<size_t>(s)]);
    high = std::max(high, axis.highTarget[static_cast<size_t>(s)]);
  }
  ++high;
  return low < high;
}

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
  axis.lowTarget.assign(static_cast<size_t>(sourceSize), -1);
  axis.highTarget.assign(static_cast<size_t>(sourceSize), -1);
  for (int32_t t = 0; t < targetSize; ++t) {
    for (int32_t s = axis.first[t]; s < axis.first[t] + axis.count[t]; ++s) {
      int32_t& low = axis.lowTarget[static_cast<size_t>(s)];
      if (low < 0) low = t;
      axis.highTarget[static_cast<size_t>(s)] = t;
    }
  }
}

void ScaleFrame(FrameScaler& scaler, const uint32_t* source, int32_t sourceWidth,
                int32_t sourceHeight, ptrdiff_t sourceStride, uint32_t* target, int32_t targetWidth,
                int32_t targetHeight, ptrdiff_t targetStride) {
  ScaleFrameRect(scaler, source, sourceWidth, sourceHeight, sourceStride, target, targetWidth,
                 targetHeight, targetStride, SoftwareRect{0, 0, targetWidth, targetHeight});
}

SoftwareRect ScaledRect(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight,
                        int32_t targetWidth, int32_t targetHeight, const SoftwareRect& changed) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) {
    return SoftwareRect{0, 0, 0, 0};
  }
  PlanAxes(scaler, sourceWidth, sourceHeight, targetWidth, targetHeight);
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  if (!TargetSpan(scaler.across, changed.x, changed.x + changed.width, left, right) ||
      !TargetSpan(scaler.down, changed.y, changed.y + changed.height, top, bottom)) {
    return SoftwareRect{0, 0, 0, 0};
  }
  return SoftwareRect{left, top, right - left, bottom - top};
}

void ScaleFrameRect(FrameScaler& scaler, const uint32_t* source, int32_t sourceWidth,
                    int32_t sourceHeight, ptrdiff_t sourceStride, uint32_t* target,
                    int32_t targetWidth, int32_t targetHeight, ptrdiff_t targetStride,
                    const SoftwareRect& part) {
  if (source == nullptr || target == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
      targetWidth <= 0 || targetHeight <= 0) {
    return;
  }
  const int32_t left = std::max(part.x, 0);
  const int32_t top = std::max(part.y, 0);
  const int32_t right = static_cast<int32_t>(
      std::min<int64_t>(int64_t{part.x} + std::max(part.width, 0), targetWidth));
  const int32_t bottom = static_cast<int32_t>(
      std::min<int64_t>(int64_t{part.y} + std::max(part.height, 0), targetHeight));
  if (left >= right || top >= bottom) return;
  PlanAxes(scaler, sourceWidth, sourceHeight, targetWidth, targetHeight);
  const ScaleAxis& across = scaler.across;
  const ScaleAxis& down = scaler.down;
  const int32_t width = right - left;

  // The source rows the part's rows read.
  int32_t rowFirst = top;
  int32_t rowEnd = bottom;
  if (!Identity(down)) {
    rowFirst = down.first[top];
    rowEnd = down.first[top] + down.count[top];
    for (int32_t t = top + 1; t < bottom; ++t) {
      rowFirst = std::min(rowFirst, down.first[t]);
      rowEnd = std::max(rowEnd, down.first[t] + down.count[t]);
    }
  }

  // First across, those rows' part into the scratch rows (or the source
  // itself when the width stays), then down into the target.
  const uint32_t* rows = source + left;
  ptrdiff_t rowStride = sourceStride;
  int32_t rowBase = 0;  // the source row of rows[0]
  if (!Identity(across)) {
    scaler.rows.resize(static_cast<size_t>(width) * static_cast<size_t>(rowEnd - rowFirst));
    for (int32_t y = rowFirst; y < rowEnd; ++y) {
      const uint32_t* in = source + y * sourceStride;
      uint32_t* out = scaler.rows.data() + static_cast<ptrdiff_t>(y - rowFirst) * width;
      int32_t done = left;
      if (!across.pairFirst.empty()) {
        done = WideAcross(across, in, out, left, right);
        done = AcrossPairs(across, in, out + (done - left), done, right);
      }
      for (int32_t x = done; x < right; ++x) {
        const uint32_t* taps = in + across.first[x];
        const uint16_t* weights = across.weights.data() + across.offset[x];
        // One tap weighs 256: the pixel itself.
        switch (across.count[x]) {
          case 1:
            out[x - left] = taps[0] & 0x00FFFFFFu;
            break;
          case 2:
            out[x - left] = Blend2(taps[0], taps[1], weights[0], weights[1]);
            break;
          default:
            out[x - left] = Blend(taps, 1, weights, across.count[x]);
            break;
        }
      }
    }
    rows = scaler.rows.data();
    rowStride = width;
    rowBase = rowFirst;
  }
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* out = target + y * targetStride + left;
    if (Identity(down)) {
      std::memcpy(out, rows + (y - rowBase) * rowStride,
                  static_cast<size_t>(width) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* in = rows + (down.first[y] - rowBase) * rowStride;
    const uint16_t* weights = down.weights.data() + down.offset[y];
    const int32_t count = down.count[y];
    const int32_t wide = WideDown(in, rowStride, weights, count, out, width);
    const int32_t done =
        wide + DownRow(in + wide, rowStride, weights, count, out + wide, width - wide);
    if (count == 1) {
      for (int32_t x = done; x < width; ++x) out[x] = in[x] & 0x00FFFFFFu;
    } else if (count == 2) {
      const uint32_t* next = in + rowStride;
      const uint32_t w0 = weights[0];
      const uint32_t w1 = weights[1];
      for (int32_t x = done; x < width; ++x) out[x] = Blend2(in[x], next[x], w0, w1);
    } else {
      for (int32_t x = done; x < width; ++x) out[x] = Blend(in + x, rowStride, weights, count);
    }
  }
}

SoftwareDamage ScaledDamage(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight,
                            int32_t targetWidth, int32_t targetHeight, SoftwareDamage damage) {
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) return damage;
  scaler.parts.clear();
  for (int32_t k = 0; k < damage.count; ++k) {
    const SoftwareRect part =
        ScaledRect(scaler, sourceWidth, sourceHeight, targetWidth, targetHeight, damage.rects[k]);
    if (part.width > 0 && part.height > 0) scaler.parts.push_back(part);
  }
  return SoftwareDamage{scaler.parts.data(), static_cast<int32_t>(scaler.parts.size())};
}

bool PresentChanges(FrameScaler& scaler, int32_t sourceWidth, int32_t sourceHeight,
                    int32_t targetWidth, int32_t targetHeight, SoftwareDamage damage,
                    const ChangePresenter& presenter) {
  const SoftwareDamage parts =
      ScaledDamage(scaler, sourceWidth, sourceHeight, targetWidth, targetHeight, damage);
  if (presenter.write != nullptr) {
    for (int32_t k = 0; k < parts.count; ++k) presenter.write(presenter.context, parts.rects[k]);
  }
  // The picture then holds the whole present, so the puts may be the parts
  // themselves or, where that is cheaper, the one rectangle around them.
  SoftwareRect around{};
  const SoftwareDamage puts = SoftwareDamagePuts(parts, presenter.putPixels, around);
  bool taken = true;
  for (int32_t k = 0; k < puts.count; ++k) {
    taken = presenter.put(presenter.context, puts.rects[k]) && taken;
  }
  return taken;
}

}  // namespace velmora
