// What a frame of velmora costs on X11, presenting included, against a
// plain copy of one frame of the same size, measured in the same run; and
// whether its memory stays flat over many frames.
//
// Needs a display (tools/linux_bench.sh starts an Xvfb of 1920x1080 and runs
// this); the battle plays in a borderless window of the primary monitor's
// size, and each further monitor shows it scaled, as in Show mode. A frame
// is RunFrame (the battle drawn by the software renderer into the
// shared-memory image, then presented: what changed put; then the copies
// on the further monitors) followed by the handling of the events that came
// meanwhile.
//
// The same frame without presenting gives the share of drawing, and the
// process's CPU time when the starfield has been presented is the cost of
// the first picture (the steps velmora takes up to it, loading included).
//
// Memory: resident size after the first 1,000 frames and after 20,000
// (--memory-frames=N to change; 0 skips it), with the heap's size in use and
// held from the system beside it, so that a growth can be told apart: the
// heap's high-water mark (the most explosions at once so far) or anything
// else. Times are the CPU time of this
// process's thread, which does all of the saver's work. The X server's own
// CPU time per frame is printed beside it when VELMORA_X_SERVER_PID names the
// server's process.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_state.h"
#include "raster/frame.h"
#include "shell/battle_frame.h"

namespace velmora {
namespace {

int32_t Width = 0;
int32_t Height = 0;
double CopyNanos = 0.0;
double FrameNanos = 0.0;
double BattleNanos = 0.0;
double PacedNanos = 0.0;
double ServerNanos = -1.0;
double PacedServerNanos = -1.0;
BattleScene Scene;
// The monitors, the primary first; a window on each.
constexpr int32_t MostMonitors = 8;
DesktopRect Desktops[MostMonitors];
int32_t Monitors = 0;
std::mt19937 Engine(4242);

double ThreadCpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// utime + stime of a process, in nanoseconds; negative when unreadable.
double ProcessCpuNanos(const char* pid) {
  if (pid == nullptr) return -1.0;
  std::ifstream stat(std::string("/proc/") + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  // Fields after the command: state is field 3, utime 14, stime 15.
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  if (fields.size() < 13) return -1.0;
  const double ticks =
      std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr);
  return ticks * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct MemoryReading {
  long residentKilobytes = -1;
  long heapInUseKilobytes = -1;  // allocated and not freed
  long heapHeldKilobytes = -1;   // taken from the system by malloc
};

MemoryReading ReadMemory() {
  const struct mallinfo2 info = mallinfo2();
  return MemoryReading{ResidentKilobytes(), static_cast<long>(info.uordblks / 1024),
                       static_cast<long>((info.arena + info.hblkhd) / 1024)};
}

int32_t MostObjects = 0;    // the most ships, shots and particles at once so far
int32_t MostObjectsAt = 0;  // the frame that reached it
int32_t FramesRun = 0;

void SaverFrame() {
  RunFrame(Scene);
  MirrorToSecondaryDesktops(std::span<const DesktopRect>(Desktops, static_cast<size_t>(Monitors)));
  ++FramesRun;
  const int32_t objects = Scene.battle.objects.count + Scene.battle.particles.count;
  if (objects > MostObjects) {
    MostObjects = objects;
    MostObjectsAt = FramesRun;
  }
  // The events that came meanwhile, handled as the loop would.
  DrainPendingEvents(0);
}

void BM_FrameCopy(benchmark::State& state) {
  const size_t pixels = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  std::vector<uint32_t> source(pixels, 0x00102030u), target(pixels);
  const double start = ThreadCpuNanos();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), pixels * sizeof(uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  CopyNanos = (ThreadCpuNanos() - start) / static_cast<double>(state.iterations());
}

// The X server's CPU time (VELMORA_X_SERVER_PID) from `Start` on, a frame
// of the benchmark's iterations, also shown as its server_ms counter; -1
// when the server's process cannot be read.
struct ServerClock {
  const char* server = std::getenv("VELMORA_X_SERVER_PID");
  double start = ProcessCpuNanos(server);

  double PerFrame(benchmark::State& state) const {
    const double end = ProcessCpuNanos(server);
    if (start < 0.0 || end < 0.0) return -1.0;
    const double nanos = (end - start) / static_cast<double>(state.iterations());
    state.counters["server_ms"] = nanos / 1e6;
    return nanos;
  }
};

void BM_SaverFrame(benchmark::State& state) {
  const ServerClock serverClock;
  const double start = ThreadCpuNanos();
  for (auto _ : state) SaverFrame();
  FrameNanos = (ThreadCpuNanos() - start) / static_cast<double>(state.iterations());
  ServerNanos = serverClock.PerFrame(state);
}

// The same frame with the present hook taken away: the battle's drawing
// alone, so the cost of presenting is the difference.
void BM_BattleFrameUnshown(benchmark::State& state) {
  SetSoftwarePresentHook(nullptr, nullptr);
  const double start = ThreadCpuNanos();
  for (auto _ : state) SaverFrame();
  BattleNanos = (ThreadCpuNanos() - start) / static_cast<double>(state.iterations());
  x11::InstallPresenter();
}

// The same frame at the saver's pace, a sleep to the next 25 ms between
// two: what the caches and the wake-up add when the frames do not follow
// each other at once (the CPU time of the sleeps counts).
void BM_SaverFrameAtPace(benchmark::State& state) {
  const ServerClock serverClock;
  const double start = ThreadCpuNanos();
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (auto _ : state) {
    SaverFrame();
    next.tv_nsec += 25000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  PacedNanos = (ThreadCpuNanos() - start) / static_cast<double>(state.iterations());
  PacedServerNanos = serverClock.PerFrame(state);
}

BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleFrameUnshown)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SaverFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SaverFrameAtPace)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  long memoryFrames = 20000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--memory-frames=", 16) == 0) memoryFrames = std::atol(argv[i] + 16);
  }
  benchmark::Initialize(&argc, argv);
  std::string problem;
  if (!OpenX11Display(problem)) {
    std::fprintf(stderr, "x11 bench: %s\n", problem.c_str());
    return 1;
  }
  // A window on every monitor, as Show mode opens them: the primary's
  // shows the frame, the others a scaled copy of it.
  Monitors = std::clamp(EnumerateDesktops(Desktops, MostMonitors), 0, MostMonitors);
  bool opened = Monitors >= 1;
  for (int32_t i = 0; i < Monitors && opened; ++i) {
    const DesktopRect& d = Desktops[i];
    opened = OpenSaverWindow(i, d.x, d.y, d.width, d.height, "Velmora", WindowStyle::Popup, 0);
  }
  const DesktopRect& primary = Desktops[0];
  if (!opened ||
      !OpenRenderSurface(WindowHandle(0), 0, 0, primary.width, primary.height, true, 0, 0)) {
    std::fprintf(stderr, "x11 bench: cannot open the windows: %s\n", X11Problem().c_str());
    return 1;
  }
  Width = primary.width;
  Height = primary.height;
  ShowStarfield(Scene, EmbeddedImages());
  // The first picture is on its way: the CPU time the process has taken
  // since it was started (loading included), as velmora --fullscreen takes
  // the same steps to get here.
  timespec firstPicture{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &firstPicture);
  const double startupNanos =
      static_cast<double>(firstPicture.tv_sec) * 1e9 + static_cast<double>(firstPicture.tv_nsec);
  LoadBattleSprites(Scene, EmbeddedImages());
  StartBattle(Scene, Width, Height, MersenneSource(Engine));

