// Whether anything of the battle can be seen, from what a window system
// reports of its displays and of the saver's windows: while nothing can,
// a backend stops the ticks, so nothing is drawn or presented, and starts
// them again (with the current picture painted at once) when it can. Pure,
// so that it is tested without a window system.
#pragma once

#include <cstdint>
#include <span>

namespace velmora {

// The displays' power as the system last reported it.
enum class DisplayPower : int32_t { On = 0, Off = 1, Dimmed = 2 };

// The console display state as Windows reports it: 0 off, 1 on, 2 dimmed.
// Any other value counts as on: a report we cannot read must never leave
// the battle stopped on a screen someone is looking at.
inline DisplayPower DisplayPowerOf(uint32_t reported) {
  if (reported == 0) return DisplayPower::Off;
  if (reported == 2) return DisplayPower::Dimmed;
  return DisplayPower::On;
}

// What can be told of one of the saver's windows.
struct WindowView {
  bool visible = false;    // shown, and so is every window it sits in
  bool minimised = false;  // it, or the top-level window it sits in, is minimised
  int32_t width = 0;       // its client area
  int32_t height = 0;
};

// A dimmed display still shows the battle; an off one shows nothing. A
// window shows something when it is visible, not minimised, and has an
// area. Without windows nothing is seen.
inline bool BattleSeen(DisplayPower power, std::span<const WindowView> windows) {
  if (power == DisplayPower::Off) return false;
  for (const WindowView& window : windows) {
    if (window.visible && !window.minimised && window.width > 0 && window.height > 0) return true;
  }
  return false;
}

}  // namespace velmora
