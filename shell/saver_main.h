// The saver's modes: each prepares the platform, opens its windows and
// plays the battle until the run is over. Programs choose the mode: the
// Windows saver from its command line (shell/windows_saver.h), the Linux
// program from its options.
#pragma once

#include <cstdint>

#include "platform/render.h"  // NativeWindow

namespace velmora {

// Each mode runs until the run is over and returns true, or returns false at
// once when there is nothing to draw into.

// Show: one borderless window per desktop, the battle at the primary
// desktop's size, copied onto the others; the first input ends it.
bool RunShow();
// Wallpaper: Show's windows (which the platform puts under every other
// window where it can), never ended by input nor hiding the cursor; only a
// close event (a signal) ends it.
bool RunWallpaper();
// Preview: a child window filling the host window's client area; the frame
// is five times the host's size each way, shrunk when presented. Only a
// close event (the host gone) ends it.
bool RunPreview(NativeWindow host);
// A normal resizable window at half the primary desktop's size, showing the
// battle at the primary desktop's size scaled to the window; a close
// request, Escape or Q ends it.
bool RunDemoWindow();
// Draws into another program's window (WindowStyle::Adopted): the frame is
// the window's size, or five times it each way for a window narrower than
// 400 pixels (a preview). Only a close event (the window gone, or the
// program told to stop) ends it.
bool RunInWindow(NativeWindow window);

struct FrameSize {
  int32_t width = 0;
  int32_t height = 0;
};
// The frame RunInWindow draws for a window of that size: 0 x 0 for an
// empty window; each side at most the render facility's largest.
FrameSize WindowFrameSize(int32_t width, int32_t height);

}  // namespace velmora
