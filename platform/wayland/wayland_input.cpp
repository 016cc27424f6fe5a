// The input the Wayland platform's idle rule counts: every key, button,
// wheel turn, touch and pointer motion on our surfaces; the keys read
// through the compositor's key map; the cursor hidden on full-screen
// surfaces.
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "platform/wayland/wayland_state.h"

namespace velmora {

using wayland::SaverWindow;
using wayland::W;

namespace {

// Input: every key, button, wheel turn, touch and pointer motion counts for
// the idle rule; entering a surface does not (a surface that appears under
// the pointer is no input).
void CountInput() { ++W().inputActivity; }

// Hides the cursor only when hiding was asked, a pointer exists and the window is a Popup; a null
// cursor surface with the serial of the last pointer enter is what clears it.
void HideCursorIfAsked(SaverWindow* window) {
  wayland::State& w = W();
  if (window == nullptr || !w.cursorHidden || w.pointer == nullptr) return;
  if (window->style != WindowStyle::Popup) return;
  wl_pointer_set_cursor(w.pointer, w.pointerSerial, nullptr, 0, 0);
}

// Keeps the entered surface and its serial, since set_cursor needs that serial; entering is not
// counted as input, but a requested hiding is applied again at each enter.
void OnPointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t,
                    wl_fixed_t) {
  wayland::State& w = W();
  w.pointerSurface = surface;
  w.pointerSerial = serial;
  HideCursorIfAsked(wayland::WindowOf(surface));
}
// Clears the surface only if it is the one recorded, so a late leave for another surface does not
// drop a newer enter.
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface) {
  if (W().pointerSurface == surface) W().pointerSurface = nullptr;
}
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) { CountInput(); }
// Only presses count; a release after a counted press adds nothing.
void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) CountInput();
}
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) { CountInput(); }
void OnPointerFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void OnAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
// Every event of the pointer interface has a handler, ignored ones included, in the interface's
// event order.
const wl_pointer_listener PointerListener{
    OnPointerEnter, OnPointerLeave, OnPointerMotion, OnPointerButton, OnPointerAxis,
    OnPointerFrame, OnAxisSource,   OnAxisStop,      OnAxisDiscrete,  OnAxisValue120};

// The fd is ours and is closed on every path. The text is bounded by strnlen within `size`. The
// old key map and state are released only after a new pair is built, so a failed map keeps the
// previous one, or none, and KeyOf then falls back to evdev numbers.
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

// Without a key state, only the fixed evdev numbers are known. With one, the symbol is read under
// the current modifiers and layout, so evdev 16 is asked for as keycode 24 and reads as whatever
// that layout puts there.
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

// Releases are ignored, and Wayland sends no repeats (OnRepeatInfo discards the rate), so a held
// key counts once; the key is left in the loop with keyPending raised.
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  CountInput();
  wayland::State& w = W();
  posix::Loop().key = KeyOf(key);
  w.keyPending = true;
}
// Keeps modifier and layout state current so KeyOf sees shifted or grouped symbols; before any key
// map these are dropped.
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
  if (W().keyState != nullptr) {
    xkb_state_update_mask(W().keyState, depressed, latched, locked, 0, 0, group);
  }
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener KeyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                            OnKey,    OnModifiers,     OnRepeatInfo};

// Only a touch down counts; motion and lifting add nothing.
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
const wl_touch_listener TouchListener{OnTouchDown,   OnTouchUp,    OnTouchMotion,     OnTouchFrame,
                                      OnTouchCancel, OnTouchShape, OnTouchOrientation};

// Capabilities may be announced again; each device is made when gained and destroyed when lost, so
// none is made twice. Losing the pointer also forgets its surface, so later cursor hiding finds no
// stale surface.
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

}  // namespace

namespace wayland {

const wl_seat_listener SeatListener{OnSeatCapabilities, OnSeatName};

}  // namespace wayland

// Wayland tells clients no time of the last input: the idle rule counts
// the input our surfaces get.
bool LastInputTime(uint32_t&) { return false; }

// The counter only grows, wrapping at 2^32, so any change between two reads means input came.
uint32_t InputActivity() { return W().inputActivity; }

// Does nothing without a display or when the state already matches. Hiding reaches only the
// surface under the pointer now; other surfaces hide at their next enter.
void ShowMouseCursor(bool show) {
  wayland::State& w = W();
  if (w.display == nullptr || show != w.cursorHidden) return;
  w.cursorHidden = !show;
  // Shown again only at the end of the run, when our surfaces go and the
  // compositor's cursor comes back with them.
  if (!show) HideCursorIfAsked(wayland::WindowOf(w.pointerSurface));
  // Sends the request now rather than at the next dispatch.
  wayland::Flush();
}

}  // namespace velmora
