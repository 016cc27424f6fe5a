// Ending on SIGTERM, SIGINT or SIGHUP in a way a poll loop sees at once:
// the handler only sets a flag and writes a byte to a pipe the loop polls
// beside its display connection, and the run then ends from the loop.
// What the X11 and Wayland backends share of POSIX.
#pragma once

#include <cstdint>

namespace velmora::posix {

// Installs the handlers (once is enough) and ignores SIGPIPE and SIGXFSZ:
// a write to a display server that went away, or a buffer file beyond the
// file size limit, must come back as an error, not end the program.
void InstallStopSignals();
bool StopSignalArrived();
// The pipe's end to poll for POLLIN, or -1 when no pipe could be made
// (the flag still counts; a wait then ends at its own time).
int StopSignalFd();
// Empties the pipe after a wait saw it readable.
void DrainStopSignals();
void CloseStopSignals();

// CLOCK_MONOTONIC in nanoseconds: what ticks and quiet periods are timed by.
int64_t MonotonicNanoseconds();

}  // namespace velmora::posix
