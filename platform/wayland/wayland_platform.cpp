// The Wayland platform's connection: connecting and learning the globals,
// the problem that ended a run, and the clean-up. The rest of the saver
// platform on libwayland-client: the globals and outputs
// (wayland_registry.cpp), the numbered windows' surfaces
// (wayland_surfaces.cpp), the input and cursor (wayland_input.cpp), the
// event wait with its timers (wayland_loop.cpp), and presenting
// (wayland_present.cpp).
#include "platform/wayland/wayland_platform.h"

#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/stop_signals.h"
#include "platform/posix/timers.h"
#include "platform/render.h"
#include "platform/wayland/wayland_state.h"

namespace velmora {

namespace wayland {

State& W() {
  static State state;
  return state;
}

void Fail(const std::string& problem) {
  State& w = W();
  if (w.failed) return;  // the first cause is the one worth telling
  w.failed = true;
  w.problem = problem;
}

SaverWindow* WindowOf(wl_surface* surface) {
  if (surface == nullptr) return nullptr;
  for (SaverWindow& window : W().windows) {
    if (window.open && window.surface == surface) return &window;
  }
  return nullptr;
}

void ConnectionLost() {
  wayland::State& w = W();
  const int error = w.display != nullptr ? wl_display_get_error(w.display) : 0;
  if (error == EPROTO) {
    const wl_interface* where = nullptr;
    uint32_t id = 0;
    const uint32_t code = wl_display_get_protocol_error(w.display, &where, &id);
    char line[160];
    std::snprintf(line, sizeof line, "the Wayland compositor refused a request (%s error %u)",
                  where != nullptr ? where->name : "unknown", code);
    wayland::Fail(line);
    return;
  }
  wayland::Fail("lost the connection to the Wayland compositor");
}

}  // namespace wayland

using wayland::Output;
using wayland::SaverWindow;
using wayland::W;

namespace {

void IgnoreWaylandLog(const char*, va_list) {}

}  // namespace

bool OpenWaylandDisplay(std::string& problem) {
  wayland::State& w = W();
  if (w.display != nullptr) return true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // libwayland prints its own complaints (a broken pipe when the compositor
  // dies); the run reports a lost compositor in its one line instead.
  wl_log_set_handler_client(IgnoreWaylandLog);
  w.display = wl_display_connect(nullptr);
  if (w.display == nullptr) {
    problem = w.problem = std::string("cannot connect to the Wayland compositor '") +
                          (name != nullptr && name[0] != '\0' ? name : "wayland-0") +
                          "': " + std::strerror(errno);
    return false;
  }
  posix::InstallStopSignals();
  w.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  w.registry = wl_display_get_registry(w.display);
  wl_registry_add_listener(w.registry, &wayland::RegistryListener, nullptr);
  // The globals, then what they tell of themselves (outputs, formats, the
  // seat), then what those bring (the key map).
  for (int round = 0; round < 3; ++round) {
    if (wl_display_roundtrip(w.display) < 0) {
      wayland::ConnectionLost();
      problem = w.problem;
      return false;
    }
  }
  if (w.compositor == nullptr || w.shm == nullptr) {
    problem = w.problem = "the Wayland compositor offers no wl_compositor or wl_shm";
    return false;
  }
  if (!w.xrgb) {
    problem = w.problem = "the Wayland compositor takes no XRGB8888 pictures in shared memory";
    return false;
  }
  wayland::InstallPresenter();
  return true;
}

bool WaylandHasLayerShell() { return W().layerShell != nullptr; }

void SetWaylandPopupLayer(WaylandLayer layer) { W().popupLayer = layer; }

std::string WaylandProblem() { return W().problem; }

bool WaylandFailed() { return W().failed; }

void CloseWaylandPlatform() {
  wayland::State& w = W();
  if (w.display == nullptr) return;
  CloseRenderSurface();
  for (SaverWindow& window : w.windows) wayland::ReleaseWindow(window);
  // The proxies are ours to free even when the connection failed: the
  // requests their destruction sends then go nowhere.
  if (w.pointer != nullptr) wl_pointer_destroy(w.pointer);
  if (w.keyboard != nullptr) wl_keyboard_destroy(w.keyboard);
  if (w.touch != nullptr) wl_touch_destroy(w.touch);
  if (w.seat != nullptr) wl_seat_destroy(w.seat);
  for (Output& output : w.outputs) wl_output_destroy(output.output);
  if (w.fractionalManager != nullptr) wp_fractional_scale_manager_v1_destroy(w.fractionalManager);
  if (w.viewporter != nullptr) wp_viewporter_destroy(w.viewporter);
  if (w.layerShell != nullptr) {
    // Its destroy request came with version 3; before, the proxy alone goes.
    if (zwlr_layer_shell_v1_get_version(w.layerShell) >= 3) {
      zwlr_layer_shell_v1_destroy(w.layerShell);
    } else {
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(w.layerShell));
    }
  }
  if (w.wmBase != nullptr) xdg_wm_base_destroy(w.wmBase);
  if (w.shm != nullptr) wl_shm_destroy(w.shm);
  if (w.compositor != nullptr) wl_compositor_destroy(w.compositor);
  if (w.registry != nullptr) wl_registry_destroy(w.registry);
  wl_display_flush(w.display);
  wl_display_disconnect(w.display);
  if (w.keyState != nullptr) xkb_state_unref(w.keyState);
  if (w.keymap != nullptr) xkb_keymap_unref(w.keymap);
  if (w.xkbContext != nullptr) xkb_context_unref(w.xkbContext);
  // What the program reads after the run stays.
  const std::string problem = w.problem;
  const bool failed = w.failed;
  w = wayland::State{};
  posix::Loop() = posix::LoopState{};
  w.problem = problem;
  w.failed = failed;
}

// --- saver_platform.h ------------------------------------------------------------

void PreparePlatform() {
  std::string ignored;
  OpenWaylandDisplay(ignored);
}

void EndProgram() {
  CloseWaylandPlatform();
  posix::CloseStopSignals();
  std::exit(0);
}

}  // namespace velmora
