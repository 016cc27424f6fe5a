// The compositor's globals as the registry announces them, and the outputs
// with what they tell of themselves: the saver's desktops.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wayland/wayland_state.h"

namespace velmora::wayland {

// Looks up an output by the name the registry gave it, and gives null once that output has been
// removed.
Output* OutputNamed(uint32_t name) {
  for (Output& output : W().outputs) {
    if (output.name == name) return &output;
  }
  return nullptr;
}

// Looks up an output by its wl_output proxy; null for a proxy that belongs to no listed output.
Output* OutputOf(wl_output* handle) {
  for (Output& output : W().outputs) {
    if (output.output == handle) return &output;
  }
  return nullptr;
}

// Lays the outputs out just as EnumerateDesktops does, from the same facts in the same list order,
// so desktop `number` here is the same desktop there; `indexes` maps each desktop back to its
// record in `outputs`. A number outside the laid-out desktops gives 0.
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

namespace {

// An output's listeners carry its registry name: the records move as the
// list grows.
Output* OutputData(void* data) {
  // The name travels in the listener's data pointer, so events that arrive after the output was
  // removed find nothing and are dropped.
  return OutputNamed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
}

void OnShmFormat(void*, wl_shm*, uint32_t format) {
  // Only read by OpenWaylandDisplay after its roundtrips; a compositor that never announces
  // XRGB8888 ends the connection there.
  if (format == WL_SHM_FORMAT_XRGB8888) W().xrgb = true;
}
const wl_shm_listener ShmListener{OnShmFormat};

// The compositor pings to check the client is alive; answering at once keeps it from treating the
// saver as hung.
void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WmBaseListener{OnPing};

void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t transform) {
  // Geometry goes into `pending` only; `facts` changes as a whole at "done", so a half-told change
  // is never laid out.
  Output* output = OutputData(data);
  if (output == nullptr) return;
  output->pending.x = x;
  output->pending.y = y;
  output->pending.transform = transform;
}
void OnMode(void* data, wl_output* handle, uint32_t flags, int32_t width, int32_t height, int32_t) {
  // Outputs list other modes too; only the current one sizes the desktop.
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
  // Compared before `facts` is overwritten, otherwise a scale change would never be seen and the
  // surfaces never replanned.
  const bool scaleChanged = output->facts.scale != output->pending.scale;
  output->facts = output->pending;
  W().desktopsPending = true;
  if (scaleChanged) ReplanAll();
}
void OnOutputScale(void* data, wl_output*, int32_t factor) {
  // A factor of 0 or below is taken as 1.
  if (Output* output = OutputData(data)) output->pending.scale = std::max(1, factor);
}
// Name and description go unused, but the listener needs a handler in every slot.
void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener{OnGeometry,    OnMode,       OnOutputDone,
                                        OnOutputScale, OnOutputName, OnOutputDescription};

// The registry.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  wayland::State& w = W();
  // Binds at the lower of the advertised version and the highest one used here; a wl_compositor
  // advertised at 6 is bound at 4.
  const auto bind = [&](const wl_interface* kind, uint32_t highest) {
    return wl_registry_bind(registry, name, kind, std::min(version, highest));
  };
  // Only the first global of each kind is bound; a later duplicate is ignored. Outputs are the
  // exception: every one is kept.
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && w.compositor == nullptr) {
    w.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && w.shm == nullptr) {
    w.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    // Added before the next roundtrip so that the format events it brings are not missed.
    wl_shm_add_listener(w.shm, &ShmListener, nullptr);
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && w.wmBase == nullptr) {
    w.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(w.wmBase, &WmBaseListener, nullptr);
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
             w.layerShell == nullptr) {
    // Capped at 3, the version whose destroy request CloseWaylandPlatform checks for.
    w.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && w.viewporter == nullptr) {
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
    // Bound at 3 so that removal can send the release request where the compositor has it.
    output.output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
    wl_output_add_listener(output.output, &OutputListener,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
  }
}

// Only outputs are followed on removal; any other global that goes is ignored here.
void OnGlobalRemove(void*, wl_registry*, uint32_t name) {
  wayland::State& w = W();
  for (auto it = w.outputs.begin(); it != w.outputs.end(); ++it) {
    if (it->name != name) continue;
    // wl_output_release exists from version 3; before it, only the proxy is freed.
    if (wl_output_get_version(it->output) >= 3) {
      wl_output_release(it->output);
    } else {
      wl_output_destroy(it->output);
    }
    // The loop returns right after the erase, so the invalidated iterator is never advanced.
    w.outputs.erase(it);
    // The surfaces on it are gone with it (the compositor closes layer
    // surfaces too); the desktops are read again and surfaces follow.
    for (SaverWindow& window : w.windows) {
      // Only layer surfaces tied to this output are marked gone; toplevels stay and merely forget
      // they were on it.
      if (window.open && window.outputName == name && window.layer != nullptr) window.gone = true;
      if (window.open) std::erase(window.enteredOutputs, name);
    }
    w.desktopsPending = true;
    return;
  }
}

}  // namespace

const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemove};

}  // namespace velmora::wayland

namespace velmora {

using wayland::Output;
using wayland::SaverWindow;
using wayland::W;

// Returns the number of desktops written into `desktops`; 0 before connecting or when there is no
// room. WaitEvent's DesktopsEvent tells when to call it again.
int32_t EnumerateDesktops(DesktopRect* desktops, int32_t capacity) {
  wayland::State& w = W();
  if (w.display == nullptr || capacity <= 0) return 0;
  std::vector<wayland::OutputFacts> facts;
  for (const Output& output : w.outputs) facts.push_back(output.facts);
  return wayland::LayoutOutputs(facts, desktops, nullptr, capacity);
}

}  // namespace velmora
