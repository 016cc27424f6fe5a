/*
 * Checks how display devices and monitor corners become desktop rectangles, and how a window is
 * centred on a screen. LayoutDesktops takes each kept device's size from its mode and its position
 * from the monitor of the same name. It puts the primary first and falls back to the screen's size
 * when no device gives one. CentreOnScreen centres a size on the screen and cuts it to fit.
 */
#include "platform/win32/desktop_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

// An attached device with a mode, the kind the layout keeps; tests clear one field to see a device
// dropped.
DisplayDevice Device(const char* name, bool primary, int32_t width, int32_t height) {
  DisplayDevice device;
  device.name = name;
  device.attached = true;
  device.primary = primary;
  device.hasMode = true;
  device.width = width;
  device.height = height;
  return device;
}

void ExpectRect(const DesktopRect& rect, int32_t x, int32_t y, int32_t width, int32_t height) {
  EXPECT_EQ(rect.x, x);
  EXPECT_EQ(rect.y, y);
  EXPECT_EQ(rect.width, width);
  EXPECT_EQ(rect.height, height);
}

TEST(LayoutDesktops, SecondDesktopLeftOfThePrimary) {
  // The system lists the left display first; the primary one still becomes 0.
  std::vector<DisplayDevice> devices = {Device("\\\\.\\DISPLAY2", false, 800, 600),
                                        Device("\\\\.\\DISPLAY1", true, 1920, 1080)};
  std::vector<MonitorCorner> monitors = {{"\\\\.\\DISPLAY1", 0, 0}, {"\\\\.\\DISPLAY2", -800, 0}};
  // DISPLAY2 takes 800 x 600 from its mode and -800, 0 from the monitor of its name.
  std::vector<DesktopRect> desktops = LayoutDesktops(devices, monitors, 1920, 1080);
  ASSERT_EQ(desktops.size(), 2u);
  ExpectRect(desktops[0], 0, 0, 1920, 1080);
  ExpectRect(desktops[1], -800, 0, 800, 600);
}

TEST(LayoutDesktops, SkipsDetachedAndMirroringDevicesAndKeepsListedOrder) {
  DisplayDevice detached = Device("D3", false, 1024, 768);
  detached.attached = false;
  DisplayDevice mirror = Device("M", false, 1920, 1080);
  mirror.mirroring = true;
  DisplayDevice noMode = Device("D5", false, 0, 0);
  noMode.hasMode = false;
  std::vector<DisplayDevice> devices = {
      Device("D1", true, 1920, 1080),  detached, mirror,
      Device("D4", false, 1280, 1024), noMode,   Device("D2", false, 640, 480)};
  // D2 has no monitor of its name and keeps 0, 0.
  std::vector<MonitorCorner> monitors = {{"D4", 1920, -200}, {"D1", 0, 0}};
  // Only D1, D4 and D2 remain: the detached, mirroring and mode-less devices drop out, and the
  // rest follow the primary in listed order.
  std::vector<DesktopRect> desktops = LayoutDesktops(devices, monitors, 1920, 1080);
  ASSERT_EQ(desktops.size(), 3u);
  ExpectRect(desktops[0], 0, 0, 1920, 1080);
  ExpectRect(desktops[1], 1920, -200, 1280, 1024);
  ExpectRect(desktops[2], 0, 0, 640, 480);
}

TEST(LayoutDesktops, FallsBackToTheScreen) {
  std::vector<DesktopRect> none = LayoutDesktops({}, {}, 1280, 720);
  ASSERT_EQ(none.size(), 1u);
  ExpectRect(none[0], 0, 0, 1280, 720);

  DisplayDevice primaryNoMode = Device("D1", true, 0, 0);
  primaryNoMode.hasMode = false;
  // A primary with no mode takes the screen's size instead.
  std::vector<DesktopRect> screenSized = LayoutDesktops({primaryNoMode}, {}, 1024, 768);
  ASSERT_EQ(screenSized.size(), 1u);
  ExpectRect(screenSized[0], 0, 0, 1024, 768);

  // With no devices and a zero-sized screen there is nothing to fall back to.
  EXPECT_TRUE(LayoutDesktops({}, {}, 0, 0).empty());
}

TEST(CentreOnScreen, CutsToTheScreenAndRoundsDown) {
  // (1280 - 306) / 2 = 487, and (720 - 179) / 2 = 270.5 rounds down to 270.
  ExpectRect(CentreOnScreen(306, 179, 1280, 720), 487, 270, 306, 179);
  ExpectRect(CentreOnScreen(307, 180, 1280, 721), 486, 270, 307, 180);
  // A window larger than the screen is cut to the screen's size and placed at its corner.
  ExpectRect(CentreOnScreen(2000, 900, 1280, 720), 0, 0, 1280, 720);
}

}  // namespace
}  // namespace velmora
