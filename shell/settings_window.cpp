#include "shell/settings_window.h"

#include "platform/saver_platform.h"
#include "platform/settings_controls.h"

namespace velmora {

namespace {

constexpr const char* Title = "Velmora";
// Windows-1252 bytes, as the ANSI window functions take them: 0xF6 is "ö".
constexpr const char* NothingToSet = "Keine Einstellungen m\xF6glich!";
constexpr const char* ButtonCaption = "OK";

}  // namespace

void RunSettingsWindow(NativeWindow owner) {
  PreparePlatform();
  // A 300 x 150 client area, centred on the primary screen. The text runs to
  // the right edge, so its centred line stands 5 pixels right of the middle.
  OpenSettingsWindow(0, 300, 150, Title, owner);
  if (WindowHandle(0) == 0) return;  // nothing could ever end the wait
  AddTextControl(0, 10, 20, 290, 80, NothingToSet, true);
  AddButtonControl(1, 50, 110, 200, 30, ButtonCaption);
  for (;;) {
    const EventKind event = WaitEvent();
    if (event == CloseEvent || event == ControlEvent) return;
  }
}

}  // namespace velmora
