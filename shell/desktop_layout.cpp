/*
 * Builds the saver's desktop rectangles from the listed display devices and monitor corners, and
 * centres a window on a screen. LayoutDesktops picks the primary first and calls DesktopOf once
 * for each device it keeps, so each result pairs a device's size with its monitor's corner.
 */
#include "shell/desktop_layout.h"

#include <algorithm>

namespace velmora {

namespace {

DesktopRect DesktopOf(const DisplayDevice& device, const std::vector<MonitorCorner>& monitors,
                      int32_t screenWidth, int32_t screenHeight) {
  DesktopRect rect;
  // A device without a readable mode takes the whole screen's size; LayoutDesktops lets only the
  // primary reach here that way.
  rect.width = device.hasMode ? device.width : screenWidth;
  rect.height = device.hasMode ? device.height : screenHeight;
  // The first monitor with the same name wins; with none, x and y keep DesktopRect's defaults.
  for (const MonitorCorner& monitor : monitors) {
    if (monitor.deviceName == device.name) {
      rect.x = monitor.left;
      rect.y = monitor.top;
      break;
    }
  }
  return rect;
}

bool IsDesktop(const DisplayDevice& device) { return device.attached && !device.mirroring; }

}  // namespace

std::vector<DesktopRect> LayoutDesktops(const std::vector<DisplayDevice>& devices,
                                        const std::vector<MonitorCorner>& monitors,
                                        int32_t screenWidth, int32_t screenHeight) {
  std::vector<DesktopRect> desktops;
  const DisplayDevice* primary = nullptr;
  for (const DisplayDevice& device : devices) {
    if (IsDesktop(device) && device.primary) {
      primary = &device;
      break;
    }
  }
  if (primary != nullptr) desktops.push_back(DesktopOf(*primary, monitors, screenWidth, screenHeight));
  for (const DisplayDevice& device : devices) {
    // The primary is skipped by address here, so it is never listed twice.
    if (!IsDesktop(device) || &device == primary || !device.hasMode) continue;
    desktops.push_back(DesktopOf(device, monitors, screenWidth, screenHeight));
  }
  if (desktops.empty() && screenWidth > 0 && screenHeight > 0) {
    desktops.push_back(DesktopRect{0, 0, screenWidth, screenHeight});
  }
  return desktops;
}

DesktopRect CentreOnScreen(int32_t outerWidth, int32_t outerHeight, int32_t screenWidth,
                           int32_t screenHeight) {
  DesktopRect rect;
  rect.width = std::min(outerWidth, screenWidth);
  rect.height = std::min(outerHeight, screenHeight);
  // Floor division: a window larger than the screen never happens after the
  // cut, but a zero screen must not give a positive corner either.
  rect.x = (screenWidth - rect.width) >> 1;
  rect.y = (screenHeight - rect.height) >> 1;
  return rect;
}

}  // namespace velmora
