// The monitors as the saver's desktops, from RandR 1.5 or Xinerama, and
// RandR's events when they change.
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

#include "platform/x11/monitor_layout.h"
#include "platform/x11/x11_state.h"

namespace velmora {

namespace x11 {

// Popup windows cover the monitors, so they follow them: RandR tells when
// one is switched on or off or the layout changes.
void WatchMonitors() {
  x11::State& x = X();
  if (x.watchingMonitors || x.randrEventBase < 0) return;
  x.watchingMonitors = true;
  int mask = RRScreenChangeNotifyMask;
  if (x.randr12) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
  XRRSelectInput(x.display, x.root, mask);
}

}  // namespace x11

using x11::X;

int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity) {
  x11::State& x = X();
  if (x.display == nullptr) return 0;
  std::vector<MonitorArea> monitors;
  if (x.randr15) {
    int count = 0;
    XRRMonitorInfo* listed = XRRGetMonitors(x.display, x.root, True, &count);
    for (int i = 0; listed != nullptr && i < count; ++i) {
      monitors.push_back(MonitorArea{listed[i].x, listed[i].y, listed[i].width, listed[i].height,
                                     listed[i].primary != 0});
    }
    if (listed != nullptr) XRRFreeMonitors(listed);
  }
  if (monitors.empty() && x.xinerama) {
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(x.display, &count);
    for (int i = 0; screens != nullptr && i < count; ++i) {
      // Xinerama lists the primary monitor first.
      monitors.push_back(MonitorArea{screens[i].x_org, screens[i].y_org, screens[i].width,
                                     screens[i].height, i == 0});
    }
    if (screens != nullptr) XFree(screens);
  }
  const MonitorLayout layout = LayoutMonitors(monitors, DisplayWidth(x.display, x.screen),
                                              DisplayHeight(x.display, x.screen));
  x.originX = layout.originX;
  x.originY = layout.originY;
  const int32_t count = static_cast<int32_t>(layout.desktops.size());
  for (int32_t i = 0; i < count && i < capacity; ++i) {
    desktops[i] = layout.desktops[static_cast<size_t>(i)];
  }
  return count;
}

}  // namespace velmora
