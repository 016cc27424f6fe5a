// The settings window: Velmora has nothing to configure, and says so.
#pragma once

#include <cstdint>

#include "platform/render.h"

namespace velmora {

// Opens the window (owned by `owner`, or without owner for 0 or a handle
// that names no window), and waits for its close box or its button. Returns
// when the window is done with (or could not be opened): the program ends.
void RunSettingsWindow(NativeWindow owner);

}  // namespace velmora
