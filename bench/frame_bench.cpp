// The cost of one battle frame against the floor every frame pays: a plain
// copy of a frame of the same size (the starfield is written every tick).
// Also the start-up cost of decoding the eight images.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "assets/assets.h"
#include "platform/render.h"
#include "shell/battle_frame.h"
#include "sprites/png.h"

namespace velmora {
namespace {

// Nanoseconds per iteration of each benchmark, kept for the closing ratio.
double CopyNanos[2] = {0.0, 0.0};
double FrameNanos[2] = {0.0, 0.0};
double AverageParticles[2] = {0.0, 0.0};

struct Size {
  int32_t width, height;
};
constexpr Size Sizes[2] = {{1920, 1080}, {3840, 2160}};

double NanosPerIteration(std::chrono::steady_clock::time_point start, benchmark::State& state) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() /
         static_cast<double>(state.iterations());
}

void BM_FrameCopy(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const size_t pixels = static_cast<size_t>(Sizes[index].width) * Sizes[index].height;
  std::vector<uint32_t> source(pixels, 0x00102030u), target(pixels);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), pixels * sizeof(uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  CopyNanos[index] = NanosPerIteration(start, state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixels * sizeof(uint32_t)));
}

// A steady battle: warmed up for 400 ticks, then run as it plays. Explosions
// are in flight in about nine frames of ten, some hundred particles on
// average at 1920x1080; the mean count is reported with the time.
void BM_RunFrame(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const Size size = Sizes[index];
  OpenRenderSurface(0, 0, 0, size.width, size.height, true, 0, 0);
  std::mt19937 engine(4242);
  BattleScene scene;
  StartBattleScene(scene, EmbeddedImages(), size.width, size.height, MersenneSource(engine));
  for (int i = 0; i < 400; ++i) RunFrame(scene);

  double particleSum = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    RunFrame(scene);
    particleSum += static_cast<double>(scene.battle.particles.count);
  }
  FrameNanos[index] = NanosPerIteration(start, state);
  AverageParticles[index] = particleSum / static_cast<double>(state.iterations());
  state.counters["particles"] = AverageParticles[index];
  ShutdownParticles(scene.battle);
  CloseRenderSurface();
}

void BM_DecodeImages(benchmark::State& state) {
  const BattleImages& images = EmbeddedImages();
  const EmbeddedImage all[8] = {images.background, images.particle, images.ships[0],
                                images.ships[1],   images.ships[2],  images.ships[3],
                                images.ships[4],   images.shot};
  Image decoded;
  for (auto _ : state) {
    for (const EmbeddedImage& image : all) {
      benchmark::DoNotOptimize(DecodePng(image.data, image.size, true, decoded));
    }
  }
}

BENCHMARK(BM_FrameCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using namespace velmora;
  for (size_t i = 0; i < 2; ++i) {
    if (CopyNanos[i] > 0.0 && FrameNanos[i] > 0.0) {
      std::printf("RunFrame / frame copy at %dx%d: %.2f (%.2f ms against %.2f ms, %.0f particles)%s\n",
                  Sizes[i].width, Sizes[i].height, FrameNanos[i] / CopyNanos[i], FrameNanos[i] / 1e6,
                  CopyNanos[i] / 1e6, AverageParticles[i],
                  i == 0 ? (FrameNanos[i] <= 2.0 * CopyNanos[i] ? "  [target 2x: met]"
                                                                 : "  [target 2x: missed]")
                         : "");
    }
  }
  return 0;
}
