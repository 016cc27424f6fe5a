// The content bounds of a texture (see ContentBounds): where in it anything
// can show under a blend, so that quads can leave out the pixels whose
// lookups never reach it.
#include "raster/spans.h"

namespace velmora::software {

namespace {

// Texel extremes of a * i + b * j in each direction over the texels that
// count.
struct Extremes {
  int64_t low[ContentDirectionCount];
  int64_t high[ContentDirectionCount];

  Extremes() {
    for (int f = 0; f < ContentDirectionCount; ++f) {
      low[f] = INT64_MAX;
      high[f] = INT64_MIN;
    }
  }
  void Add(int32_t i, int32_t j) {
    for (int f = 0; f < ContentDirectionCount; ++f) {
      const int64_t form =
          int64_t{ContentDirections[f][0]} * i + int64_t{ContentDirections[f][1]} * j;
      low[f] = form < low[f] ? form : low[f];
      high[f] = form > high[f] ? form : high[f];
    }
  }
  void Add(const Extremes& other) {
    for (int f = 0; f < ContentDirectionCount; ++f) {
      low[f] = other.low[f] < low[f] ? other.low[f] : low[f];
      high[f] = other.high[f] > high[f] ? other.high[f] : high[f];
    }
  }
};

ContentBounds Bounds(const Extremes& extremes, int32_t width, int32_t height) {
  const int64_t* const low = extremes.low;
  const int64_t* const high = extremes.high;
  ContentBounds bounds;
  if (low[0] == INT64_MAX) return bounds;
  bounds.empty = false;
  // Directions 0 and 1 are i and j: the box of the counting texels.
  bounds.interior = low[0] >= 1 && high[0] <= width - 2 && low[1] >= 1 && high[1] <= height - 2;
  bounds.whole = true;
  for (int f = 0; f < ContentDirectionCount; ++f) {
    const int64_t a = ContentDirections[f][0];
    const int64_t b = ContentDirections[f][1];
    // The image's own extremes lie on its corner texels.
    const int64_t cornerI = a > 0 ? width - 1 : 0;
    const int64_t cornerJ = b > 0 ? height - 1 : 0;
    const int64_t imageHigh = a * cornerI + b * cornerJ;
    const int64_t imageLow = a * (width - 1 - cornerI) + b * (height - 1 - cornerJ);
    bounds.whole = bounds.whole && low[f] == imageLow && high[f] == imageHigh;
    // Over the square of texel (i, j), a * u runs from a * (i - 1/2) to
    // a * (i + 3/2) when a >= 0 and the other way round when a < 0; b * v
    // likewise.
    const int64_t reachLow = HalfTexel * ((a >= 0 ? -a : 3 * a) + (b >= 0 ? -b : 3 * b));
    const int64_t reachHigh = HalfTexel * ((a >= 0 ? 3 * a : -a) + (b >= 0 ? 3 * b : -b));
    bounds.low[f] = low[f] * TexelOne + reachLow;
    bounds.high[f] = high[f] * TexelOne + reachHigh;
  }
  return bounds;
}

}  // namespace

ContentBounds MeasureContent(const uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                             uint32_t mask) {
  Extremes extremes;
  for (int32_t j = 0; j < height; ++j) {
    const uint32_t* row = origin + static_cast<int64_t>(j) * stride;
    for (int32_t i = 0; i < width; ++i) {
      if ((row[i] & mask) != 0) extremes.Add(i, j);
    }
  }
  return Bounds(extremes, width, height);
}

void MeasureAddingContent(const uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                          ContentBounds adding[AddingLevels]) {
  // Each texel counts up to the highest level whose threshold its
  // brightest channel passes: gathered there, then into every lower level.
  uint8_t levelOf[256];
  for (uint32_t c = 0; c < 256; ++c) {
    int level = -1;
    while (level + 1 < AddingLevels && c > AddingThresholds[level + 1]) ++level;
    levelOf[c] = static_cast<uint8_t>(level + 1);  // 0: counts at no level
  }
  Extremes extremes[AddingLevels];
  for (int32_t j = 0; j < height; ++j) {
    const uint32_t* row = origin + static_cast<int64_t>(j) * stride;
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t t = row[i];
      uint32_t brightest = t & 0xFFu;
      brightest = ((t >> 8) & 0xFFu) > brightest ? (t >> 8) & 0xFFu : brightest;
      brightest = ((t >> 16) & 0xFFu) > brightest ? (t >> 16) & 0xFFu : brightest;
      const int level = levelOf[brightest];
      if (level > 0) extremes[level - 1].Add(i, j);
    }
  }
  for (int level = AddingLevels - 1; level >= 0; --level) {
    if (level + 1 < AddingLevels) extremes[level].Add(extremes[level + 1]);
    adding[level] = Bounds(extremes[level], width, height);
  }
}

}  // namespace velmora::software
