#include "platform/posix/tick_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

constexpr int64_t Period = 25;

TEST(TickSchedule, TicksFallOnAGridFromTheStart) {
  TickSchedule schedule = StartTicks(1000, Period);
  EXPECT_FALSE(TakeTick(schedule, 1024));
  EXPECT_EQ(TimeToTick(schedule, 1010), 15);
  // Taken a little late each time, the ticks stay on 1025, 1050, 1075, ...
  std::vector<int64_t> next;
  for (int64_t now : {1025, 1053, 1079, 1100, 1149}) {
    EXPECT_TRUE(TakeTick(schedule, now)) << now;
    EXPECT_FALSE(TakeTick(schedule, now)) << now;  // one tick at a time
    next.push_back(schedule.next);
  }
  EXPECT_EQ(next, (std::vector<int64_t>{1050, 1075, 1100, 1125, 1150}));
}

TEST(TickSchedule, NoDriftOverManyLateTicks) {
  TickSchedule schedule = StartTicks(0, Period);
  int64_t ticks = 0;
  // Every tick is taken 7 units late; after 40,000 ticks the schedule is
  // still on the grid.
  for (int64_t now = 0; now <= 1000000; ++now) {
    if (now == schedule.next + 7 && TakeTick(schedule, now)) ++ticks;
  }
  EXPECT_EQ(ticks, 1000000 / Period - 1);
  EXPECT_EQ(schedule.next % Period, 0);
}

TEST(TickSchedule, AStallGivesOneTickNotABurst) {
  TickSchedule schedule = StartTicks(0, Period);
  ASSERT_TRUE(TakeTick(schedule, 25));
  // Nothing is taken for a second: one tick, then the next grid point.
  EXPECT_TRUE(TakeTick(schedule, 1012));
  EXPECT_FALSE(TakeTick(schedule, 1012));
  EXPECT_FALSE(TakeTick(schedule, 1024));
  EXPECT_EQ(schedule.next, 1025);
  EXPECT_EQ(TimeToTick(schedule, 1012), 13);
  // A stall that ends exactly on a grid point.
  EXPECT_TRUE(TakeTick(schedule, 1100));
  EXPECT_EQ(schedule.next, 1125);
  EXPECT_EQ(TimeToTick(schedule, 2000), 0);
}

TEST(TickSchedule, APeriodOfZeroNeverTicks) {
  for (int64_t period : {0, -5}) {
    TickSchedule schedule = StartTicks(100, period);
    EXPECT_FALSE(TakeTick(schedule, 100));
    EXPECT_FALSE(TakeTick(schedule, 1000000));
    EXPECT_EQ(TimeToTick(schedule, 100), -1);
  }
}

}  // namespace
}  // namespace velmora
