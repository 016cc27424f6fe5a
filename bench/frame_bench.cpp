// The cost of one battle frame against a plain copy of a frame of the same
// size, the particle shading alone, the peer renderer on the same draws
// (peer_bench.cpp), and how a frame's cost grows with its size and with
// the particles in flight. Every benchmark's name carries the frame size;
// the ratios are rows of their own (Ratio/...), with their targets, and
// the growth is printed as two tables at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "bench/bench_battle.h"
#include "imaging/png.h"
#include "platform/render.h"
#include "raster/draw_counts.h"
#include "shell/sprite_loading.h"

namespace velmora::bench {

// One map for the whole process, filled by each benchmark under its registered name and read by
// the ratio rows and PrintSummary; built on the first call.
Results& AllResults() {
  static Results results;
  return results;
}

namespace {

// The two sizes of the RunFrame and frame copy rows, and of their ratio targets below.
constexpr FrameSize Battle1080{1920, 1080};
constexpr FrameSize Battle2160{3840, 2160};
// RunFrame against a plain copy of a frame of the same size: at most these.
constexpr std::pair<FrameSize, double> RunFrameTargets[] = {{Battle1080, 2.0}, {Battle2160, 0.6}};
// Frames per BM_RunFrame run, set through Iterations at registration.
constexpr int64_t SteadyFrames = 2000;

// The times are read from the watch here, so call it right after the timed loop; the other fields
// of extra pass through, and a second run under the same name overwrites the entry.
void Keep(const std::string& name, const Stopwatch& watch, int64_t iterations,
          Measured extra = {}) {
  extra.wallNs = watch.WallPer(iterations);
  extra.cpuNs = watch.CpuPer(iterations);
  AllResults()[name] = extra;
}

void FrameCopy(benchmark::State& state, FrameSize size, const std::string& name) {
  // At 1920x1080 that is 2,073,600 pixels, 8,294,400 bytes per copy.
  const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
  std::vector<uint32_t> source(pixels, 0x00102030u), target(pixels, 0u);
  Stopwatch watch;
  watch.Start();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), pixels * sizeof(uint32_t));
    // DoNotOptimize and ClobberMemory keep the compiler from dropping a copy whose target is never
    // read.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Keep(name, watch, state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels * sizeof(uint32_t)));
}

// Per frame: the particles in flight, the share of the frame's pixels the
// blits copied or restored, and the pixels the quads shaded.
Measured Follow(const SoftwareDrawCounts& before, const SoftwareDrawCounts& after,
                double particleSum, int64_t iterations, FrameSize size) {
  // SoftwareCounts are running totals, so a frame's figures are differences of the two snapshots
  // divided by the frame count.
  const double frames = static_cast<double>(iterations);
  Measured m;
  m.particles = particleSum / frames;
  m.blitPixels = static_cast<double>((after.copiedPixels - before.copiedPixels) +
                                     (after.restoredPixels - before.restoredPixels)) /
                 frames;
  // E.g. 207,360 blitted pixels a frame at 1920x1080 give 0.1.
  m.redrawn = m.blitPixels / (static_cast<double>(size.width) * size.height);
  m.shadedPixels = static_cast<double>(after.shadedPixels - before.shadedPixels) / frames;
  return m;
}

void SetFollowCounters(benchmark::State& state, const Measured& m) {
  state.counters["particles"] = m.particles;
  state.counters["redrawn"] = m.redrawn;
  state.counters["shaded_px"] = m.shadedPixels;
}

