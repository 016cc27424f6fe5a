// The saver's entry: reads the mode from the command line and runs it.
#pragma once

namespace velmora {

// Runs once per process and never returns: every path, any mode letter
// included, ends in EndProgram with exit code 0.
[[noreturn]] void SaverMain();

}  // namespace velmora
