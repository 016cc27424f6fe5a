// Which pixels a quad covers, straight from the raster: every pixel of a
// small target against the coverage rule restated on its own (a centre is
// in when it lies inside every edge, or on a left edge or a level top
// edge), for turned rectangles at many angles and for quads with three
// edges on one side, as corners snapped to 1/256 pixel can make of a
// nearly level rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/quad_draw.h"
#include "raster/raster.h"
#include "raster/spans.h"

namespace velmora::software {
namespace {

constexpr int32_t Size = 48;

// Corners top-left, top-right, bottom-left, bottom-right, in 1/256 pixel.
struct Corners {
  int64_t x[4];
  int64_t y[4];
};

// The rule on its own terms: the quad's ring clockwise on screen, each
// edge's side by the sign of a cross product.
bool CentreInside(const Corners& c, int32_t column, int32_t row) {
  static constexpr int Ring[4] = {0, 1, 3, 2};
  const int64_t cx = column * 256 + 128;
  const int64_t cy = row * 256 + 128;
  for (int k = 0; k < 4; ++k) {
    const int64_t x0 = c.x[Ring[k]];
    const int64_t y0 = c.y[Ring[k]];
    const int64_t dx = c.x[Ring[(k + 1) % 4]] - x0;
    const int64_t dy = c.y[Ring[(k + 1) % 4]] - y0;
    const int64_t side = dx * (cy - y0) - dy * (cx - x0);
    if (side > 0) continue;
    const bool leftOrTop = dy < 0 || (dy == 0 && dx > 0);
    if (side < 0 || !leftOrTop) return false;
  }
  return true;
}

// Draws the quad additively in white on black; true where it drew.
std::vector<bool> Drawn(const Corners& c) {
  // A 1x1 white texel with its border.
  std::vector<uint32_t> texels(9, 0xFFFFFFFFu);
  const Texture texture{1, 1, 3, texels.data() + 4, nullptr, true, false, nullptr, nullptr};
  std::vector<uint32_t> pixels(Size * Size, 0u);
  const Target target{pixels.data(), Size, Size};
  float fx[4];
  float fy[4];
  for (int k = 0; k < 4; ++k) {
    fx[k] = static_cast<float>(c.x[k]) / 256.0f;
    fy[k] = static_cast<float>(c.y[k]) / 256.0f;
  }
  const Shading shading{false, 255, BlendSrcAlpha, BlendDestAlpha};
  DrawTexturedQuad(target, texture, fx, fy, shading, SpansFor(SoftwareSpans::Widest));
  std::vector<bool> drawn(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) drawn[i] = pixels[i] != 0u;
  return drawn;
}

void ExpectRule(const Corners& c, const std::string& name) {
  const std::vector<bool> drawn = Drawn(c);
  int covered = 0;
  for (int32_t row = 0; row < Size; ++row) {
    for (int32_t column = 0; column < Size; ++column) {
      const bool inside = CentreInside(c, column, row);
      covered += inside ? 1 : 0;
      ASSERT_EQ(drawn[row * Size + column], inside) << name << " at " << column << "," << row;
    }
  }
  EXPECT_GT(covered, 0) << name;
}

// A w x h rectangle about (cx, cy) turned by `degrees`, corners snapped.
Corners Turned(double cx, double cy, double w, double h, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const double ux = std::cos(a);
  const double uy = std::sin(a);
  const double px[4] = {-w / 2, w / 2, -w / 2, w / 2};
  const double py[4] = {-h / 2, -h / 2, h / 2, h / 2};
  Corners c{};
  for (int k = 0; k < 4; ++k) {
    c.x[k] = std::llround((cx + px[k] * ux - py[k] * uy) * 256.0);
    c.y[k] = std::llround((cy + px[k] * uy + py[k] * ux) * 256.0);
  }
  return c;
}

int EdgesGoingDown(const Corners& c) {
  static constexpr int Ring[4] = {0, 1, 3, 2};
  int down = 0;
  for (int k = 0; k < 4; ++k) down += c.y[Ring[(k + 1) % 4]] > c.y[Ring[k]] ? 1 : 0;
  return down;
}

TEST(QuadCoverage, TurnedRectanglesCoverExactlyTheCentresInside) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> place(12.0, 36.0);
  std::uniform_real_distribution<double> size(0.5, 20.0);
  std::uniform_real_distribution<double> turn(0.0, 360.0);
  for (int k = 0; k < 300; ++k) {
    const Corners c =
        Turned(place(random), place(random), size(random), size(random), turn(random));
    const std::string name = "quad " + std::to_string(k);
    ExpectRule(c, name);
    if (HasFatalFailure()) return;
  }
}

// Three edges on one side: the top and bottom of a nearly level rectangle
// whose snapped corners step the same way, and a kite.
TEST(QuadCoverage, ThreeEdgesOnASideCoverExactlyTheCentresInside) {
  // Corners in the order top-left, top-right, bottom-left, bottom-right.
  const Corners stepDown{{10 * 256, 30 * 256, 10 * 256, 30 * 256},
                         {10 * 256, 10 * 256 + 1, 20 * 256 + 2, 20 * 256 + 1}};
  const Corners stepUp{{10 * 256, 30 * 256, 10 * 256, 30 * 256},
                       {10 * 256 + 2, 10 * 256 + 1, 20 * 256, 20 * 256 + 1}};
  const Corners kite{{10 * 256, 30 * 256 + 77, 8 * 256, 35 * 256},
                     {5 * 256, 15 * 256 + 31, 44 * 256, 38 * 256 + 5}};
  struct Case {
    const char* name;
    Corners corners;
  };
  for (const Case& c : {Case{"step_down", stepDown}, Case{"step_up", stepUp}, Case{"kite", kite}}) {
    const int down = EdgesGoingDown(c.corners);
    ASSERT_TRUE(down == 3 || down == 1) << c.name << ": not a three-edge side";
    ExpectRule(c.corners, c.name);
  }
}

// Quads bent inward at a corner: their rows are bounded by every edge of a
// side at once, not one at a time as a convex quad's.
TEST(QuadCoverage, DartsCoverExactlyTheCentresInside) {
  // Corners in the order top-left, top-right, bottom-left, bottom-right;
  // the bottom-right one pulled in past the diagonal, then the top-right.
  const Corners bentAtBottom{{5 * 256, 40 * 256 + 100, 8 * 256 + 3, 15 * 256 + 77},
                             {5 * 256 + 9, 8 * 256, 42 * 256, 15 * 256 + 200}};
  const Corners bentAtRight{{4 * 256, 24 * 256 + 40, 6 * 256, 44 * 256},
                            {3 * 256, 27 * 256 + 5, 41 * 256 + 128, 43 * 256}};
  ExpectRule(bentAtBottom, "bent_at_bottom");
  ExpectRule(bentAtRight, "bent_at_right");
}

// A texture with its stored border (the edge texels repeated), from noise.
struct BorderedTexture {
  std::vector<uint32_t> texels;
  Texture texture;