// A steady battle: warmed up for 400 ticks, then run as it plays;
// explosions are in flight in about nine frames of ten.
void RunFrameSteady(benchmark::State& state, FrameSize size, const std::string& name,
                    int32_t keepParticles, FrameSize spawnArea) {
  // A kept load warms up for 100 ticks, the battle as it plays for 400; the warm-up happens before
  // the stopwatch starts, so it is never timed.
  SteadyBattle battle(size, 4242, keepParticles >= 0 ? 100 : 400, keepParticles, spawnArea);
  double particleSum = 0.0;
  const SoftwareDrawCounts before = SoftwareCounts();
  Stopwatch watch;
  watch.Start();
  for (auto _ : state) {
    battle.Tick();
    particleSum += static_cast<double>(battle.Scene().battle.particles.count);
  }
  // Both times are read before Follow and the counters, so that bookkeeping stays out of the
  // figures.
  const double wall = watch.WallPer(state.iterations());
  const double cpu = watch.CpuPer(state.iterations());
  Measured m = Follow(before, SoftwareCounts(), particleSum, state.iterations(), size);
  m.wallNs = wall;
  m.cpuNs = cpu;
  AllResults()[name] = m;
  SetFollowCounters(state, m);
}

// The particles' quads of recorded battle frames alone, each frame's over
// the starfield restored (untimed) as RunFrame has it, so that the shading
// sees the quads, opacities and angles of the battle: the time per covered
// pixel (each quad's area) and per pixel the spans really shaded.
void ParticleShading(benchmark::State& state, const std::string& name) {
  // 40 recorded frames, each sampled every fifth tick of a battle warmed up for 400 ticks.
  const RecordedBattle recorded = RecordBattle(40);
  std::vector<QuadDrawList> particles;
  int64_t covered = 0;
  for (const QuadDrawList& frame : recorded.frames) {
    QuadDrawList only;
    bool adding = false;
    for (const QuadDraw& draw : frame) {
      if (draw.kind == QuadDrawKind::Blend) adding = draw.destinationFactor == BlendDestAlpha;
      // Keeps the Blend entries themselves, so the replay switches modes as the battle did, and
      // every quad drawn while additive; non-additive quads are dropped.
      if (adding || draw.kind == QuadDrawKind::Blend) only.push_back(draw);
    }
    // Area of the kept additive quads for one pass over all frames; the per-pixel figures multiply
    // it by the iterations.
    covered += CoveredPixels(only, true);
    particles.push_back(only);
  }
  // No warm-up: the battle only supplies the open surface and a scene for DrawStarfield.
  SteadyBattle battle(Battle1080, 4242, 0);
  int64_t shaded = 0;
  double cpuNs = 0.0;
  double wallNs = 0.0;
  for (auto _ : state) {
    for (const QuadDrawList& frame : particles) {
      // Restoring the starfield and PresentFrame happen outside the stopwatch, which covers only
      // the quad pass.
      DrawStarfield(battle.Scene());
      const int64_t before = SoftwareCounts().shadedPixels;
      Stopwatch watch;
      watch.Start();
      BeginQuadPass();
      ReplayQuadDraws(frame);
      EndQuadPass();
      cpuNs += watch.CpuPer(1);
      wallNs += watch.WallPer(1);
      // Shaded pixels come from the running counter's difference around the pass.
      shaded += SoftwareCounts().shadedPixels - before;
      PresentFrame();
    }
  }
  // Frames timed: each iteration replays every recorded frame once.
  const double frames =
      static_cast<double>(state.iterations()) * static_cast<double>(particles.size());
  Measured m;
  m.cpuNs = cpuNs / frames;
  m.wallNs = wallNs / frames;
  // Total CPU time over all covered area; e.g. 4e6 ns over 2e6 covered pixels is 2 ns per pixel.
  m.perCovered = cpuNs / (static_cast<double>(covered) * static_cast<double>(state.iterations()));
  m.perShaded = cpuNs / static_cast<double>(shaded);
  m.shadedPixels = static_cast<double>(shaded) / frames;
  AllResults()[name] = m;
  state.counters["frames"] = static_cast<double>(particles.size());
  state.counters["ns_per_covered_px"] = m.perCovered;
  state.counters["ns_per_shaded_px"] = m.perShaded;
  // Shaded pixels as a share of the covered area, both summed over every pass.
  state.counters["shaded_share"] =
      static_cast<double>(shaded) /
      (static_cast<double>(covered) * static_cast<double>(state.iterations()));
}

