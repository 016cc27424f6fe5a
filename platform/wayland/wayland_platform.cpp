// The saver platform on Wayland (libwayland-client): numbered windows (a
// toplevel, or a surface per output on a layer of the layer shell, or a
// full-screen toplevel per output where there is none), the event wait
// with its timers on a monotonic clock, the outputs from the registry as
// the desktops, the input the idle rule counts (every key, button, wheel
// turn, touch and pointer motion on our surfaces), the cursor hidden on
// full-screen surfaces, and the signals that end a run.
//
// Nothing is drawn that nobody sees: a surface is written only once the
// compositor has taken up its last picture (its frame callback came back),
// and while no surface is waiting to be drawn the timers do not tick, so
// the battle holds still; the wait then wakes only for the compositor or a
// signal. Seen again, the ticks resume from then, none made up.
#include "platform/wayland/wayland_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/render.h"
#include "platform/wayland/wayland_state.h"

namespace velmora {

namespace wayland {

State& W() {
  static State state;
  return state;
}

int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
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

}  // namespace wayland

using wayland::Output;
using wayland::SaverWindow;
using wayland::W;

namespace {

constexpr int32_t QuietMilliseconds = 50;
constexpr int64_t NanosecondsPerMillisecond = 1000000;
constexpr const char* AppId = "velmora";

volatile sig_atomic_t SignalArrived = 0;
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  SignalArrived = 1;
  if (SignalPipe[1] >= 0) {
    const char byte = 1;
    const ssize_t written = write(SignalPipe[1], &byte, 1);
    (void)written;  // a full pipe already wakes the wait
  }
  errno = saved;
}

void InstallSignalHandlers() {
  if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    SignalPipe[0] = SignalPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  // A write to a compositor that went away must come back as an error, and
  // so must a picture buffer beyond the file size limit (EFBIG), not end
  // the program on a signal.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

void DrainSignalPipe() {
  char bytes[64];
  while (SignalPipe[0] >= 0 && read(SignalPipe[0], bytes, sizeof bytes) > 0) {
  }
}

// The connection failed: the compositor went away, or it ended our
// connection for a protocol error.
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

Output* OutputNamed(uint32_t name) {
  for (Output& output : W().outputs) {
    if (output.name == name) return &output;
  }
  return nullptr;
}

// An output's listeners carry its registry name: the records move as the
// list grows.
Output* OutputData(void* data) {
  return OutputNamed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
}

Output* OutputOf(wl_output* handle) {
  for (Output& output : W().outputs) {
    if (output.output == handle) return &output;
  }
  return nullptr;
}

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
  if (plan.width == old.width && plan.height == old.height &&
      plan.bufferScale == old.bufferScale && plan.viewport == old.viewport) {
    return;
  }
  window.plan = plan;
  window.planApplied = false;
  wayland::PaintWindow(window);
}

void ReplanAll() {
  for (SaverWindow& window : W().windows) {
    if (window.open) Replan(window);
  }
}

// --- listeners ----------------------------------------------------------------------

void OnShmFormat(void*, wl_shm*, uint32_t format) {
  if (format == WL_SHM_FORMAT_XRGB8888) W().xrgb = true;
}
const wl_shm_listener ShmListener{OnShmFormat};

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener{OnPing};

void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t transform) {
  Output* output = OutputData(data);
  if (output == nullptr) return;
  output->pending.x = x;
  output->pending.y = y;
  output->pending.transform = transform;
}
void OnMode(void* data, wl_output* handle, uint32_t flags, int32_t width, int32_t height,
            int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  Output* output = OutputData(data);
  if (output == nullptr) return;
  output->pending.modeWidth = width;
  output->pending.modeHeight = height;
  // Before version 2 there is no "done": the current mode ends the facts.
  if (wl_output_get_version(handle) < 2) {
    output->pending.done = true;
    output->facts = output->pending;
    W().desktopsPending = true;
  }
}
void OnOutputDone(void* data, wl_output*) {
  Output* output = OutputData(data);
  if (output == nullptr) return;
  output->pending.done = true;
  const bool scaleChanged = output->facts.scale != output->pending.scale;
  output->facts = output->pending;
  W().desktopsPending = true;
  if (scaleChanged) ReplanAll();
}
void OnOutputScale(void* data, wl_output*, int32_t factor) {
  if (Output* output = OutputData(data)) output->pending.scale = std::max(1, factor);
}
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener{OnGeometry,   OnMode,     OnOutputDone,
                                        OnOutputScale, OnOutputName, OnOutputDescription};

