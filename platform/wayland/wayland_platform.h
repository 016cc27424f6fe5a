// What the Linux program needs of the Wayland platform besides
// saver_platform.h: connecting to the compositor with a clear reason when it
// fails, whether it has a layer shell, which layer the Popup windows go on,
// the problem that ended a run, and the clean-up of a run that ends with an
// error.
//
// Popup windows become layer-shell surfaces, one per output (the overlay
// layer with the keyboard to themselves, or the background layer under
// every window), or, without a layer shell, full-screen toplevels; a Normal
// window is an xdg-shell toplevel. Connecting installs handlers for
// SIGTERM, SIGINT and SIGHUP, which make WaitEvent report a CloseEvent. A
// compositor that goes away or a buffer that cannot be made ends the run
// with a CloseEvent and a problem, which the program reports with exit
// code 1.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Connects to the compositor named by WAYLAND_DISPLAY (libwayland's default
// when unset) and learns its globals and outputs. False, with the reason in
// `problem`, when there is none or it lacks what Velmora needs.
bool OpenWaylandDisplay(std::string& problem);

// True when the compositor offers the layer shell.
bool WaylandHasLayerShell();

enum class WaylandLayer : int32_t { Overlay, Background };
// The layer Popup windows go on; Overlay unless told otherwise. Without a
// layer shell they are full-screen toplevels either way.
void SetWaylandPopupLayer(WaylandLayer layer);

// Why the run ended early (the compositor gone, a buffer that could not be
// made), or why the last window could not be opened; empty when nothing
// failed.
std::string WaylandProblem();
// True when the run ended because of a problem (not a close, key or signal).
bool WaylandFailed();

// Releases the surfaces, buffers and the connection. EndProgram does the
// same before it ends the process with exit code 0.
void CloseWaylandPlatform();

}  // namespace velmora