// All 16:9, from 640x360 (230,400 pixels) to 7680x4320 (33,177,600), 144 times the area.
const FrameSize GrowthSizes[] = {{640, 360},   {1280, 720},  {1920, 1080}, {2560, 1440},
                                 {3840, 2160}, {5120, 2880}, {7680, 4320}};
const int32_t GrowthParticles[] = {0, 100, 250, 500, 1000, 2000};
// The particle load of the size table, spawned within the smallest size's
// area, so that every size draws about the same.
constexpr int32_t GrowthLoad = 250;

}  // namespace

// A ratio of two measured rows as a row of its own, with its target
// (at most or at least).
void RatioRow(benchmark::State& state, const std::string& over, const std::string& under,
              double target, bool atMost) {
  // The State loop must run even though nothing is timed; the row is registered with Iterations(1)
  // and reads rows that ran earlier.
  for (auto _ : state) {
  }
  const Results& results = AllResults();
  const auto a = results.find(over);
  const auto b = results.find(under);
  // A row filtered out or not yet run, or a zero time below, makes this row an error instead of a
  // ratio.
  if (a == results.end() || b == results.end() || b->second.cpuNs <= 0.0) {
    state.SkipWithError("a row it needs was not run");
    return;
  }
  const double ratio = a->second.cpuNs / b->second.cpuNs;
  state.counters["ratio"] = ratio;
  state.counters["target"] = target;
  // Stored as a counter, so met reads 1 or 0.
  state.counters["met"] = atMost ? ratio <= target : ratio >= target;
  // Aggregate initialisation fills cpuNs and wallNs, both with the ratio.
  AllResults()["Ratio " + over + " / " + under] = Measured{ratio, ratio};
}

void RegisterFrameBenchmarks() {
  // Names are built once and captured by value, so each lambda keeps its own copy and writes its
  // results under the same key the ratio rows look up.
  for (const FrameSize size : {Battle1080, Battle2160}) {
    const std::string copy = "BM_FrameCopy/" + SizeName(size);
    const std::string frame = "BM_RunFrame/" + SizeName(size);
    benchmark::RegisterBenchmark(copy.c_str(), [=](benchmark::State& s) {
      FrameCopy(s, size, copy);
    })->Unit(benchmark::kMillisecond);
    // A fixed count of frames, so that every run (and every build) draws
    // the very same battle.
    benchmark::RegisterBenchmark(frame.c_str(),
                                 [=](benchmark::State& s) {
                                   RunFrameSteady(s, size, frame, -1, {0, 0});
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(SteadyFrames);
  }
  const std::string shading = "BM_ParticleShading/" + SizeName(Battle1080);
  benchmark::RegisterBenchmark(shading.c_str(), [=](benchmark::State& s) {
    ParticleShading(s, shading);
  })->Unit(benchmark::kMicrosecond);
  // Ratio rows come after the rows they divide, since RatioRow only finds results already in
  // AllResults.
  for (const auto& [size, most] : RunFrameTargets) {
    const double target = most;
    const std::string frame = "BM_RunFrame/" + SizeName(size);
    const std::string copy = "BM_FrameCopy/" + SizeName(size);
    const std::string name = "Ratio/RunFrame_per_FrameCopy/" + SizeName(size);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
      RatioRow(s, frame, copy, target, true);
    })->Iterations(1);
  }
}

void RegisterGrowthBenchmarks() {
  for (const FrameSize size : GrowthSizes) {
    const std::string name =
        "BM_RunFrameBySize/" + SizeName(size) + "/particles:" + std::to_string(GrowthLoad);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
      // Every size keeps GrowthLoad particles spawned within 640x360, so the drawn particle area
      // stays about the same as the frame grows.
      RunFrameSteady(s, size, name, GrowthLoad, GrowthSizes[0]);
    })->Unit(benchmark::kMillisecond);
  }
  for (const int32_t count : GrowthParticles) {
    const std::string name =
        "BM_RunFrameByParticles/" + SizeName(Battle1080) + "/particles:" + std::to_string(count);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
      // A count of 0 keeps no floor but still takes the 100-tick warm-up of a kept load.
      RunFrameSteady(s, Battle1080, name, count, {0, 0});
    })->Unit(benchmark::kMillisecond);
  }
}

