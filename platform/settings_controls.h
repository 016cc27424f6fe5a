// What the Windows saver's settings window needs of the platform beyond
// saver_platform.h: a captioned window owned by the program that asked for
// the settings, and its controls. Only Windows asks a saver for a settings
// window, so only the Windows build implements this (platform/win32/), with
// the fake platform standing in for it in the tests; a backend for another
// window system leaves it out.
//
// The window and its controls take part in saver_platform.h's calls: it is
// numbered with the others, WaitEvent reports a button's click as a
// ControlEvent and moves the focus among its controls on Tab and Shift+Tab,
// and EndProgram first hands activation back to its owner.
#pragma once

#include <cstdint>

#include "platform/render.h"  // NativeWindow

namespace velmora {

// Opens window `number` with a caption, a close box and a system menu, a
// client area of width x height, centred on the primary screen (its outer
// size cut to the screen), owned by `owner`, or by nothing when `owner` is
// 0 or names no window. A close request only yields a CloseEvent.
bool OpenSettingsWindow(int32_t number, int32_t width, int32_t height, const char* title,
                        NativeWindow owner);

// Controls added to the window opened last, numbered by the caller; the
// number becomes the control id. Both use the stock GUI font.
void AddTextControl(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                    const char* text, bool centred);
void AddButtonControl(int32_t number, int32_t x, int32_t y, int32_t width, int32_t height,
                      const char* caption);

}  // namespace velmora
