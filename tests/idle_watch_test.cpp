#include "shell/idle_watch.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(IdleWatch, AnyChangeOfTheLastInputTimeEndsTheRun) {
  IdleWatch watch = StartIdleWatch({true, 5000, 7});
  EXPECT_FALSE(InputSinceBaseline(watch, {true, 5000, 7}));
  // The input counter does not matter while the system reports its time.
  EXPECT_FALSE(InputSinceBaseline(watch, {true, 5000, 9}));
  EXPECT_TRUE(InputSinceBaseline(watch, {true, 5001, 7}));
  EXPECT_TRUE(InputSinceBaseline(watch, {true, 4999, 7}));  // either direction
}

TEST(IdleWatch, WithoutTheSystemTimeTheInputCounterDecides) {
  IdleWatch blind = StartIdleWatch({false, 0, 3});
  EXPECT_FALSE(InputSinceBaseline(blind, {false, 0, 3}));
  EXPECT_FALSE(InputSinceBaseline(blind, {true, 1234, 3}));
  EXPECT_TRUE(InputSinceBaseline(blind, {true, 0, 4}));

  // The system stops reporting after the baseline: the counter takes over.
  IdleWatch watch = StartIdleWatch({true, 5000, 3});
  EXPECT_FALSE(InputSinceBaseline(watch, {false, 0, 3}));
  EXPECT_TRUE(InputSinceBaseline(watch, {false, 0, 4}));
}

}  // namespace
}  // namespace velmora
