// What the benchmarks share: a battle run on the software renderer at a
// given size, kept at a load of particles, its quad draws recorded, and
// the clocks and figures the closing tables are made of.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/quad_draw.h"
#include "shell/battle_frame.h"

namespace velmora::bench {

struct FrameSize {
  int32_t width;
  int32_t height;
};

// "1920x1080", as benchmark names carry it.
std::string SizeName(FrameSize size);

// Wall and CPU time, as a benchmark's loop ran. The ratios use the CPU
// time: the machine is shared, and the wall time counts the other work.
struct Stopwatch {
  double wallStart = 0.0;
  double cpuStart = 0.0;
  void Start();
  // Nanoseconds since Start, per iteration.
  double WallPer(int64_t iterations) const;
  double CpuPer(int64_t iterations) const;
};

// A battle on an open software surface of the given size, warmed up for
// `warmup` ticks. Particles: when `keepParticles` >= 0, before every tick
// explosions are spawned (within `spawnArea`, from the frame's top-left
// corner, or over the whole frame when it is empty) until at least that
// many particles are in flight.
class SteadyBattle {
 public:
  SteadyBattle(FrameSize size, uint32_t seed, int warmup, int32_t keepParticles = -1,
               FrameSize spawnArea = {0, 0});
  ~SteadyBattle();
  SteadyBattle(const SteadyBattle&) = delete;
  SteadyBattle& operator=(const SteadyBattle&) = delete;

  // One tick: the top-up of particles, then RunFrame.
  void Tick();
  BattleScene& Scene() { return scene_; }
  const QuadDrawList& Draws() const { return scene_.draws; }

 private:
  int32_t keepParticles_;
  FrameSize spawnArea_;
  std::mt19937 engine_;
  std::mt19937 spawns_;
  BattleScene scene_;
};

// Copies of the quad draws of `frames` ticks of a steady battle at
// 1920x1080 (every fifth), and which quad id is which image.
struct RecordedBattle {
  std::vector<QuadDrawList> frames;
  int32_t shipQuads[5];
  int32_t shotQuad;
};
RecordedBattle RecordBattle(int frames);

// What a benchmark measured, kept by name for the ratio rows and the
// closing tables.
struct Measured {
  double cpuNs = 0.0;  // per iteration (per frame where one iteration is a frame)
  double wallNs = 0.0;
  double particles = 0.0;     // in flight, per frame
  double blitPixels = 0.0;    // copied or restored by blits, per frame
  double redrawn = 0.0;       // blitPixels over the frame's pixels
  double shadedPixels = 0.0;  // shaded by quads, per frame
  double perCovered = 0.0;    // ns per covered pixel
  double perShaded = 0.0;     // ns per shaded pixel
};
using Results = std::map<std::string, Measured>;
Results& AllResults();

// A ratio of two measured rows (CPU times) as a row of its own, with its
// target: the ratio at most `target` when `atMost`, else at least.
void RatioRow(benchmark::State& state, const std::string& over, const std::string& under,
              double target, bool atMost);

void RegisterFrameBenchmarks();
void RegisterGrowthBenchmarks();
// Each tick's changes scaled onto a further monitor (scale_bench.cpp).
void RegisterScaleBenchmarks();
// The peer renderer on the same draws (peer_bench.cpp).
void RegisterPeerBenchmarks();
void PrintPeerSummary();

// Covered pixels of a frame's draws (each quad's width x height), and
// those of its additive ones alone.
int64_t CoveredPixels(const QuadDrawList& draws, bool additiveOnly);

}  // namespace velmora::bench
