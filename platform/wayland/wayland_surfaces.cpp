// The Wayland platform's numbered windows: a toplevel, or a surface per
// output on a layer of the layer shell, or a full-screen toplevel per
// output where there is none; their size and scale as the compositor and
// the outputs they are on tell it.
#include <algorithm>

#include "platform/posix/timers.h"
#include "platform/wayland/wayland_state.h"

namespace velmora {

using wayland::Flush;
using wayland::Output;
using wayland::OutputNamed;
using wayland::OutputOf;
using wayland::OutputOfDesktop;
using wayland::ReleaseWindow;
using wayland::SaverWindow;
using wayland::W;

namespace {

constexpr const char* AppId = "velmora";

// --- surfaces' size and scale --------------------------------------------------

int32_t IntegerScaleOf(const SaverWindow& window) {
  int32_t scale = 0;
  if (window.style == WindowStyle::Popup) {
    if (const Output* output = OutputNamed(window.outputName)) scale = output->facts.scale;
  }
  for (const uint32_t name : window.enteredOutputs) {
    if (const Output* output = OutputNamed(name)) scale = std::max(scale, output->facts.scale);
  }
  if (scale <= 0 && !W().outputs.empty()) scale = W().outputs.front().facts.scale;
  return std::max(1, scale);
}

// Works out the buffers' size again; a surface whose plan changed gets a
// picture at the new size.
void Replan(SaverWindow& window) {
  if (!window.configured || window.gone) return;
  window.integerScale = IntegerScaleOf(window);
  const wayland::BufferPlan plan =
      wayland::PlanBuffers(window.width, window.height, window.integerScale, window.fractional120,
                           W().viewporter != nullptr && window.viewport != nullptr, MaxFrameSide);
  const wayland::BufferPlan& old = window.plan;
  if (plan.width == old.width && plan.height == old.height && plan.bufferScale == old.bufferScale &&
      plan.viewport == old.viewport) {
    return;
  }
  window.plan = plan;
  window.planApplied = false;
  wayland::PaintWindow(window);
}

// Surfaces.
void OnSurfaceEnter(void* data, wl_surface*, wl_output* handle) {
  auto* window = static_cast<SaverWindow*>(data);
  if (const Output* output = OutputOf(handle)) {
    if (std::find(window->enteredOutputs.begin(), window->enteredOutputs.end(), output->name) ==
        window->enteredOutputs.end()) {
      window->enteredOutputs.push_back(output->name);
    }
  }
  Replan(*window);
}
void OnSurfaceLeave(void* data, wl_surface*, wl_output* handle) {
  auto* window = static_cast<SaverWindow*>(data);
  if (const Output* output = OutputOf(handle)) std::erase(window->enteredOutputs, output->name);
  Replan(*window);
}
const wl_surface_listener SurfaceListener{OnSurfaceEnter, OnSurfaceLeave};

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  auto* window = static_cast<SaverWindow*>(data);
  window->fractional120 = scale;
  Replan(*window);
}
const wp_fractional_scale_v1_listener FractionalListener{OnPreferredScale};

// The size the compositor gave, then a picture at it.
// A configure of the size it has needs no new picture: the next present
// brings one anyway.
void Configured(SaverWindow& window, int32_t width, int32_t height) {
  const bool first = !window.configured;
  window.configured = true;
  if (!first && width == window.width && height == window.height) return;
  window.width = width;
  window.height = height;
  window.plan = wayland::BufferPlan{};  // made again below, a picture with it
  Replan(window);
}

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* window = static_cast<SaverWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  Configured(*window, std::max(1, window->pendingWidth), std::max(1, window->pendingHeight));
}
const xdg_surface_listener XdgSurfaceListener{OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
  auto* window = static_cast<SaverWindow*>(data);
  // 0: the size is ours to choose; we keep the one we have.
  if (width > 0) window->pendingWidth = width;
  if (height > 0) window->pendingHeight = height;
}
void OnToplevelClose(void*, xdg_toplevel*) { W().closePending = true; }
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener ToplevelListener{OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                             OnToplevelCapabilities};

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                      uint32_t height) {
  auto* window = static_cast<SaverWindow*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  int32_t w = static_cast<int32_t>(std::min<uint32_t>(width, MaxFrameSide));
  int32_t h = static_cast<int32_t>(std::min<uint32_t>(height, MaxFrameSide));
  if (w <= 0 || h <= 0) {
    // Anchored to every edge, the compositor should say; if not, the
    // output's own size.
    if (const Output* output = OutputNamed(window->outputName)) {
      const int32_t scale = std::max(1, output->facts.scale);
      w = std::max(1, output->facts.modeWidth / scale);
      h = std::max(1, output->facts.modeHeight / scale);
    }
  }
  Configured(*window, std::max(1, w), std::max(1, h));
}
// The compositor took the surface away (its output went): it is destroyed
// and made again where the desktops then are.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  auto* window = static_cast<SaverWindow*>(data);
  window->gone = true;
  W().desktopsPending = true;
}
const zwlr_layer_surface_v1_listener LayerListener{OnLayerConfigure, OnLayerClosed};

