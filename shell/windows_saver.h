// The Windows saver's entry: its command line picks the mode, and the mode
// runs. The Windows entry point hands over the command line's text and the
// system's lower-casing, as the Linux program hands its options to
// shell/linux_options.h.
//
// Show ("s"): every desktop (RunShow). Preview ("p"): inside the host window
// named by argument 1 (RunPreview). Settings ("c"): the settings window,
// owned by the window named after "/c:". Anything else ends at once.
#pragma once

#include <string_view>

#include "shell/windows_command_line.h"

namespace velmora {

// Runs the mode the command line asks for until the run is over: the
// settings window closed, the battle ended by a close request or (in Show
// mode) by input, or at once for any other mode letter or when there is
// nothing to draw into. Returns then; the program is to end. `lower`
// lower-cases the mode letter.
void RunSaver(std::string_view commandLine, LowerCaseText lower = LowerCaseAscii);

// Runs once per process and never returns: RunSaver, then EndProgram, so
// every path, any mode letter included, ends with exit code 0.
[[noreturn]] void SaverMain(std::string_view commandLine, LowerCaseText lower = LowerCaseAscii);

}  // namespace velmora
