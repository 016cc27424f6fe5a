// The battle frame at each span level, on the very ticks the web page's
// benchmark times (tools/web/bench.sh: seed 4242, ticks 401 to 800 at
// 1920x1080), so that what a frame costs in the browser is set beside the
// native cost measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/bench_battle.h"
#include "raster/spans.h"

namespace velmora::bench {
namespace {

void RunFrameAtSpans(benchmark::State& state) {
  SetSoftwareSpans(static_cast<SoftwareSpans>(state.range(0)));
  {
    SteadyBattle battle({1920, 1080}, 4242, 400);
    for (auto _ : state) battle.Tick();
  }
  SetSoftwareSpans(SoftwareSpans::Widest);
}
BENCHMARK(RunFrameAtSpans)
    ->Name("BM_RunFrameAtSpans/1920x1080")
    ->ArgName("spans")  // as SoftwareSpans: 0 scalar, 1 SSE2, 3 the widest, 4 portable 128-bit
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::bench