// The window's surface on the layer shell, covering `output`: the overlay
// layer with the keyboard to itself, or the background layer under every
// window.
void MakeLayerSurface(SaverWindow& window, const Output& output) {
  wayland::State& w = W();
  const bool overlay = w.popupLayer == WaylandLayer::Overlay;
  window.layer = zwlr_layer_shell_v1_get_layer_surface(
      w.layerShell, window.surface, output.output,
      overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
      overlay ? "velmora" : "velmora-wallpaper");
  zwlr_layer_surface_v1_add_listener(window.layer, &LayerListener, &window);
  zwlr_layer_surface_v1_set_size(window.layer, 0, 0);
  zwlr_layer_surface_v1_set_anchor(
      window.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // The whole output, panels' reserved edges included.
  zwlr_layer_surface_v1_set_exclusive_zone(window.layer, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      window.layer, overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
}

// The window's surface as an xdg-shell toplevel of width x height device
// pixels, or full screen on `output` when there is one. False, with the
// problem said, without an xdg-shell.
bool MakeToplevel(SaverWindow& window, int32_t width, int32_t height, const char* title,
                  const Output* output) {
  wayland::State& w = W();
  if (w.wmBase == nullptr) {
    w.problem = "the Wayland compositor offers no xdg-shell to open a window with";
    return false;
  }
  window.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, window.surface);
  xdg_surface_add_listener(window.xdgSurface, &XdgSurfaceListener, &window);
  window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
  xdg_toplevel_add_listener(window.toplevel, &ToplevelListener, &window);
  xdg_toplevel_set_title(window.toplevel, title != nullptr ? title : "");
  xdg_toplevel_set_app_id(window.toplevel, AppId);
  const int32_t scale = w.outputs.empty() ? 1 : std::max(1, w.outputs.front().facts.scale);
  window.pendingWidth = std::max(1, width / scale);
  window.pendingHeight = std::max(1, height / scale);
  if (output != nullptr) {
    const int32_t outputScale = std::max(1, output->facts.scale);
    window.pendingWidth = std::max(1, output->facts.modeWidth / outputScale);
    window.pendingHeight = std::max(1, output->facts.modeHeight / outputScale);
    xdg_toplevel_set_fullscreen(window.toplevel, output->output);
  }
  return true;
}

bool MakeWindow(int32_t number, int32_t width, int32_t height, const char* title,
                WindowStyle style) {
  wayland::State& w = W();
  SaverWindow& window = w.windows[number];
  window = SaverWindow{};
  window.style = style;
  Output* output = nullptr;
  if (style == WindowStyle::Popup) {
    window.outputName = OutputOfDesktop(number);
    output = OutputNamed(window.outputName);
    if (output == nullptr) {
      w.problem = "no output for a full-screen surface";
      return false;
    }
  }
  window.surface = wl_compositor_create_surface(w.compositor);
  if (window.surface == nullptr) return false;
  window.open = true;
  wl_surface_add_listener(window.surface, &SurfaceListener, &window);
  if (w.viewporter != nullptr) {
    window.viewport = wp_viewporter_get_viewport(w.viewporter, window.surface);
    if (w.fractionalManager != nullptr) {
      window.fractional =
          wp_fractional_scale_manager_v1_get_fractional_scale(w.fractionalManager, window.surface);
      wp_fractional_scale_v1_add_listener(window.fractional, &FractionalListener, &window);
    }
  }
  if (style == WindowStyle::Popup && w.layerShell != nullptr) {
    MakeLayerSurface(window, *output);
  } else if (!MakeToplevel(window, width, height, title, output)) {
    ReleaseWindow(window);
    return false;
  }
  // The first commit carries no buffer; the configure that answers it
  // brings the size, and the first picture follows.
  wl_surface_commit(window.surface);
  Flush();
  return true;
}

}  // namespace

