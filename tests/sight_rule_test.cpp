/*
 * Checks two rules from the sight header: how a reported display state reads as DisplayPower, and
 * whether the battle counts as seen, given that power and a list of window views. Each test walks
 * a table and tags a failure with its input or case name.
 */
#include "platform/win32/sight_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

// Reported 0, 1 and 2 read as Off, On and Dimmed; any other value, up to the largest 32-bit one,
// reads as On.
TEST(SightRule, ReportedDisplayStatesReadAsPower) {
  const struct {
    uint32_t reported;
    DisplayPower power;
  } cases[] = {
      {0, DisplayPower::Off},
      {1, DisplayPower::On},
      {2, DisplayPower::Dimmed},
      // Values the system may add later never stop the battle.
      {3, DisplayPower::On},
      {0xFFFFFFFFu, DisplayPower::On},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayPowerOf(c.reported), c.power) << c.reported;
}

// Per the cases below, seen needs a display that is not Off and at least one window flagged as
// shown, not minimised, with nonzero width and height; an empty list is never seen.
TEST(SightRule, SeenWhenAnyWindowShowsAnAreaOnADisplayThatIsOn) {
  const WindowView shown{true, false, 1920, 1080};
  const WindowView hidden{false, false, 1920, 1080};
  const WindowView minimised{true, true, 1920, 1080};
  const WindowView noWidth{true, false, 0, 1080};
  const WindowView noHeight{true, false, 152, 0};
  const struct {
    const char* name;
    DisplayPower power;
    std::vector<WindowView> windows;
    bool seen;
  } cases[] = {
      {"one shown window", DisplayPower::On, {shown}, true},
      {"a dimmed display still shows it", DisplayPower::Dimmed, {shown}, true},
      {"display off", DisplayPower::Off, {shown, shown}, false},
      {"no windows", DisplayPower::On, {}, false},
      {"hidden", DisplayPower::On, {hidden}, false},
      {"minimised (or its host is)", DisplayPower::On, {minimised}, false},
      {"no area", DisplayPower::On, {noWidth, noHeight}, false},
      {"every window out of sight", DisplayPower::On, {hidden, minimised, noWidth}, false},
      {"one of several still shown", DisplayPower::On, {hidden, minimised, shown}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(BattleSeen(c.power, c.windows), c.seen) << c.name;
}

}  // namespace
}  // namespace velmora