  // Memory first, from the start: after 1,000 frames and after many more.
  constexpr long SettleFrames = 1000;
  MemoryReading settled;
  MemoryReading last;
  if (memoryFrames > SettleFrames) {
    for (long i = 0; i < SettleFrames; ++i) SaverFrame();
    settled = ReadMemory();
    for (long i = SettleFrames; i < memoryFrames; ++i) SaverFrame();
    last = ReadMemory();
  } else {
    for (int i = 0; i < 400; ++i) SaverFrame();  // a battle in full swing
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nAt %dx%d", Width, Height);
  for (int32_t i = 1; i < Monitors; ++i) {
    std::printf("%s %dx%d", i == 1 ? ", further monitors:" : ",", Desktops[i].width,
                Desktops[i].height);
  }
  std::printf(":\n");
  std::printf("  CPU time from the start to the first picture sent: %.1f ms [target 100 ms: %s]\n",
              startupNanos / 1e6, startupNanos <= 100e6 ? "met" : "missed");
  if (CopyNanos > 0.0 && FrameNanos > 0.0) {
    std::printf("  saver frame, presenting included: %.2f ms CPU\n", FrameNanos / 1e6);
    std::printf("  plain copy of one frame:          %.2f ms CPU\n", CopyNanos / 1e6);
    if (BattleNanos > 0.0) {
      std::printf(
          "  of the frame, the battle drawn:   %.2f ms CPU (%.2f x the copy);"
          " presenting: %.2f ms\n",
          BattleNanos / 1e6, BattleNanos / CopyNanos, (FrameNanos - BattleNanos) / 1e6);
    }
    std::printf("  ratio: %.2f  [target 3x: %s]\n", FrameNanos / CopyNanos,
                FrameNanos <= 3.0 * CopyNanos ? "met" : "missed");
    if (PacedNanos > 0.0) {
      std::printf(
          "  the same frame at the saver's pace (25 ms apart): %.2f ms CPU (%.2f x the copy)\n",
          PacedNanos / 1e6, PacedNanos / CopyNanos);
    }
    if (ServerNanos >= 0.0) {
      std::printf("  the X server's CPU per frame besides: %.2f ms\n", ServerNanos / 1e6);
    }
  }
  if (PacedNanos > 0.0 && PacedServerNanos >= 0.0) {
    std::printf("  at the saver's pace, this process and the X server: %.2f + %.2f ms a frame\n",
                PacedNanos / 1e6, PacedServerNanos / 1e6);
  }
  if (settled.residentKilobytes >= 0) {
    const long grown = last.residentKilobytes - settled.residentKilobytes;
    const long inUseGrown = last.heapInUseKilobytes - settled.heapInUseKilobytes;
    const long heldGrown = last.heapHeldKilobytes - settled.heapHeldKilobytes;
    const long pageKilobytes = sysconf(_SC_PAGESIZE) / 1024;
    // A few pages are noise when the heap in use accounts for them and the
    // heap took nothing more from the system: live containers that reached
    // a new peak (the most ships, shots and particles at once so far) and
    // touched pages the heap already held. Heap that grew by n KiB touches
    // whole pages, up to one more than n covers when it straddles a page's
    // end.
    const long inUsePages =
        inUseGrown > 0 ? (inUseGrown + pageKilobytes - 1) / pageKilobytes + 1 : 0;
    const bool fewPages = grown <= 4 * pageKilobytes && grown <= inUsePages * pageKilobytes &&
                          heldGrown <= 0 && MostObjectsAt > SettleFrames;
    std::printf(
        "  resident memory after %ld frames: %ld KiB, after %ld frames: %ld KiB (%+ld KiB)"
        "  [target flat: %s]\n",
        SettleFrames, settled.residentKilobytes, memoryFrames, last.residentKilobytes, grown,
        grown <= 0 || fewPages ? "met" : "missed");
    std::printf(
        "    heap in use %ld -> %ld KiB, held from the system %ld -> %ld KiB; the most"
        " objects and particles at once: %d, first at frame %d\n",
        settled.heapInUseKilobytes, last.heapInUseKilobytes, settled.heapHeldKilobytes,
        last.heapHeldKilobytes, MostObjects, MostObjectsAt);
    if (grown > 0 && fewPages) {
      std::printf(
          "    the growth is heap in use within what the heap held, after the battle"
          " reached a new peak of objects at once: no leak\n");
    }
  }
  ShutdownParticles(Scene.battle);
  CloseX11Platform();
  return 0;
}
