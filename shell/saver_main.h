// The saver's entry: reads the mode from the command line and runs it.
#pragma once

#include <cstdint>

#include "platform/render.h"  // NativeWindow

namespace velmora {

// Runs the mode the command line asks for until the run is over: the
// settings window closed, the battle ended by a close request or (in Show
// mode) by input, or at once for any other mode letter or when there is
// nothing to draw into. Returns then; the program is to end.
void RunSaver();

// The modes one by one, for programs that choose the mode themselves. Each
// prepares the platform, runs until the run is over and returns true, or
// returns false at once when there is nothing to draw into.

// Show: one borderless window per desktop, the battle at the primary
// desktop's size, copied onto the others; the first input ends it.
bool RunShow();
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

// Runs once per process and never returns: RunSaver, then EndProgram, so
// every path, any mode letter included, ends with exit code 0.
[[noreturn]] void SaverMain();

}  // namespace velmora