// Input: every key, button, wheel turn, touch and pointer motion counts for
// the idle rule; entering a surface does not (a surface that appears under
// the pointer is no input).
void CountInput() { ++W().inputActivity; }

void HideCursorIfAsked(SaverWindow* window) {
  wayland::State& w = W();
  if (window == nullptr || !w.cursorHidden || w.pointer == nullptr) return;
  if (window->style != WindowStyle::Popup) return;
  wl_pointer_set_cursor(w.pointer, w.pointerSerial, nullptr, 0, 0);
}

void OnPointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t,
                    wl_fixed_t) {
  wayland::State& w = W();
  w.pointerSurface = surface;
  w.pointerSerial = serial;
  HideCursorIfAsked(wayland::WindowOf(surface));
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface) {
  if (W().pointerSurface == surface) W().pointerSurface = nullptr;
}
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) { CountInput(); }
void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) CountInput();
}
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { CountInput(); }
void OnPointerFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void OnAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener PointerListener{OnPointerEnter, OnPointerLeave, OnPointerMotion,
                                          OnPointerButton, OnPointerAxis, OnPointerFrame,
                                          OnAxisSource, OnAxisStop, OnAxisDiscrete,
                                          OnAxisValue120};

void OnKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  wayland::State& w = W();
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || w.xkbContext == nullptr) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      w.xkbContext, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (keymap == nullptr) return;
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return;
  }
  if (w.keyState != nullptr) xkb_state_unref(w.keyState);
  if (w.keymap != nullptr) xkb_keymap_unref(w.keymap);
  w.keymap = keymap;
  w.keyState = state;
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

// Evdev's numbers for the keys, where no key map came.
constexpr uint32_t EvdevEscape = 1;
constexpr uint32_t EvdevQ = 16;
// X keycodes are evdev's plus 8.
constexpr uint32_t XkbKeycodeOffset = 8;

Key KeyOf(uint32_t key) {
  wayland::State& w = W();
  if (w.keyState == nullptr) {
    if (key == EvdevEscape) return Key::Escape;
    return key == EvdevQ ? Key::Q : Key::Other;
  }
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(w.keyState, key + XkbKeycodeOffset);
  if (symbol == XKB_KEY_Escape) return Key::Escape;
  if (symbol == XKB_KEY_q || symbol == XKB_KEY_Q) return Key::Q;
  return Key::Other;
}

void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  CountInput();
  wayland::State& w = W();
  w.key = KeyOf(key);
  w.keyPending = true;
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  if (W().keyState != nullptr) {
    xkb_state_update_mask(W().keyState, depressed, latched, locked, 0, 0, group);
  }
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener KeyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                            OnKey,    OnModifiers,     OnRepeatInfo};

void OnTouchDown(void*, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t,
                 wl_fixed_t) {
  CountInput();
}
void OnTouchUp(void*, wl_touch*, uint32_t, uint32_t, int32_t) {}
void OnTouchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchFrame(void*, wl_touch*) {}
void OnTouchCancel(void*, wl_touch*) {}
void OnTouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}
const wl_touch_listener TouchListener{OnTouchDown,  OnTouchUp,     OnTouchMotion,
                                      OnTouchFrame, OnTouchCancel, OnTouchShape,
                                      OnTouchOrientation};

