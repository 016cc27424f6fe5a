// The Wayland platform's own state, shared by its parts: the connection
// (wayland_platform.cpp), the globals and outputs (wayland_registry.cpp),
// the surfaces (wayland_surfaces.cpp), input and cursor (wayland_input.cpp),
// the wait and its timers (wayland_loop.cpp), and the presenting of the
// software renderer's frame into wl_shm buffers (wayland_present.cpp).
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/timers.h"
#include "platform/saver_platform.h"
#include "platform/wayland/fractional-scale-client.h"
#include "platform/wayland/layer-shell-client.h"
#include "platform/wayland/viewporter-client.h"
#include "platform/wayland/wayland_layout.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/wayland/xdg-shell-client.h"
#include "raster/damage.h"
#include "raster/frame_scale.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace velmora::wayland {

inline constexpr int32_t MaxWindows = 64;
// Three buffers: one on screen, one the compositor may still read, one to
// write, so a surface never waits on the compositor in the course of things.
inline constexpr int32_t BuffersPerSurface = 3;
// Beyond this many changed rectangles waiting for a buffer, the whole
// buffer is written: cheaper than keeping count.
inline constexpr size_t MaxStaleRects = 256;

struct Output {
  wl_output* output = nullptr;
  uint32_t name = 0;  // the registry's name
  OutputFacts facts;
  OutputFacts pending;  // facts arrive one by one and hold at "done"
};

struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  size_t bytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool held = false;   // attached and not yet released by the compositor
  int64_t shown = -1;  // the present whose picture it holds
  // Where it differs from the latest present's picture (whole: all of it).
  std::vector<SoftwareRect> stale;
  bool wholeStale = true;
};

struct SaverWindow {
  bool open = false;
  WindowStyle style = WindowStyle::Normal;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  uint32_t outputName = 0;  // the output it covers (Popup), 0: none chosen
  bool configured = false;  // the first configure came and was answered
  bool gone = false;        // closed by the compositor (its output went away)
  int32_t width = 0;        // the logical size the compositor gave
  int32_t height = 0;
  int32_t pendingWidth = 0;  // an xdg toplevel's size until its configure
  int32_t pendingHeight = 0;
  uint32_t fractional120 = 0;
  int32_t integerScale = 1;              // the largest scale of the outputs it is on
  std::vector<uint32_t> enteredOutputs;  // registry names
  BufferPlan plan;
  bool planApplied = false;
  Buffer buffers[BuffersPerSurface];
  wl_callback* frame = nullptr;  // the frame callback awaited
  bool needsPaint = false;       // configured or resized since its last picture
  // Where the surface changed since its last commit.
  std::vector<SoftwareRect> uncommitted;
  bool wholeUncommitted = true;
  FrameScaler scaler;
};

struct State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  bool xrgb = false;  // wl_shm offers XRGB8888, the frame's own words
  xdg_wm_base* wmBase = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalManager = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_touch* touch = nullptr;
  std::vector<Output> outputs;

  xkb_context* xkbContext = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;

  WaylandLayer popupLayer = WaylandLayer::Overlay;
  std::string problem;
  bool failed = false;

  SaverWindow windows[MaxWindows];
  // The frame's own buffers, lent to the software renderer to draw in
  // while its surface's window shows it at its own size: a present of it
  // then writes nothing. The frame is in `frameBuffer` (-1: none lent); it
  // moves to another as the compositor still holds that one.
  Buffer frameBuffers[BuffersPerSurface];
  int32_t frameBuffer = -1;
  bool keyPending = false;
  bool closePending = false;
  bool desktopsPending = false;

  uint32_t inputActivity = 0;
  bool cursorHidden = false;
  wl_surface* pointerSurface = nullptr;  // where the pointer is, if ours
  uint32_t pointerSerial = 0;
};

State& W();

// Ends the run with a problem: WaitEvent reports a CloseEvent next, and the
// program exits with 1 after the line.
void Fail(const std::string& problem);

// The window a wl_surface belongs to, or null.
SaverWindow* WindowOf(wl_surface* surface);
// The connection failed: the compositor went away, or it ended our
// connection for a protocol error. Fails the run with the reason.
void ConnectionLost();

// --- globals and outputs (wayland_registry.cpp) ---------------------------

extern const wl_registry_listener RegistryListener;
// The output of that registry name, or of that handle; null when none.
Output* OutputNamed(uint32_t name);
Output* OutputOf(wl_output* handle);
// The output of desktop `number`, by its registry name; 0 when there is
// no such desktop.
uint32_t OutputOfDesktop(int32_t number);

// --- input (wayland_input.cpp) --------------------------------------------

extern const wl_seat_listener SeatListener;

// --- surfaces (wayland_surfaces.cpp) --------------------------------------

// Works the buffers' size out again on every surface (an output's scale
// changed); a surface whose plan changed gets a picture at the new size.
void ReplanAll();
void ReleaseWindow(SaverWindow& window);

// --- the wait (wayland_loop.cpp) ------------------------------------------

// Sends what is queued; false when the connection failed.
bool Flush();

// --- presenting (wayland_present.cpp) -------------------------------------

// Routes the software renderer's presents to every configured surface.
void InstallPresenter();
// Gives a surface that needs one a picture now (after its configure or a
// resize): the latest present's, or black before the first.
void PaintWindow(SaverWindow& window);
// Releases a window's buffers.
void ReleaseBuffers(SaverWindow& window);
// Releases the frame's buffers (the renderer has given them back).
void ReleaseFrameBuffers();
// The listener that marks a buffer free again.
extern const wl_buffer_listener BufferListener;

}  // namespace velmora::wayland
