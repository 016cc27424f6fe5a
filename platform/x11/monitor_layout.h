// Turning the monitors an X server lists (RandR 1.5 monitors, or Xinerama
// screens) into the saver's desktops: pure, so the rules are tested without
// a display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/saver_platform.h"

namespace velmora {

// One monitor as the server lists it, in screen coordinates.
struct MonitorArea {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool primary = false;
};

struct MonitorLayout {
  std::vector<DesktopRect> desktops;  // primary first; corners relative to its corner
  int32_t originX = 0;                // the primary's corner in screen coordinates
  int32_t originY = 0;
};

// Desktop 0 is the monitor marked primary, or the first listed when none
// is; the others follow in listed order. Monitors without area, and a
// monitor listed again with the same place and size (a cloned output as
// Xinerama lists it), are left out. With no monitor left: the whole screen,
// when its size is positive; else no desktop at all.
inline MonitorLayout LayoutMonitors(const std::vector<MonitorArea>& monitors, int32_t screenWidth,
                                    int32_t screenHeight) {
  std::vector<MonitorArea> kept;
  for (const MonitorArea& monitor : monitors) {
    if (monitor.width <= 0 || monitor.height <= 0) continue;
    bool repeated = false;
    for (MonitorArea& earlier : kept) {
      if (earlier.x == monitor.x && earlier.y == monitor.y && earlier.width == monitor.width &&
          earlier.height == monitor.height) {
        earlier.primary = earlier.primary || monitor.primary;
        repeated = true;
      }
    }
    if (!repeated) kept.push_back(monitor);
  }
  MonitorLayout layout;
  if (kept.empty()) {
    if (screenWidth > 0 && screenHeight > 0) {
      layout.desktops.push_back(DesktopRect{0, 0, screenWidth, screenHeight});
    }
    return layout;
  }
  size_t primary = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].primary) {
      primary = i;
      break;
    }
  }
  layout.originX = kept[primary].x;
  layout.originY = kept[primary].y;
  const auto relative = [&layout](const MonitorArea& m) {
    return DesktopRect{m.x - layout.originX, m.y - layout.originY, m.width, m.height};
  };
  layout.desktops.push_back(relative(kept[primary]));
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i != primary) layout.desktops.push_back(relative(kept[i]));
  }
  return layout;
}

}  // namespace velmora