void OnSeatCapabilities(void*, wl_seat* seat, uint32_t capabilities) {
  wayland::State& w = W();
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool touch = (capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0;
  if (pointer && w.pointer == nullptr) {
    w.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(w.pointer, &PointerListener, nullptr);
  } else if (!pointer && w.pointer != nullptr) {
    wl_pointer_destroy(w.pointer);
    w.pointer = nullptr;
    w.pointerSurface = nullptr;
  }
  if (keyboard && w.keyboard == nullptr) {
    w.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(w.keyboard, &KeyboardListener, nullptr);
  } else if (!keyboard && w.keyboard != nullptr) {
    wl_keyboard_destroy(w.keyboard);
    w.keyboard = nullptr;
  }
  if (touch && w.touch == nullptr) {
    w.touch = wl_seat_get_touch(seat);
    wl_touch_add_listener(w.touch, &TouchListener, nullptr);
  } else if (!touch && w.touch != nullptr) {
    wl_touch_destroy(w.touch);
    w.touch = nullptr;
  }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener SeatListener{OnSeatCapabilities, OnSeatName};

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
const xdg_toplevel_listener ToplevelListener{OnToplevelConfigure, OnToplevelClose,
                                             OnToplevelBounds, OnToplevelCapabilities};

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

// The registry.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  wayland::State& w = W();
  const auto bind = [&](const wl_interface* kind, uint32_t highest) {
    return wl_registry_bind(registry, name, kind, std::min(version, highest));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && w.compositor == nullptr) {
    w.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && w.shm == nullptr) {
    w.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    wl_shm_add_listener(w.shm, &ShmListener, nullptr);
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && w.wmBase == nullptr) {
    w.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(w.wmBase, &WmBaseListener, nullptr);
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
             w.layerShell == nullptr) {
    w.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 &&
             w.viewporter == nullptr) {
    w.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
             w.fractionalManager == nullptr) {
    w.fractionalManager = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && w.seat == nullptr) {
    w.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(w.seat, &SeatListener, nullptr);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    // The vector's records move as it grows; listeners find theirs by name.
    w.outputs.push_back(Output{});
    Output& output = w.outputs.back();
    output.name = name;
    output.output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
    wl_output_add_listener(output.output, &OutputListener,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t name) {
  wayland::State& w = W();
  for (auto it = w.outputs.begin(); it != w.outputs.end(); ++it) {
    if (it->name != name) continue;
    if (wl_output_get_version(it->output) >= 3) {
      wl_output_release(it->output);
    } else {
      wl_output_destroy(it->output);
    }
    w.outputs.erase(it);
    // The surfaces on it are gone with it (the compositor closes layer
    // surfaces too); the desktops are read again and surfaces follow.
    for (SaverWindow& window : w.windows) {
      if (window.open && window.outputName == name && window.layer != nullptr) window.gone = true;
      if (window.open) std::erase(window.enteredOutputs, name);
    }
    w.desktopsPending = true;
    return;
  }
}
const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemove};

// --- the wait -------------------------------------------------------------------------

// Sends what is queued; false when the connection failed.
bool Flush() {
  wayland::State& w = W();
  while (wl_display_flush(w.display) < 0) {
    if (errno != EAGAIN) {
      ConnectionLost();
      return false;
    }
    pollfd out{wl_display_get_fd(w.display), POLLOUT, 0};
    if (poll(&out, 1, -1) < 0 && errno != EINTR) {
      ConnectionLost();
      return false;
    }
  }
  return true;
}

// Handles what the compositor sent, waiting for it at most `timeout`
// nanoseconds (-1: until something comes or a signal). True when anything
// was handled (or the connection failed, or a signal came).
bool Dispatch(int64_t timeout) {
  wayland::State& w = W();
  if (w.failed) return true;
  int handled = 0;
  while (wl_display_prepare_read(w.display) != 0) {
    const int count = wl_display_dispatch_pending(w.display);
    if (count < 0) {
      ConnectionLost();
      return true;
    }
    handled += count;
  }
  if (handled > 0 || !Flush()) {
    wl_display_cancel_read(w.display);
    return true;
  }
  pollfd waits[2] = {{wl_display_get_fd(w.display), POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
  const nfds_t count = SignalPipe[0] >= 0 ? 2 : 1;
  timespec limit{};
  if (timeout >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout / 1000000000);
    limit.tv_nsec = static_cast<long>(timeout % 1000000000);
  }
  const int ready = ppoll(waits, count, timeout >= 0 ? &limit : nullptr, nullptr);
  if (ready > 0 && (waits[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(w.display) < 0) {
      ConnectionLost();
      return true;
    }
  } else {
    wl_display_cancel_read(w.display);
  }
  if (count == 2 && (waits[1].revents & POLLIN) != 0) DrainSignalPipe();
  const int dispatched = wl_display_dispatch_pending(w.display);
  if (dispatched < 0) {
    ConnectionLost();
    return true;
  }
  return dispatched > 0 || SignalArrived != 0;
}

// A surface the compositor has taken up its last picture of, so that the
// next tick's picture would be seen.
bool AnyWindowReady() {
  for (const SaverWindow& window : W().windows) {
    if (window.open && window.configured && !window.gone && window.frame == nullptr) return true;
  }
  return false;
}

wayland::Timer* NextTimer() {
  wayland::Timer* next = nullptr;
  for (wayland::Timer& timer : W().timers) {
    if (timer.schedule.period <= 0) continue;
    if (next == nullptr || timer.schedule.next < next->schedule.next) next = &timer;
  }
  return next;
}

// --- windows ----------------------------------------------------------------------------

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

// The output of desktop `number`, by its registry name; 0 when there is
// no such desktop.
uint32_t OutputOfDesktop(int32_t number) {
  wayland::State& w = W();
  std::vector<wayland::OutputFacts> facts;
  for (const Output& output : w.outputs) facts.push_back(output.facts);
  DesktopRect desktops[wayland::MaxWindows];
  int32_t indexes[wayland::MaxWindows];
  const int32_t count = wayland::LayoutOutputs(facts, desktops, indexes, wayland::MaxWindows);
  if (number < 0 || number >= count) return 0;
  return w.outputs[static_cast<size_t>(indexes[number])].name;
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
    const bool overlay = w.popupLayer == WaylandLayer::Overlay;
    window.layer = zwlr_layer_shell_v1_get_layer_surface(
        w.layerShell, window.surface, output->output,
        overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
        overlay ? "velmora" : "velmora-wallpaper");
    zwlr_layer_surface_v1_add_listener(window.layer, &LayerListener, &window);
    zwlr_layer_surface_v1_set_size(window.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        window.layer,
        ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // The whole output, panels' reserved edges included.
    zwlr_layer_surface_v1_set_exclusive_zone(window.layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        window.layer, overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    if (w.wmBase == nullptr) {
      w.problem = "the Wayland compositor offers no xdg-shell to open a window with";
      ReleaseWindow(window);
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
  }
  // The first commit carries no buffer; the configure that answers it
  // brings the size, and the first picture follows.
  wl_surface_commit(window.surface);
  Flush();
  return true;
}

void IgnoreWaylandLog(const char*, va_list) {}

}  // namespace

// --- the program's extras -----------------------------------------------------------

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
  InstallSignalHandlers();
  w.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  w.registry = wl_display_get_registry(w.display);
  wl_registry_add_listener(w.registry, &RegistryListener, nullptr);
  // The globals, then what they tell of themselves (outputs, formats, the
  // seat), then what those bring (the key map).
  for (int round = 0; round < 3; ++round) {
    if (wl_display_roundtrip(w.display) < 0) {
      ConnectionLost();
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
  for (SaverWindow& window : w.windows) ReleaseWindow(window);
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
  w.problem = problem;
  w.failed = failed;
}

// --- saver_platform.h ------------------------------------------------------------

void PreparePlatform() {
  std::string ignored;
  OpenWaylandDisplay(ignored);
}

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
  std::erase_if(w.timers, [number](const wayland::Timer& timer) { return timer.window == number; });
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

EventKind WaitEvent() {
  wayland::State& w = W();
  if (w.display == nullptr) return CloseEvent;
  bool looked = false;
  for (;;) {
    if (SignalArrived != 0 || w.closePending || w.failed) {
      w.closePending = false;
      return CloseEvent;
    }
    if (w.desktopsPending) {
      w.desktopsPending = false;
      return DesktopsEvent;
    }
    if (w.keyPending) {
      w.keyPending = false;
      return KeyEvent;
    }
    // Ticks and the compositor's events take turns: what came is handled
    // before each tick, so that ticks due back to back (frames slower than
    // the period) never leave a close or an input unread.
    if (!looked) {
      looked = true;
      if (Dispatch(0)) return OtherEvent;
      continue;
    }
    const int64_t now = wayland::NowNanoseconds();
    wayland::Timer* timer = NextTimer();
    const bool seen = AnyWindowReady();
    if (seen && timer != nullptr && TakeTick(timer->schedule, now)) {
      w.timerId = timer->id;
      return TimerEvent;
    }
    // Out of sight nothing ticks: only the compositor or a signal wakes
    // the wait.
    const int64_t timeout = seen && timer != nullptr ? TimeToTick(timer->schedule, now) : -1;
    if (Dispatch(timeout)) return OtherEvent;
  }
}

int32_t TimerId() { return W().timerId; }

Key PressedKey() { return W().key; }

void StartTimer(int32_t window, int32_t id, uint32_t periodMilliseconds) {
  wayland::State& w = W();
  if (WindowHandle(window) == 0) return;
  const TickSchedule schedule =
      StartTicks(wayland::NowNanoseconds(),
                 static_cast<int64_t>(periodMilliseconds) * NanosecondsPerMillisecond);
  for (wayland::Timer& timer : w.timers) {
    if (timer.window == window && timer.id == id) {
      timer.schedule = schedule;
      return;
    }
  }
  w.timers.push_back(wayland::Timer{window, id, schedule});
}

void DrainPendingEvents(uint32_t milliseconds) {
  // Stops once nothing has come for a short while, or when the time is up.
  // Closes, keys and output changes stay pending for WaitEvent.
  wayland::State& w = W();
  if (w.display == nullptr) return;
  const int64_t start = wayland::NowNanoseconds();
  const int64_t limit = start + static_cast<int64_t>(milliseconds) * NanosecondsPerMillisecond;
  int64_t lastEvent = start;
  for (;;) {
    const int64_t now = wayland::NowNanoseconds();
    const int64_t quiet = lastEvent + QuietMilliseconds * NanosecondsPerMillisecond;
    if (now >= limit || now >= quiet || SignalArrived != 0 || w.failed) return;
    if (Dispatch(std::min(limit, quiet) - now)) lastEvent = wayland::NowNanoseconds();
  }
}

int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity) {
  wayland::State& w = W();
  if (w.display == nullptr || capacity <= 0) return 0;
  std::vector<wayland::OutputFacts> facts;
  for (const Output& output : w.outputs) facts.push_back(output.facts);
  return wayland::LayoutOutputs(facts, desktops, nullptr, capacity);
}

// Wayland tells clients no time of the last input: the idle rule counts
// the input our surfaces get.
bool LastInputTime(uint32_t&) { return false; }

uint32_t InputActivity() { return W().inputActivity; }

uint32_t TickCount() {
  return static_cast<uint32_t>(wayland::NowNanoseconds() / NanosecondsPerMillisecond);
}

void ShowMouseCursor(bool show) {
  wayland::State& w = W();
  if (w.display == nullptr || show != w.cursorHidden) return;
  w.cursorHidden = !show;
  // Shown again only at the end of the run, when our surfaces go and the
  // compositor's cursor comes back with them.
  if (!show) HideCursorIfAsked(wayland::WindowOf(w.pointerSurface));
  Flush();
}

void EndProgram() {
  CloseWaylandPlatform();
  if (SignalPipe[0] >= 0) {
    close(SignalPipe[0]);
    close(SignalPipe[1]);
  }
  std::exit(0);
}

}  // namespace velmora
