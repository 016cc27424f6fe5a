// The software renderer's costs at the battle's size: the starfield copy
// against a plain memcpy of the frame, and the quads a busy frame draws.
//
//   velmora_bench --benchmark_filter=Render
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "assets/assets.h"
#include "imaging/png.h"
#include "platform/render.h"
#include "raster/damage.h"
#include "raster/frame.h"
#include "raster/spans.h"

namespace velmora {
namespace {

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;
constexpr SpriteFlags KeepAll = SpriteQuadCapable | SpriteKeepAlpha;

struct QuadPlacement {
  int32_t x, y, size, opacity;
  float degrees;
};

// Quads spread over the frame at random angles, as an explosion-heavy frame
// has them; the same list every run.
std::vector<QuadPlacement> Scatter(int count, int32_t minSize, int32_t maxSize, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<QuadPlacement> out;
  for (int k = 0; k < count; ++k) {
    QuadPlacement q{};
    q.size = std::uniform_int_distribution<int32_t>(minSize, maxSize)(random);
    q.x = std::uniform_int_distribution<int32_t>(-20, Width - 50)(random);
    q.y = std::uniform_int_distribution<int32_t>(-20, Height - 50)(random);
    q.opacity = std::uniform_int_distribution<int32_t>(4, 196)(random);
    q.degrees = static_cast<float>(std::uniform_int_distribution<int32_t>(0, 360)(random));
    out.push_back(q);
  }
  return out;
}

void OpenFrame() {
  CloseRenderSurface();
  OpenRenderSurface(0, 0, 0, Width, Height, false, 0, 0);
  SetQuadSmoothing(1);
  RegisterPngDecoder();
}

SpriteId Background() {
  const EmbeddedImage& image = EmbeddedImages().background;
  return DecodeSprite(AnyId, image.data, image.size, SpriteNoFlags);
}

void DrawQuads(QuadId quad, const std::vector<QuadPlacement>& quads) {
  for (const QuadPlacement& q : quads) {
    SetQuadAngle(quad, 0.0f, AngleAbsolute);
    SetQuadSize(quad, q.size, q.size);
    SetQuadAngle(quad, q.degrees, AngleRelative);
    DrawQuad(quad, q.x, q.y, q.opacity);
  }
}

void RenderFrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> source(static_cast<size_t>(Width) * Height, 0x00102030u);
  std::vector<uint32_t> frame(source.size());
  for (auto _ : state) {
    std::memcpy(frame.data(), source.data(), frame.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size() * 4));
}
BENCHMARK(RenderFrameMemcpy)->Name("RenderFrameMemcpy/1920x1080")->Unit(benchmark::kMicrosecond);

void RenderBlitStarfield(benchmark::State& state) {
  OpenFrame();
  SetSoftwareDamageTracking(false);  // every blit a full copy
  const SpriteId sky = Background();
  for (auto _ : state) {
    BlitSprite(sky, 0, 0);
    benchmark::DoNotOptimize(SoftwareFramePixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{Width} * Height * 4);
  SetSoftwareDamageTracking(true);
  CloseRenderSurface();
}
BENCHMARK(RenderBlitStarfield)
    ->Name("RenderBlitStarfield/1920x1080")
    ->Unit(benchmark::kMicrosecond);

// ~150 turned 70 px quads, additive and bilinear. First argument 0: the
// particle image (its black ground is left out); 1: an image with no black
// texel at all, where every covered pixel is shaded. Second argument: the
// span level (0 scalar, 1 SSE2, 2 the widest the processor has).
void RenderParticleQuads(benchmark::State& state) {
  OpenFrame();
  SetSoftwareSpans(static_cast<SoftwareSpans>(state.range(1)));
  BlitSprite(Background(), 0, 0);
  QuadId quad = NoId;
  if (state.range(0) == 0) {
    const EmbeddedImage& image = EmbeddedImages().particle;
    quad = CreateQuad(AnyId, DecodeSprite(AnyId, image.data, image.size, KeepAll));
  } else {
    Image solid;
    solid.width = 64;
    solid.height = 64;
    solid.pixels.resize(64 * 64);
    for (size_t i = 0; i < solid.pixels.size(); ++i) {
      solid.pixels[i] = 0xFF000000u | static_cast<uint32_t>(0x203040u + i * 0x010203u) | 0x010101u;
    }
    std::vector<uint8_t> png;
    EncodePng(solid, true, png);
    quad = CreateQuad(AnyId, DecodeSprite(AnyId, png.data(), png.size(), KeepAll));
  }
  const std::vector<QuadPlacement> quads = Scatter(150, 68, 72, 11);
  int64_t area = 0;
  for (const QuadPlacement& q : quads) area += int64_t{q.size} * q.size;
  SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
  BeginQuadPass();
  for (auto _ : state) {
    DrawQuads(quad, quads);
    benchmark::ClobberMemory();
  }
  EndQuadPass();
  state.SetItemsProcessed(state.iterations() * area);  // covered pixels
  // Seconds per covered pixel, shown with an SI prefix (n = nanoseconds).
  state.counters["per_pixel"] =
      benchmark::Counter(static_cast<double>(state.iterations() * area),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  CloseRenderSurface();
  SetSoftwareSpans(SoftwareSpans::Widest);
}
BENCHMARK(RenderParticleQuads)
    ->Name("RenderParticleQuads/1920x1080")
    ->ArgNames({"solid", "spans"})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Args({0, 2})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

// One busy battle frame: the starfield copy, 20 shots and 12 ships mixed
// over it, then 250 particles added, all smoothed, as RunFrame draws them.
void RenderBattleFrame(benchmark::State& state) {
  OpenFrame();
  const BattleImages& images = EmbeddedImages();
  const SpriteId sky = Background();
  const QuadId ship =
      CreateQuad(AnyId, DecodeSprite(AnyId, images.ships[0].data, images.ships[0].size, KeepAll));
  const QuadId shot =
      CreateQuad(AnyId, DecodeSprite(AnyId, images.shot.data, images.shot.size, KeepAll));
  const QuadId particle =
      CreateQuad(AnyId, DecodeSprite(AnyId, images.particle.data, images.particle.size, KeepAll));
  std::vector<QuadPlacement> ships = Scatter(12, 48, 48, 3);
  for (QuadPlacement& s : ships) s.opacity = 255;
  std::vector<QuadPlacement> shots = Scatter(20, 24, 24, 5);
  for (QuadPlacement& s : shots) s.opacity = 255;
  const std::vector<QuadPlacement> particles = Scatter(static_cast<int>(state.range(0)), 64, 76, 7);
  for (auto _ : state) {
    BlitSprite(sky, 0, 0);
    BeginQuadPass();
    DrawQuads(shot, shots);
    DrawQuads(ship, ships);
    SetQuadBlending(BlendSrcAlpha, BlendDestAlpha);
    DrawQuads(particle, particles);
    SetQuadBlending(BlendSrcAlpha, BlendInvSrcAlpha);
    EndQuadPass();
    PresentFrame();
    benchmark::ClobberMemory();
  }
  CloseRenderSurface();
}
BENCHMARK(RenderBattleFrame)
    ->Name("RenderBattleFrame/1920x1080")
    ->ArgName("particles")
    ->Arg(80)
    ->Arg(250)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
