// Turning what the system lists about its displays into the saver's
// desktops, and placing the settings window: pure functions over plain
// records, so the rules are tested without a display. Header-only, since
// both the Windows platform and the native tests use them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/saver_platform.h"

namespace velmora {

// One display device as the system lists it, with its current mode.
struct DisplayDevice {
  std::string name;       // e.g. "\\.\DISPLAY1"
  bool attached = false;  // part of the desktop
  bool primary = false;
  bool mirroring = false;  // a pseudo device that copies another; never a desktop
  bool hasMode = false;    // the current display mode could be read
  int32_t width = 0;
  int32_t height = 0;
};

// One monitor's top-left corner on the virtual screen, by device name.
struct MonitorCorner {
  std::string deviceName;
  int32_t left = 0;
  int32_t top = 0;
};

namespace desktop_layout_detail {

inline bool IsDesktop(const DisplayDevice& device) { return device.attached && !device.mirroring; }

inline DesktopRect DesktopOf(const DisplayDevice& device,
                             const std::vector<MonitorCorner>& monitors, int32_t screenWidth,
                             int32_t screenHeight) {
  DesktopRect rect;
  rect.width = device.hasMode ? device.width : screenWidth;
  rect.height = device.hasMode ? device.height : screenHeight;
  for (const MonitorCorner& monitor : monitors) {
    if (monitor.deviceName == device.name) {
      rect.x = monitor.left;
      rect.y = monitor.top;
      break;
    }
  }
  return rect;
}

}  // namespace desktop_layout_detail

// Desktop 0 is the primary attached device, the other attached devices follow
// in listed order; each takes its mode's size and the corner of the monitor
// of the same name (0, 0 when none matches). A device whose mode cannot be
// read is left out, except the primary one, which then takes the screen's
// size. With no attached device: one desktop at 0, 0 of the screen's size,
// or none when the screen's size is unknown (not positive).
inline std::vector<DesktopRect> LayoutDesktops(const std::vector<DisplayDevice>& devices,
                                               const std::vector<MonitorCorner>& monitors,
                                               int32_t screenWidth, int32_t screenHeight) {
  using desktop_layout_detail::DesktopOf;
  using desktop_layout_detail::IsDesktop;
  std::vector<DesktopRect> desktops;
  const DisplayDevice* primary = nullptr;
  for (const DisplayDevice& device : devices) {
    if (IsDesktop(device) && device.primary) {
      primary = &device;
      break;
    }
  }
  if (primary != nullptr) {
    desktops.push_back(DesktopOf(*primary, monitors, screenWidth, screenHeight));
  }
  for (const DisplayDevice& device : devices) {
    if (!IsDesktop(device) || &device == primary || !device.hasMode) continue;
    desktops.push_back(DesktopOf(device, monitors, screenWidth, screenHeight));
  }
  if (desktops.empty() && screenWidth > 0 && screenHeight > 0) {
    desktops.push_back(DesktopRect{0, 0, screenWidth, screenHeight});
  }
  return desktops;
}

// A window of the given outer size centred on a screen: the size is cut to
// the screen's, and the corner lies at half the difference, rounded down.
inline DesktopRect CentreOnScreen(int32_t outerWidth, int32_t outerHeight, int32_t screenWidth,
                                  int32_t screenHeight) {
  DesktopRect rect;
  rect.width = std::min(outerWidth, screenWidth);
  rect.height = std::min(outerHeight, screenHeight);
  rect.x = (screenWidth - rect.width) / 2;  // never negative after the cut
  rect.y = (screenHeight - rect.height) / 2;
  return rect;
}

}  // namespace velmora
