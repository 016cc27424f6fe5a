// The saver's entry: reads the mode from the command line and runs it.
#pragma once

namespace velmora {

// Runs the mode the command line asks for until the run is over: the
// settings window closed, the battle ended by a close request or (in Show
// mode) by input, or at once for any other mode letter or when there is
// nothing to draw into. Returns then; the program is to end.
void RunSaver();

// Runs once per process and never returns: RunSaver, then EndProgram, so
// every path, any mode letter included, ends with exit code 0.
[[noreturn]] void SaverMain();

}  // namespace velmora