namespace wayland {

void ReplanAll() {
  for (SaverWindow& window : W().windows) {
    if (window.open) Replan(window);
  }
}

void ReleaseWindow(SaverWindow& window) {
  if (!window.open) return;
  wayland::State& w = W();
  if (w.pointerSurface == window.surface) w.pointerSurface = nullptr;
  if (window.frame != nullptr) wl_callback_destroy(window.frame);
  if (window.fractional != nullptr) wp_fractional_scale_v1_destroy(window.fractional);
  if (window.viewport != nullptr) wp_viewport_destroy(window.viewport);
  if (window.layer != nullptr) zwlr_layer_surface_v1_destroy(window.layer);
  if (window.toplevel != nullptr) xdg_toplevel_destroy(window.toplevel);
  if (window.xdgSurface != nullptr) xdg_surface_destroy(window.xdgSurface);
  if (window.surface != nullptr) wl_surface_destroy(window.surface);
  wayland::ReleaseBuffers(window);
  window = SaverWindow{};
}

}  // namespace wayland

bool OpenSaverWindow(int32_t number, int32_t, int32_t, int32_t width, int32_t height,
                     const char* title, WindowStyle style, NativeWindow) {
  wayland::State& w = W();
  if (w.display == nullptr || w.failed || number < 0 || number >= wayland::MaxWindows ||
      w.windows[number].open) {
    return false;
  }
  if (style == WindowStyle::Child || style == WindowStyle::Adopted) {
    // Wayland hands no program another program's surface to draw into.
    w.problem = "Wayland has no windows of other programs to draw into";
    return false;
  }
  return MakeWindow(number, width, height, title, style);
}

void PlaceSaverWindow(int32_t number, int32_t, int32_t, int32_t, int32_t) {
  wayland::State& w = W();
  if (w.display == nullptr || number < 0 || number >= wayland::MaxWindows) return;
  SaverWindow& window = w.windows[number];
  if (!window.open || window.style != WindowStyle::Popup) return;
  // The compositor sizes a surface to its output itself; only a surface
  // that lost its output, or whose desktop is now another output, is made
  // again on the output of its number.
  if (!window.gone && window.outputName == OutputOfDesktop(number)) return;
  const char* title = "Velmora";
  ReleaseWindow(window);
  MakeWindow(number, 0, 0, title, WindowStyle::Popup);
}

void CloseSaverWindow(int32_t number) {
  wayland::State& w = W();
  if (w.display == nullptr || number < 0 || number >= wayland::MaxWindows) return;
  posix::StopTimers(posix::Loop().timers, number);
  ReleaseWindow(w.windows[number]);
  Flush();
}

// A window's handle is its number plus one: Wayland has no global names for
// surfaces, and the render surface needs only to tell windows apart.
NativeWindow WindowHandle(int32_t number) {
  if (number < 0 || number >= wayland::MaxWindows || !W().windows[number].open) return 0;
  return static_cast<NativeWindow>(number) + 1;
}

bool WindowExists(NativeWindow window) {
  return window >= 1 && window <= static_cast<NativeWindow>(wayland::MaxWindows) &&
         W().windows[window - 1].open;
}

bool ClientSize(NativeWindow window, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  if (!WindowExists(window)) return false;
  const SaverWindow& record = W().windows[window - 1];
  width = record.plan.width;
  height = record.plan.height;
  return true;
}

}  // namespace velmora
