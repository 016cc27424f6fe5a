/*
 * Drives a seeded battle on a software render surface for the benchmarks: SteadyBattle opens the
 * surface, starts the scene and warms it up, and each Tick may top up explosions before running a
 * frame. RecordBattle samples the draw lists of such a battle with its sprite quad ids, and
 * CoveredPixels sums quad areas from those lists.
 */
#include "bench/bench_battle.h"

#include <ctime>

#include "assets/assets.h"
#include "battle/battle.h"
#include "platform/render.h"

namespace velmora::bench {

namespace {

// Returns nanoseconds as a double; only differences of two readings are used.
double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

}  // namespace

std::string SizeName(FrameSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

void Stopwatch::Start() {
  wallStart = Seconds(CLOCK_MONOTONIC);
  cpuStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
}

double Stopwatch::WallPer(int64_t iterations) const {
  return (Seconds(CLOCK_MONOTONIC) - wallStart) / static_cast<double>(iterations);
}

double Stopwatch::CpuPer(int64_t iterations) const {
  return (Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) / static_cast<double>(iterations);
}

// A spawn area of width 0 falls back to the whole frame; spawns_ (seed + 1) picks spawn positions
// apart from engine_, which the scene draws on.
SteadyBattle::SteadyBattle(FrameSize size, uint32_t seed, int warmup, int32_t keepParticles,
                           FrameSize spawnArea)
    : keepParticles_(keepParticles),
      spawnArea_(spawnArea.width > 0 ? spawnArea : size),
      engine_(seed),
      spawns_(seed + 1) {
  OpenRenderSurface(0, 0, 0, size.width, size.height, true, 0, 0);
  StartBattleScene(scene_, EmbeddedImages(), size.width, size.height, MersenneSource(engine_));
  for (int i = 0; i < warmup; ++i) Tick();
}

SteadyBattle::~SteadyBattle() {
  ShutdownParticles(scene_.battle);
  CloseRenderSurface();
}

void SteadyBattle::Tick() {
  if (keepParticles_ >= 0) {
    // Off when keepParticles_ is negative; positions are taken modulo the spawn area, e.g. x in
    // 0..639 and y in 0..359 for 640x360.
    while (static_cast<int32_t>(scene_.battle.particles.count) < keepParticles_) {
      SpawnExplosion(scene_.battle,
                     static_cast<int32_t>(spawns_() % static_cast<uint32_t>(spawnArea_.width)),
                     static_cast<int32_t>(spawns_() % static_cast<uint32_t>(spawnArea_.height)));
    }
  }
  RunFrame(scene_);
}

RecordedBattle RecordBattle(int frames) {
  RecordedBattle recorded{};
  SteadyBattle battle({1920, 1080}, 4242, 400);
  const BattleSprites& sprites = battle.Scene().battle.sprites;
  for (int k = 0; k < 5; ++k) recorded.shipQuads[k] = sprites.shipSlots[k].quad;
  recorded.shotQuad = sprites.shotSlot.quad;
  // Every fifth tick, so that the frames sample the battle's explosions as
  // they come and go rather than one stretch of it.
  for (int i = 0; i < frames * 5; ++i) {
    battle.Tick();
    if (i % 5 == 4) recorded.frames.push_back(battle.Draws());
  }
  return recorded;
}

int64_t CoveredPixels(const QuadDrawList& draws, bool additiveOnly) {
  int64_t covered = 0;
  bool adding = false;
  for (const QuadDraw& draw : draws) {
    if (draw.kind == QuadDrawKind::Blend) {
      // Each Blend entry sets the mode for the quads after it; only BlendDestAlpha as destination
      // factor counts as additive.
      adding = draw.destinationFactor == BlendDestAlpha;
    } else if ((adding || !additiveOnly) && draw.width > 0 && draw.height > 0) {
      covered += int64_t{draw.width} * draw.height;
    }
  }
  return covered;
}

}  // namespace velmora::bench
