// RandomInt's mapping and the float helpers every build must agree on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/float_math.h"
#include "tests/scripted_random.h"

namespace velmora {
namespace {

TEST(RandomInt, MapsOutputsOntoTheInclusiveRange) {
  struct Case {
    uint32_t output;
    int32_t n;
    int32_t expected;
  };
  const Case cases[] = {
      {0u, 360, 0},
      {0xFFFFFFFFu, 360, 360},  // the top output reaches n itself
      {0x80000000u, 2, 1},
      {0xFFFFFFFFu, 0, 0},
      {OutputFor(17, 32), 32, 17},
      {OutputFor(17, 32) - 1u, 32, 16},
      {0xFFFFFFFFu, 2147483647, 2147483647},
      {0xFFFFFFFFu, -5, 0},  // a negative bound never yields a negative value
  };
  for (const Case& c : cases) {
    ScriptedRandom scripted{{c.output}};
    RandomSource source = Source(scripted);
    EXPECT_EQ(RandomInt(source, c.n), c.expected) << c.output << " over " << c.n;
    EXPECT_EQ(scripted.draws, 1u);
  }
}

TEST(RandomInt, DefaultGeneratorRepeatsForASeed) {
  std::mt19937 a(99), b(99);
  RandomSource sa = MersenneSource(a), sb = MersenneSource(b);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(RandomInt(sa, 1000), RandomInt(sb, 1000));
}

TEST(FloatMath, RoundsHalfToEvenAndNeverOverflows) {
  struct Case {
    float value;
    int32_t expected;
  };
  const Case cases[] = {
      {0.5f, 0},
      {1.5f, 2},
      {2.5f, 2},
      {-0.5f, 0},
      {-1.5f, -2},
      {76.5f, 76},
      {77.5f, 78},
      {0.49999997f, 0},
      {-2.6f, -3},
      {1e10f, 2147483647},
      {-1e10f, -2147483647 - 1},
      {-0.0f, 0},
      {4194304.5f, 4194304},
      {-4194303.5f, -4194304},
      {8388609.0f, 8388609},
      {2147483520.0f, 2147483520},
      {-2147483648.0f, -2147483647 - 1},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
}

// Our trigonometry is evaluated in double and rounded once; it must agree
// with a correctly rounded reference over the angles the battle uses.
TEST(FloatMath, TrigonometryMatchesTheRoundedDoubleResult) {
  int mismatches = 0;
  for (int i = -7200; i <= 7200; ++i) {
    const float degrees = static_cast<float>(i) * 0.125f;
    const float r = Radians(degrees);
    mismatches += SinF(r) != static_cast<float>(std::sin(static_cast<double>(r)));
    mismatches += CosF(r) != static_cast<float>(std::cos(static_cast<double>(r)));
    const float q = static_cast<float>(i) * 0.01f;
    mismatches += AtanF(q) != static_cast<float>(std::atan(static_cast<double>(q)));
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(AtanF(std::numeric_limits<float>::infinity()), static_cast<float>(M_PI / 2));
  EXPECT_EQ(AtanF(-std::numeric_limits<float>::infinity()), -static_cast<float>(M_PI / 2));
  EXPECT_TRUE(std::isnan(AtanF(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(CosF(0.0f), 1.0f);
  EXPECT_EQ(SinF(0.0f), 0.0f);
}

TEST(FloatMath, RadiansRoundsTheDoubleProduct) {
  EXPECT_EQ(Radians(180.0f), static_cast<float>(180.0 * 0.017453292519943295));
  EXPECT_EQ(Radians(90.0f), 1.57079637f);
}

// Quad angles are pi * degrees * 2 / 360 radians; the one conversion must
// give exactly that too, on whole, fractional, huge and tiny angles.
TEST(FloatMath, RadiansIsAlsoTheQuadAngleFormula) {
  constexpr double Pi = 3.141592653589793238462643383279502884;
  int mismatches = 0;
  const auto check = [&](float degrees) {
    mismatches +=
        Radians(degrees) != static_cast<float>(Pi * static_cast<double>(degrees) * 2.0 / 360.0);
  };
  for (int i = -1440 * 64; i <= 1440 * 64; ++i) check(static_cast<float>(i) / 64.0f);
  for (float f = 1e-30f; f < 1e30f; f *= 1.0007f) {
    check(f);
    check(-f);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace velmora