  BorderedTexture(int32_t width, int32_t height, std::mt19937& random)
      : texels(static_cast<size_t>((width + 2) * (height + 2))), texture{width,     height,
                                                                         width + 2, nullptr,
                                                                         nullptr,   false,
                                                                         false,     nullptr,
                                                                         nullptr} {
    std::vector<uint32_t> image(static_cast<size_t>(width * height));
    for (uint32_t& t : image) t = static_cast<uint32_t>(random());
    for (int32_t y = -1; y <= height; ++y) {
      for (int32_t x = -1; x <= width; ++x) {
        const int32_t ix = x < 0 ? 0 : (x >= width ? width - 1 : x);
        const int32_t iy = y < 0 ? 0 : (y >= height ? height - 1 : y);
        texels[static_cast<size_t>((y + 1) * (width + 2) + x + 1)] = image[iy * width + ix];
      }
    }
    texture.origin = texels.data() + width + 3;
  }
};

// Quads that are no parallelogram map their fourth corner off the image's
// corner: pulled out, the lookups near it leave the image and must clamp to
// its edge; pulled in, or nearly so, they stay inside. Either way every
// span level draws the scalar reference's bits.
TEST(QuadLookups, CornersPulledOffTheImageDrawTheSameBitsAtEveryLevel) {
  std::mt19937 random(11);
  BorderedTexture texture(5, 4, random);
  std::uniform_real_distribution<double> place(6.0, 42.0);
  std::uniform_real_distribution<double> pull(-9.0, 9.0);
  std::uniform_real_distribution<double> turn(0.0, 360.0);
  std::uniform_int_distribution<int32_t> opacity(1, 255);
  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2, SoftwareSpans::Widest,
                                  SoftwareSpans::Simd128};
  int drew = 0;
  for (int k = 0; k < 400; ++k) {
    Corners c = Turned(24.0, 24.0, place(random), place(random), turn(random));
    // The bottom-right corner pulled by up to nine pixels each way; a few
    // quads keep it within a unit of the parallelogram's.
    const double reach = k % 8 == 0 ? 1.0 / 256.0 : 1.0;
    c.x[3] += std::llround(pull(random) * reach * 256.0);
    c.y[3] += std::llround(pull(random) * reach * 256.0);
    float fx[4];
    float fy[4];
    for (int i = 0; i < 4; ++i) {
      fx[i] = static_cast<float>(c.x[i]) / 256.0f;
      fy[i] = static_cast<float>(c.y[i]) / 256.0f;
    }
    const Shading shading{k % 2 == 0, opacity(random), BlendSrcAlpha,
                          k % 3 == 0 ? BlendDestAlpha : BlendInvSrcAlpha};
    std::vector<uint32_t> ground(Size * Size);
    for (uint32_t& p : ground) p = static_cast<uint32_t>(random()) & 0xFFFFFFu;
    std::vector<uint32_t> frames[4];
    for (int level = 0; level < 4; ++level) {
      frames[level] = ground;
      DrawTexturedQuad(Target{frames[level].data(), Size, Size}, texture.texture, fx, fy, shading,
                       SpansFor(levels[level]));
    }
    drew += frames[0] != ground ? 1 : 0;
    ASSERT_EQ(frames[1], frames[0]) << "quad " << k << ", SSE2";
    ASSERT_EQ(frames[2], frames[0]) << "quad " << k << ", widest";
    ASSERT_EQ(frames[3], frames[0]) << "quad " << k << ", portable 128-bit";
  }
  EXPECT_GT(drew, 360);  // a pulled corner seldom turns a quad inside out
}

