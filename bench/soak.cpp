// velmora_soak: runs the battle for a long time on the software renderer,
// exactly as velmora-render does but without writing frames, and checks that
// memory stays flat.
//
//   velmora_soak [--frames N] [--size WxH] [--seed S]   (default 1000000, 160x120)
//
// Prints resident memory and heap in use after the set-up and the first
// frame, half-way and at the end, the largest object and particle counts,
// and the time taken. Fails (exit 1) when the heap or resident memory at the
// end exceeds what it was half-way by more than the object lists' own growth:
// their pools keep freed records for reuse and take a new block only when
// the battle reaches a count it never had before.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

#include "assets/assets.h"
#include "platform/render.h"
#include "shell/battle_frame.h"

namespace velmora {
namespace {

struct Memory {
  size_t residentBytes;
  size_t heapBytes;
  size_t poolBytes;  // node blocks held by the two object lists
};

size_t PageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

size_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<size_t>(resident) * PageBytes() : 0;
}

template <typename Record>
size_t PoolBytes(const ObjectList<Record>& list) {
  size_t nodes = 0;
  for (size_t i = 0; i < list.blocks.size(); ++i) nodes += i == 0 ? 16 : 64;
  return nodes * sizeof(ObjectListNode<Record>);
}

Memory Measure(const Battle& battle) {
  return Memory{ResidentBytes(), mallinfo2().uordblks,
                PoolBytes(battle.objects) + PoolBytes(battle.particles)};
}

void Print(const char* when, int64_t frame, const Memory& m) {
  std::printf("%-8s frame %8lld  resident %7.2f MiB  heap %9zu bytes  list pools %7zu bytes\n",
              when, static_cast<long long>(frame), static_cast<double>(m.residentBytes) / 1048576.0,
              m.heapBytes, m.poolBytes);
  std::fflush(stdout);  // progress shows while the run goes on
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int Run(int argc, char** argv) {
  int64_t frames = 1000000;
  int32_t width = 160;
  int32_t height = 120;
  uint32_t seed = 20261212u;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const std::string_view value = argv[i + 1];
    const size_t cross = value.find('x');
    const bool ok = flag == "--frames" ? ParseWhole(value, frames) && frames >= 2
                    : flag == "--seed" ? ParseWhole(value, seed)
                    : flag == "--size" ? cross != std::string_view::npos &&
                                             ParseWhole(value.substr(0, cross), width) &&
                                             ParseWhole(value.substr(cross + 1), height)
                                       : false;
    if (!ok) {
      std::fprintf(stderr, "usage: %s [--frames N] [--size WxH] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  if (!OpenRenderSurface(0, 0, 0, width, height, true, 0, 0)) {
    std::fprintf(stderr, "cannot open a frame of %dx%d\n", width, height);
    return 2;
  }
  std::printf("soak: %lld frames of %dx%d, seed %u\n", static_cast<long long>(frames), width,
              height, seed);

  std::mt19937 engine(seed);
  BattleScene scene;
  StartBattleScene(scene, EmbeddedImages(), width, height, MersenneSource(engine));

  const auto start = std::chrono::steady_clock::now();
  size_t maxObjects = 0;
  size_t maxParticles = 0;
  Memory first{};
  Memory middle{};
  for (int64_t frame = 1; frame <= frames; ++frame) {
    RunFrame(scene);
    maxObjects = std::max(maxObjects, scene.battle.objects.count);
    maxParticles = std::max(maxParticles, scene.battle.particles.count);
    if (frame == 1) {
      first = Measure(scene.battle);
      Print("start", frame, first);
    } else if (frame == frames / 2) {
      middle = Measure(scene.battle);
      Print("middle", frame, middle);
    }
  }
  const Memory end = Measure(scene.battle);
  Print("end", frames, end);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("max objects %zu, max particles %zu\n", maxObjects, maxParticles);
  std::printf("%.1f s, %.1f us a frame\n", seconds, seconds * 1e6 / static_cast<double>(frames));

  ShutdownParticles(scene.battle);
  CloseRenderSurface();

  // A new pool block also costs the allocator's bookkeeping and may move the
  // list of blocks; a page of slack covers both. No new block, no slack.
  const size_t poolGrowth = end.poolBytes - middle.poolBytes;
  const size_t heapAllowance = poolGrowth == 0 ? 0 : poolGrowth + PageBytes();
  const size_t residentAllowance = (heapAllowance + PageBytes() - 1) / PageBytes() * PageBytes();
  if (end.heapBytes > middle.heapBytes + heapAllowance ||
      end.residentBytes > middle.residentBytes + residentAllowance) {
    std::printf("FAIL: memory grew in the second half beyond the lists' pools (%zu bytes)\n",
                poolGrowth);
    return 1;
  }
  std::printf("ok: memory flat from the middle to the end\n");
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) { return velmora::Run(argc, argv); }
