// Turning what the system lists about its displays into the saver's
// desktops, and placing the settings window: pure functions over plain
// records, so the rules are tested without a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/saver_platform.h"

namespace velmora {

// One display device as the system lists it, with its current mode.
struct DisplayDevice {
  std::string name;      // e.g. "\\.\DISPLAY1"
  bool attached = false; // part of the desktop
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

// Desktop 0 is the primary attached device, the other attached devices follow
// in listed order; each takes its mode's size and the corner of the monitor
// of the same name (0, 0 when none matches). A device whose mode cannot be
// read is left out, except the primary one, which then takes the screen's
// size. With no attached device: one desktop at 0, 0 of the screen's size,
// or none when the screen's size is unknown (not positive).
std::vector<DesktopRect> LayoutDesktops(const std::vector<DisplayDevice>& devices,
                                        const std::vector<MonitorCorner>& monitors,
                                        int32_t screenWidth, int32_t screenHeight);

// A window of the given outer size centred on a screen: the size is cut to
// the screen's, and the corner lies at half the difference, rounded down.
DesktopRect CentreOnScreen(int32_t outerWidth, int32_t outerHeight, int32_t screenWidth,
                           int32_t screenHeight);

}  // namespace velmora
