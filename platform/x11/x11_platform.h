// What the Linux program needs of the X11 platform besides
// saver_platform.h: opening the display with a clear reason when it fails,
// the root window, the reason the last open failed, and the clean-up of a
// run that ends with an error.
//
// Opening the display installs the program's X error handlers (an error
// never ends the program: a window that vanished between two requests is
// reported as a CloseEvent) and handlers for SIGTERM, SIGINT and SIGHUP,
// which make WaitEvent report a CloseEvent, so the run ends normally and
// shows the cursor again. A lost connection to the display ends the program
// with a message and exit code 1.
#pragma once

#include <string>

#include "platform/render.h"

namespace velmora {

// Connects to the display named by DISPLAY. False, with the reason in
// `problem`, when there is none or it cannot be opened.
bool OpenX11Display(std::string& problem);

// The root window of the default screen; 0 before the display is open.
NativeWindow X11RootWindow();

// Why the last window could not be opened or adopted, or the display not
// found; empty when nothing failed.
std::string X11Problem();

// Shows the cursor again, releases the windows, images and the display.
// EndProgram does the same before it ends the process with exit code 0;
// a program that ends with an error calls this and returns its code.
void CloseX11Platform();

}  // namespace velmora
