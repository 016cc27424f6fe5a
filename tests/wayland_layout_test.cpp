// The Wayland platform's pure rules: outputs as desktops, the buffers'
// size and scale on plain and HiDPI outputs, and which buffer a picture
// goes into while the compositor holds others.
#include "platform/wayland/wayland_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::wayland {
namespace {

// Defaults to an announced, untransformed output at scale 1; OutputFacts takes transform before
// scale, so the helper reorders them.
OutputFacts Output(int32_t x, int32_t y, int32_t width, int32_t height, int32_t scale = 1,
                   int32_t transform = 0, bool done = true) {
  return OutputFacts{x, y, width, height, transform, scale, done};
}

struct LayoutCase {
  const char* what;
  std::vector<OutputFacts> outputs;
  int32_t capacity;
  std::vector<DesktopRect> desktops;
  std::vector<int32_t> indexes;
};

// Skips outputs not yet done or with a zero side, shifts all so the first usable output sits at
// the origin, keeps mode sizes in device pixels, swaps the sides for transforms 1, 3 and 5 only,
// and stops at the capacity.
TEST(LayoutOutputs, UsableOutputsInOrderAroundThePrimary) {
  // E.g. the second case: the first output is at (-100, 50), so the second at (540, 50) becomes
  // (640, 0).
  const LayoutCase cases[] = {
      {"two outputs, the second HiDPI: device pixels",
       {Output(0, 0, 1280, 720), Output(1280, 0, 800, 600, 2)},
       8,
       {{0, 0, 1280, 720}, {1280, 0, 800, 600}},
       {0, 1}},
      {"the primary off the origin: every desktop moves with it",
       {Output(-100, 50, 640, 480), Output(540, 50, 320, 200)},
       8,
       {{0, 0, 640, 480}, {640, 0, 320, 200}},
       {0, 1}},
      {"an output still being announced, and one with no mode, are skipped",
       {Output(0, 0, 1920, 1080, 1, 0, false), Output(0, 0, 0, 0), Output(10, 0, 800, 600)},
       8,
       {{0, 0, 800, 600}},
       {2}},
      {"turned a quarter (90, 270, flipped 90) swaps the sides; flipped alone does not",
       {Output(0, 0, 1920, 1080, 1, 1), Output(0, 0, 1920, 1080, 1, 3),
        Output(0, 0, 1920, 1080, 1, 4), Output(0, 0, 1920, 1080, 1, 5)},
       8,
       {{0, 0, 1080, 1920}, {0, 0, 1080, 1920}, {0, 0, 1920, 1080}, {0, 0, 1080, 1920}},
       {0, 1, 2, 3}},
      {"no more than the capacity",
       {Output(0, 0, 100, 100), Output(100, 0, 100, 100), Output(200, 0, 100, 100)},
       2,
       {{0, 0, 100, 100}, {100, 0, 100, 100}},
       {0, 1}},
      {"nothing usable", {Output(0, 0, 0, 720), Output(0, 0, 1280, 720, 1, 0, false)}, 8, {}, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    DesktopRect desktops[8];
    int32_t indexes[8];
    // The returned count is how many desktops and indexes were written; each index is the output's
    // position in the input.
    const int32_t count = LayoutOutputs(c.outputs, desktops, indexes, c.capacity);
    ASSERT_EQ(count, static_cast<int32_t>(c.desktops.size()));
    for (int32_t i = 0; i < count; ++i) {
      const DesktopRect& want = c.desktops[static_cast<size_t>(i)];
      EXPECT_EQ(desktops[i].x, want.x) << i;
      EXPECT_EQ(desktops[i].y, want.y) << i;
      EXPECT_EQ(desktops[i].width, want.width) << i;
      EXPECT_EQ(desktops[i].height, want.height) << i;
      EXPECT_EQ(indexes[i], c.indexes[static_cast<size_t>(i)]) << i;
    }
  }
  // The indexes are optional.
  const std::vector<OutputFacts> one{Output(0, 0, 64, 48)};
  // A null index array is accepted and only desktops are written.
  DesktopRect desktop;
  EXPECT_EQ(LayoutOutputs(one, &desktop, nullptr, 1), 1);
}

// fractional120 is the scale times 120, so 180 means 1.5 and 90 means 0.75.
struct PlanCase {
  const char* what;
  int32_t width, height, integerScale;
  uint32_t fractional120;
  bool viewporter;
  BufferPlan plan;
};

// A fractional scale applies only with a viewporter and rounds half up (333 * 1.25 = 416.25 gives
// 416, 2 * 1.25 = 2.5 gives 3); a plan past Max falls back, first to the integer scale, then to
// scale 1, then to a width cut to Max with a viewport.
TEST(PlanBuffers, DevicePixelsOnEveryScale) {
  // Largest buffer side the plans may use.
  constexpr int32_t Max = 16384;
  const PlanCase cases[] = {
      {"scale 1", 640, 360, 1, 0, true, {640, 360, 1, false}},
      {"integer scale 2: twice the pixels, buffer scale 2",
       400,
       300,
       2,
       0,
       true,
       {800, 600, 2, false}},
      {"fractional 1.5 with a viewport", 400, 300, 2, 180, true, {600, 450, 1, true}},
      {"fractional without a viewporter: the integer scale",
       400,
       300,
       2,
       180,
       false,
       {800, 600, 2, false}},
      {"fractional 1.25 rounds to the nearest pixel, halves up",
       333,
       2,
       1,
       150,
       true,
       {416, 3, 1, true}},
      {"fractional below 1", 100, 100, 1, 90, true, {75, 75, 1, true}},
      {"a scale of 0 counts as 1", 50, 40, 0, 0, false, {50, 40, 1, false}},
      {"too large at its scale: scale 1", 10000, 9000, 2, 0, false, {10000, 9000, 1, false}},
      {"too large at its fractional scale: the next plan",
       9000,
       100,
       1,
       240,
       true,
       {9000, 100, 1, false}},
      {"too large even at scale 1: cut, the viewport stretches it",
       20000,
       100,
       1,
       0,
       true,
       {Max, 100, 1, true}},
      {"an empty surface", 0, 300, 2, 0, true, {0, 0, 1, false}},
      {"a negative one", 300, -1, 1, 120, true, {0, 0, 1, false}},
  };
  // An empty or negative side gives a 0x0 plan at scale 1 with no viewport.
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const BufferPlan plan =
        PlanBuffers(c.width, c.height, c.integerScale, c.fractional120, c.viewporter, Max);
    EXPECT_EQ(plan.width, c.plan.width);
    EXPECT_EQ(plan.height, c.plan.height);
    EXPECT_EQ(plan.bufferScale, c.plan.bufferScale);
    EXPECT_EQ(plan.viewport, c.plan.viewport);
  }
}

struct ChoiceCase {
  const char* what;
  std::vector<BufferSlot> slots;
  int32_t chosen;
};

// Slots the compositor holds are never chosen; a free slot of the asked size with the latest shown
// value is chosen first, a free slot of another size before an unmade one, and -1 when every slot
// is held or there are none.
TEST(ChooseBuffer, NeverOneTheCompositorHolds) {
  const BufferSlot none{};
  // Height is fixed at 100, so only width decides whether a slot matches the 200x100 request.
  const auto made = [](bool held, int32_t width, int64_t shown) {
    return BufferSlot{true, held, width, 100, shown};
  };
  const ChoiceCase cases[] = {
      {"nothing made yet", {none, none, none}, 0},
      {"the free one of the right size", {made(true, 200, 5), made(false, 200, 4), none}, 1},
      {"of two free ones, the latest picture", {made(false, 200, 3), made(false, 200, 7)}, 1},
      {"the compositor holds all: wait", {made(true, 200, 1), made(true, 200, 2)}, -1},
      {"a held one of the right size is no choice", {made(true, 200, 9), none}, 1},
      {"a free one of another size before making a new one",
       {none, made(false, 100, 2), made(true, 200, 3)},
       1},
      {"none at all", {}, -1},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseBuffer(c.slots, 200, 100), c.chosen);
  }
}

}  // namespace
}  // namespace velmora::wayland
