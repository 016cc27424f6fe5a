/*
 * Keeps a stop flag and a non-blocking self-pipe in file-scope state. The handler sets the flag
 * and writes a byte, a poll loop watches StopSignalFd, DrainStopSignals empties the pipe and
 * CloseStopSignals releases both ends.
 */
#include "platform/posix/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace velmora::posix {

namespace {

volatile sig_atomic_t Arrived = 0;
int Pipe[2] = {-1, -1};

void OnStopSignal(int) {
  // The write can change errno, and the interrupted code must still see its own value.
  const int saved = errno;
  Arrived = 1;
  if (Pipe[1] >= 0) {
    const char byte = 1;
    const ssize_t written = write(Pipe[1], &byte, 1);
    (void)written;  // a full pipe already wakes the wait
  }
  errno = saved;
}

}  // namespace

void InstallStopSignals() {
  // The pipe is made only once; if that fails both ends stay -1, so the handler skips the write.
  if (Pipe[0] < 0 && pipe2(Pipe, O_NONBLOCK | O_CLOEXEC) != 0) Pipe[0] = Pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes interrupted system calls rather than failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

bool StopSignalArrived() { return Arrived != 0; }

int StopSignalFd() { return Pipe[0]; }

void DrainStopSignals() {
  char bytes[64];
  // The reads are non-blocking, so the loop ends once the pipe is empty.
  while (Pipe[0] >= 0 && read(Pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void CloseStopSignals() {
  if (Pipe[0] < 0) return;
  close(Pipe[0]);
  close(Pipe[1]);
  Pipe[0] = Pipe[1] = -1;
}

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace velmora::posix
