// The battle's tick on animation frames: 40 ticks a second at every usual
// display rate, never more than two ticks in one frame, and no catching up
// after the page was hidden.
#include "platform/web/frame_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

struct Played {
  int32_t ticks = 0;
  int32_t most = 0;  // in one frame
};

// Frames at `hertz` from `start` for `seconds`, with a little jitter of
// their stamps as browsers give.
Played Play(FramePacer& pacer, double hertz, double start, double seconds, bool jitter = true) {
  Played run;
  const int frames = static_cast<int>(std::lround(hertz * seconds));
  for (int i = 0; i < frames; ++i) {
    const double wobble = jitter ? 0.3 * ((i * 7) % 5 - 2) : 0.0;
    const int32_t ticks = TicksDue(pacer, start + i * 1000.0 / hertz + wobble);
    run.ticks += ticks;
    if (ticks > run.most) run.most = ticks;
  }
  return run;
}

TEST(FramePacing, FortyTicksASecondAtEveryUsualDisplayRate) {
  for (const double hertz : {240.0, 144.0, 120.0, 75.0, 60.0, 50.0, 30.0, 24.0, 20.0}) {
    SCOPED_TRACE(hertz);
    FramePacer pacer;
    const Played run = Play(pacer, hertz, 1000.0, 10.0);
    EXPECT_NEAR(run.ticks, 400, 2);
    EXPECT_LE(run.most, MaxTicksPerFrame);
  }
}

TEST(FramePacing, ASlowMachinePlaysSlowerWithoutBursts) {
  FramePacer pacer;
  const Played run = Play(pacer, 12.0, 0.0, 10.0, false);
  EXPECT_EQ(run.most, MaxTicksPerFrame);
  EXPECT_NEAR(run.ticks, 240, 2) << "two ticks a frame, the rest dropped";
}

TEST(FramePacing, TheFirstFrameRunsOneTick) {
  for (const double start : {0.0, 16.6, 123456789.0, -50.0}) {
    FramePacer pacer;
    EXPECT_EQ(TicksDue(pacer, start), 1) << start;
    EXPECT_EQ(TicksDue(pacer, start + 24.0), 0) << start;
    EXPECT_EQ(TicksDue(pacer, start + 25.0), 1) << start;
  }
}

TEST(FramePacing, NothingIsCaughtUpAfterAGap) {
  for (const double gap : {75.0, 1000.0, 600000.0}) {
    SCOPED_TRACE(gap);
    FramePacer pacer;
    Play(pacer, 60.0, 0.0, 1.0, false);
    const double back = 1000.0 + gap;  // the page shows again
    EXPECT_EQ(TicksDue(pacer, back), MaxTicksPerFrame);
    // ... and plays on at the usual rate from there.
    const Played after = Play(pacer, 60.0, back + 1000.0 / 60.0, 2.0);
    EXPECT_NEAR(after.ticks, 80, 2);
    EXPECT_LE(after.most, MaxTicksPerFrame);
  }
}

TEST(FramePacing, AShortHitchIsMadeUpWithinTheBound) {
  FramePacer pacer;
  EXPECT_EQ(TicksDue(pacer, 0.0), 1);
  EXPECT_EQ(TicksDue(pacer, 45.0), 1);  // the tick due at 25
  EXPECT_EQ(TicksDue(pacer, 95.0), 2);  // those due at 50 and 75
  EXPECT_EQ(TicksDue(pacer, 100.0), 1);
}

TEST(FramePacing, ATimeThatIsNoTimeChangesNothing) {
  FramePacer pacer;
  EXPECT_EQ(TicksDue(pacer, 0.0), 1);
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(TicksDue(pacer, bad), 0);
  }
  EXPECT_EQ(TicksDue(pacer, 20.0), 0);
  EXPECT_EQ(TicksDue(pacer, 25.0), 1);
}

TEST(FramePacing, AClockThatWentBackRestarts) {
  FramePacer pacer;
  Play(pacer, 60.0, 5000.0, 1.0, false);
  EXPECT_EQ(TicksDue(pacer, 100.0), 1);
  EXPECT_EQ(TicksDue(pacer, 110.0), 0);
  EXPECT_EQ(TicksDue(pacer, 125.0), 1);
}

}  // namespace
}  // namespace velmora