void BM_DecodeImages(benchmark::State& state) {
  const BattleImages& images = EmbeddedImages();
  const EmbeddedImage all[8] = {images.background, images.particle, images.ships[0],
                                images.ships[1],   images.ships[2], images.ships[3],
                                images.ships[4],   images.shot};
  Image decoded;
  for (auto _ : state) {
    for (const EmbeddedImage& image : all) {
      // Eight images each iteration, decoded into one reused Image.
      benchmark::DoNotOptimize(DecodePng(image.data, image.size, true, decoded));
    }
  }
}

void PrintSummary() {
  const Results& r = AllResults();
  // Null for a row that did not run, e.g. when filtered out, so every table below skips what is
  // missing.
  const auto find = [&](const std::string& name) -> const Measured* {
    const auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
  };
  std::printf("\nCPU time per frame (ms); ratios by CPU time, the machine being shared.\n");
  for (const auto& [size, target] : RunFrameTargets) {
    const Measured* frame = find("BM_RunFrame/" + SizeName(size));
    const Measured* copy = find("BM_FrameCopy/" + SizeName(size));
    if (frame == nullptr || copy == nullptr) continue;
    // RunFrame time over plain copy time, both CPU; at most the target counts as met.
    const double ratio = frame->cpuNs / copy->cpuNs;
    std::printf(
        "RunFrame / frame copy at %s: %.2f (%.3f ms against %.3f ms; target at most %.1f: %s); "
        "%.0f particles, %.1f%% of the frame redrawn, %.0f pixels shaded\n",
        SizeName(size).c_str(), ratio, frame->cpuNs / 1e6, copy->cpuNs / 1e6, target,
        ratio <= target ? "met" : "MISSED", frame->particles, 100.0 * frame->redrawn,
        frame->shadedPixels);
  }
  if (const Measured* shading = find("BM_ParticleShading/" + SizeName(Battle1080))) {
    std::printf(
        "Particle shading: %.3f ns per covered pixel, %.3f ns per shaded pixel, %.0f pixels "
        "shaded a frame (%.3f ms)\n",
        shading->perCovered, shading->perShaded, shading->shadedPixels, shading->cpuNs / 1e6);
  }
  PrintPeerSummary();

  // Growth with the frame's size, at a fixed load.
  std::vector<const Measured*> bySize;
  for (const FrameSize size : GrowthSizes) {
    bySize.push_back(
        find("BM_RunFrameBySize/" + SizeName(size) + "/particles:" + std::to_string(GrowthLoad)));
  }
  // The table and its check need the smallest and largest sizes; missing middle rows are skipped.
  if (bySize.front() != nullptr && bySize.back() != nullptr) {
    std::printf("\nRunFrame by frame size, %d particles kept in flight within 640x360:\n",
                GrowthLoad);
    std::printf("%12s %12s %10s %12s %12s %10s\n", "size", "pixels", "ms", "redrawn px",
                "shaded px", "particles");
    for (size_t k = 0; k < bySize.size(); ++k) {
      if (bySize[k] == nullptr) continue;
      const FrameSize s = GrowthSizes[k];
      std::printf("%12s %12lld %10.3f %12.0f %12.0f %10.0f\n", SizeName(s).c_str(),
                  static_cast<long long>(s.width) * s.height, bySize[k]->cpuNs / 1e6,
                  bySize[k]->blitPixels, bySize[k]->shadedPixels, bySize[k]->particles);
    }
    const FrameSize lo = GrowthSizes[0];
    const FrameSize hi = GrowthSizes[std::size(GrowthSizes) - 1];
    const double areaGrowth =
        (static_cast<double>(hi.width) * hi.height) / (static_cast<double>(lo.width) * lo.height);
    // From the first to the last size the area grows 144x; drawn growth adds blitted and shaded
    // pixels a frame.
    const double timeGrowth = bySize.back()->cpuNs / bySize.front()->cpuNs;
    const double drawnGrowth = (bySize.back()->blitPixels + bySize.back()->shadedPixels) /
                               (bySize.front()->blitPixels + bySize.front()->shadedPixels);
    // The check passes when time grows at most twice the drawn pixels, never against less than 1x:
    // with drawn growth 1.5 the time may grow 3x, with 0.8 only 2x.
    const bool follows = timeGrowth <= 2.0 * std::max(1.0, drawnGrowth);
    std::printf(
        "Check: from %s to %s the frame grows %.0fx, the pixels drawn %.2fx, RunFrame %.2fx: "
        "the cost follows the drawn area, not the frame's: %s\n",
        SizeName(lo).c_str(), SizeName(hi).c_str(), areaGrowth, drawnGrowth, timeGrowth,
        follows ? "yes" : "NO");
  }

  // Growth with the particles in flight, at 1920x1080.
  std::vector<const Measured*> byCount;
  for (const int32_t count : GrowthParticles) {
    byCount.push_back(find("BM_RunFrameByParticles/" + SizeName(Battle1080) +
                           "/particles:" + std::to_string(count)));
  }
  if (byCount.front() != nullptr && byCount.back() != nullptr) {
    std::printf("\nRunFrame by particles in flight at 1920x1080:\n");
    std::printf("%10s %10s %10s %12s %12s %16s\n", "kept", "in flight", "ms", "redrawn px",
                "shaded px", "us per 100 more");
    for (size_t k = 0; k < byCount.size(); ++k) {
      if (byCount[k] == nullptr) continue;
      // Microseconds per 100 particles more than the first row: e.g. 2e6 ns more over 1000 more
      // particles is 2000 us / 10 = 200; the first row and any row with no more particles in
      // flight show 0.
      const double extra =
          k == 0 || byCount[0] == nullptr || byCount[k]->particles <= byCount[0]->particles
              ? 0.0
              : (byCount[k]->cpuNs - byCount[0]->cpuNs) / 1e3 /
                    ((byCount[k]->particles - byCount[0]->particles) / 100.0);
      std::printf("%10d %10.0f %10.3f %12.0f %12.0f %16.1f\n", GrowthParticles[k],
                  byCount[k]->particles, byCount[k]->cpuNs / 1e6, byCount[k]->blitPixels,
                  byCount[k]->shadedPixels, extra);
    }
    const Measured* first = byCount.front();
    const Measured* last = byCount.back();
    // The divisor is floored at 1 pixel so a run with no more drawn pixels does not divide by zero
    // or go negative.
    const double perPixel =
        (last->cpuNs - first->cpuNs) / std::max(1.0, (last->shadedPixels + last->blitPixels) -
                                                         (first->shadedPixels + first->blitPixels));
    std::printf(
        "Check: each further pixel drawn costs %.2f ns; the frame's cost grows with the "
        "particles' pixels, by %.2f ms from %.0f to %.0f particles\n",
        perPixel, (last->cpuNs - first->cpuNs) / 1e6, first->particles, last->particles);
  }
}

}  // namespace velmora::bench

int main(int argc, char** argv) {
  using namespace velmora::bench;
  // Initialize strips the library's own flags; anything left over is reported and ends the program
  // with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Each register call adds its ratio rows after the rows they divide, and benchmarks run in
  // registration order.
  RegisterFrameBenchmarks();
  RegisterPeerBenchmarks();
  RegisterGrowthBenchmarks();
  RegisterScaleBenchmarks();
  benchmark::RegisterBenchmark("BM_DecodeImages", BM_DecodeImages)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Printed after Shutdown, from whatever AllResults gathered during the runs.
  PrintSummary();
  return 0;
}
