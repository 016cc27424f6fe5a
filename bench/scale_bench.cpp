// What a further monitor costs the presenter: each tick's changed parts of a
// 1920x1080 battle frame scaled onto a monitor of another size, as the
// presenters write them (PresentChanges), against the frame alone. The
// battle's ticks are not timed; per tick, the scaled pixels and the time
// each costs are printed beside the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_battle.h"
#include "raster/damage.h"
#include "raster/frame.h"
#include "raster/frame_scale.h"

namespace velmora::bench {

namespace {

constexpr FrameSize Source{1920, 1080};
constexpr FrameSize Monitors[] = {{2560, 1440}, {1280, 1024}, {3840, 2160}};

struct ScaleTarget {
  FrameScaler* scaler;
  std::vector<uint32_t>* pixels;
  FrameSize size;
  int64_t written;
};

void ScaleChanges(benchmark::State& state, FrameSize monitor) {
  SteadyBattle battle(Source, 4242, 400);
  FrameScaler scaler;
  std::vector<uint32_t> pixels(static_cast<size_t>(monitor.width) * monitor.height);
  ScaleTarget target{&scaler, &pixels, monitor, 0};
  // The monitor first shows the whole frame, as a presenter's first present.
  ScaleFrame(scaler, SoftwareFramePixels(), Source.width, Source.height, Source.width,
             pixels.data(), monitor.width, monitor.height, monitor.width);
  ChangePresenter presenter;
  presenter.context = &target;
  presenter.write = [](void* context, const SoftwareRect& part) {
    auto& t = *static_cast<ScaleTarget*>(context);
    ScaleFrameRect(*t.scaler, SoftwareFramePixels(), Source.width, Source.height, Source.width,
                   t.pixels->data(), t.size.width, t.size.height, t.size.width, part);
    t.written += int64_t{part.width} * part.height;
  };
  presenter.put = [](void*, const SoftwareRect&) { return true; };
  presenter.putPixels = 2000;
  for (auto _ : state) {
    state.PauseTiming();
    battle.Tick();
    state.ResumeTiming();
    PresentChanges(scaler, Source.width, Source.height, monitor.width, monitor.height,
                   SoftwarePresentDamage(), presenter);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  const double ticks = static_cast<double>(state.iterations());
  state.counters["scaled_px"] = static_cast<double>(target.written) / ticks;
  state.counters["ns_per_px"] = benchmark::Counter(
      static_cast<double>(target.written) / ticks,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void RegisterScaleBenchmarks() {
  for (const FrameSize monitor : Monitors) {
    const std::string name = "BM_ScaleChanges/" + SizeName(Source) + "/to:" + SizeName(monitor);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& s) { ScaleChanges(s, monitor); })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(1000);
  }
}

}  // namespace velmora::bench