// Huge turned quads whose corners lie far off the target, so that the
// mapping's numerators outgrow what doubles hold exactly: every span level
// still draws the scalar reference's bits.
TEST(QuadLookups, FarCornersDrawTheSameBitsAtEveryLevel) {
  std::mt19937 random(5);
  BorderedTexture texture(7, 5, random);
  std::uniform_real_distribution<double> turn(0.0, 360.0);
  std::uniform_real_distribution<double> size(2.0e5, 1.5e6);
  const SoftwareSpans levels[] = {SoftwareSpans::Scalar, SoftwareSpans::Sse2, SoftwareSpans::Widest,
                                  SoftwareSpans::Simd128};
  for (int k = 0; k < 40; ++k) {
    const Corners c = Turned(24.0, 24.0, size(random), size(random), turn(random));
    float fx[4];
    float fy[4];
    for (int i = 0; i < 4; ++i) {
      fx[i] = static_cast<float>(c.x[i]) / 256.0f;
      fy[i] = static_cast<float>(c.y[i]) / 256.0f;
    }
    const Shading shading{true, 255, BlendSrcAlpha, k % 2 == 0 ? BlendDestAlpha : BlendInvSrcAlpha};
    std::vector<uint32_t> frames[4];
    for (int level = 0; level < 4; ++level) {
      frames[level].assign(Size * Size, 0x00203040u);
      DrawTexturedQuad(Target{frames[level].data(), Size, Size}, texture.texture, fx, fy, shading,
                       SpansFor(levels[level]));
    }
    ASSERT_EQ(frames[1], frames[0]) << "quad " << k << ", SSE2";
    ASSERT_EQ(frames[2], frames[0]) << "quad " << k << ", widest";
    ASSERT_EQ(frames[3], frames[0]) << "quad " << k << ", portable 128-bit";
  }
}

}  // namespace
}  // namespace velmora::software
