// A peer, side by side: pixman draws the very same quad draws of the same
// recorded battle frames with its own affine transforms, bilinear filtering
// and OVER / ADD operators, onto a frame of the same format (x8r8g8b8), and
// the benchmark prints our time and pixman's with their ratio: the quads
// alone, and whole frames, starfield included. pixman is the benchmark's
// alone; the programs never link it.
//
// Before the times mean anything the pictures must agree: every recorded
// frame is drawn by both from the same starfield and compared, and the
// differences (rounding, and the quads' edges, where pixman fades the image
// out and we clamp to its edge texels) are printed.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "base/float_math.h"
#include "bench/bench_battle.h"
#include "imaging/png.h"
#include "imaging/quad_geometry.h"
#include "platform/render.h"
#include "raster/damage.h"
#include "raster/frame.h"
#include "shell/sprite_loading.h"

namespace velmora::bench {

namespace {

constexpr FrameSize PeerSize{1920, 1080};
constexpr int PeerFrames = 40;

// The battle's images as pixman holds them: premultiplied a8r8g8b8.
struct PeerImage {
  std::vector<uint32_t> pixels;
  pixman_image_t* image = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

void MakePeerImage(const EmbeddedImage& png, bool keepAlpha, PeerImage& out) {
  Image decoded;
  DecodePng(png.data, png.size, keepAlpha, decoded);
  out.width = decoded.width;
  out.height = decoded.height;
  out.pixels.resize(decoded.pixels.size());
  for (size_t i = 0; i < decoded.pixels.size(); ++i) {
    const uint32_t p = decoded.pixels[i];
    const uint32_t a = p >> 24;
    uint32_t q = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
      q |= (((p >> shift) & 0xFFu) * a + 127u) / 255u << shift;
    out.pixels[i] = q;
  }
  out.image = pixman_image_create_bits(keepAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, out.width,
                                       out.height, out.pixels.data(), out.width * 4);
  if (keepAlpha) pixman_image_set_filter(out.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

struct Peer {
  RecordedBattle recorded;
  PeerImage starfield;
  PeerImage particle;
  PeerImage ships[5];
  PeerImage shot;
  pixman_image_t* opacity[256] = {};  // solid masks
  std::vector<uint32_t> frame;
  pixman_image_t* target = nullptr;
  // How close the pictures are, over every recorded frame.
  double largestDifference = 0.0;
  double meanDifference = 0.0;  // per channel
  double shareOver4 = 0.0;      // pixels with a channel off by more than 4
  double shareDiffering = 0.0;  // pixels not identical
  double shareDrawn = 0.0;      // pixels our quads changed from the starfield
  bool compared = false;

  Peer() : recorded(RecordBattle(PeerFrames)) {
    const BattleImages& images = EmbeddedImages();
    MakePeerImage(images.background, false, starfield);
    MakePeerImage(images.particle, true, particle);
    for (int k = 0; k < 5; ++k) MakePeerImage(images.ships[k], true, ships[k]);
    MakePeerImage(images.shot, true, shot);
    for (int a = 0; a < 256; ++a) {
      const pixman_color_t colour{0, 0, 0, static_cast<uint16_t>(a * 257)};
      opacity[a] = pixman_image_create_solid_fill(&colour);
    }
    frame.assign(static_cast<size_t>(PeerSize.width) * PeerSize.height, 0u);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, PeerSize.width, PeerSize.height,
                                      frame.data(), PeerSize.width * 4);
  }
  ~Peer() {
    pixman_image_unref(target);
    for (pixman_image_t* mask : opacity) pixman_image_unref(mask);
    for (PeerImage* image :
         {&starfield, &particle, &ships[0], &ships[1], &ships[2], &ships[3], &ships[4], &shot}) {
      pixman_image_unref(image->image);
    }
  }

  const PeerImage* ImageOf(int32_t quad) const {
    if (quad == 0) return &particle;
    if (quad == recorded.shotQuad) return &shot;
    for (int k = 0; k < 5; ++k) {
      if (quad == recorded.shipQuads[k]) return &ships[k];
    }
    return nullptr;
  }

  void DrawStarfield() {
    pixman_image_composite32(PIXMAN_OP_SRC, starfield.image, nullptr, target, 0, 0, 0, 0, 0, 0,
                             PeerSize.width, PeerSize.height);
  }

  // The quads of one frame, on the same float corners as the render core
  // computes them; the image laid edge to edge on each.
  void DrawQuads(const QuadDrawList& draws) {
    pixman_op_t op = PIXMAN_OP_OVER;
    for (const QuadDraw& draw : draws) {
      if (draw.kind == QuadDrawKind::Blend) {
        op = draw.destinationFactor == BlendDestAlpha ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
        continue;
      }
      const PeerImage* image = ImageOf(draw.quad);
      if (image == nullptr || draw.width <= 0 || draw.height <= 0) continue;
      const QuadCorners c = QuadCornerOffsets(draw.width, draw.height, Radians(draw.degrees));
      double x[4];
      double y[4];
      double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
      for (int k = 0; k < 4; ++k) {
        x[k] = static_cast<double>(c.x[k] + static_cast<float>(draw.x));
        y[k] = static_cast<double>(c.y[k] + static_cast<float>(draw.y));
        left = std::min(left, x[k]);
        right = std::max(right, x[k]);
        top = std::min(top, y[k]);
        bottom = std::max(bottom, y[k]);
      }
      // Texel space to the frame: origin at the top-left corner, the image's
      // width along the top side and its height along the left side; pixman
      // wants the inverse, from the frame to texel space.
      const double ax = (x[TopRight] - x[TopLeft]) / image->width;
      const double ay = (y[TopRight] - y[TopLeft]) / image->width;
      const double bx = (x[BottomLeft] - x[TopLeft]) / image->height;
      const double by = (y[BottomLeft] - y[TopLeft]) / image->height;
      const double det = ax * by - bx * ay;
      if (det == 0.0) continue;
      const double ia = by / det, ib = -bx / det, ic = -ay / det, id = ax / det;
      pixman_transform_t transform;
      pixman_transform_init_identity(&transform);
      transform.matrix[0][0] = pixman_double_to_fixed(ia);
      transform.matrix[0][1] = pixman_double_to_fixed(ib);
      transform.matrix[0][2] = pixman_double_to_fixed(-(ia * x[TopLeft] + ib * y[TopLeft]));
      transform.matrix[1][0] = pixman_double_to_fixed(ic);
      transform.matrix[1][1] = pixman_double_to_fixed(id);
      transform.matrix[1][2] = pixman_double_to_fixed(-(ic * x[TopLeft] + id * y[TopLeft]));
      pixman_image_set_transform(image->image, &transform);
      const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(left)));
      const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(top)));
      const int32_t x1 = std::min(PeerSize.width, static_cast<int32_t>(std::ceil(right)));
      const int32_t y1 = std::min(PeerSize.height, static_cast<int32_t>(std::ceil(bottom)));
      if (x0 >= x1 || y0 >= y1) continue;
      pixman_image_composite32(op, image->image, opacity[draw.opacity & 0xFF], target, x0, y0, 0, 0,
                               x0, y0, x1 - x0, y1 - y0);
    }
  }
};

Peer& ThePeer() {
  static Peer peer;
  return peer;
}

// Our renderer, on the same draws: a 1920x1080 surface with the battle's
// sprites loaded as the battle loads them (quad ids as recorded).
struct Ours {
  BattleScene scene;
  Ours() {
    OpenRenderSurface(0, 0, 0, PeerSize.width, PeerSize.height, true, 0, 0);
    ShowStarfield(scene, EmbeddedImages());
    LoadBattleSprites(scene, EmbeddedImages());
  }
  ~Ours() { CloseRenderSurface(); }
};

// Draws every recorded frame both ways from the starfield and compares.
void Compare(Peer& peer) {
  if (peer.compared) return;
  Ours ours;
  SetSoftwareDamageTracking(false);
  double sum = 0.0;
  int64_t over4 = 0, differing = 0, drawn = 0;
  Image star;
  DecodePng(EmbeddedImages().background.data, EmbeddedImages().background.size, false, star);
  const size_t count = peer.frame.size();
  for (const QuadDrawList& draws : peer.recorded.frames) {
    DrawStarfield(ours.scene);
    BeginQuadPass();
    ReplayQuadDraws(draws);
    EndQuadPass();
    peer.DrawStarfield();
    peer.DrawQuads(draws);
    const uint32_t* mine = SoftwareFramePixels();
    for (size_t i = 0; i < count; ++i) {
      const uint32_t a = mine[i];
      const uint32_t b = peer.frame[i] & 0x00FFFFFFu;
      drawn += a != (star.pixels[i] & 0x00FFFFFFu);
      if (a == b) continue;
      ++differing;
      int largest = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFFu) -
                               static_cast<int>((b >> shift) & 0xFFu));
        largest = std::max(largest, d);
        sum += d;
      }
      over4 += largest > 4;
      peer.largestDifference = std::max(peer.largestDifference, static_cast<double>(largest));
    }
  }
  SetSoftwareDamageTracking(true);
  const double pixels =
      static_cast<double>(count) * static_cast<double>(peer.recorded.frames.size());
  peer.meanDifference = sum / (3.0 * pixels);
  peer.shareOver4 = static_cast<double>(over4) / pixels;
  peer.shareDiffering = static_cast<double>(differing) / pixels;
  peer.shareDrawn = static_cast<double>(drawn) / pixels;
  peer.compared = true;
}

// One iteration draws all the recorded frames; times are kept per frame.
// Quads alone: the recorded draws over whatever the frame holds. Whole
// frames: ours as RunFrame draws them (the starfield blit, tracked, the
// quads, the present), pixman's starfield composited in full first.
void PeerDraws(benchmark::State& state, const std::string& name, bool pixman, bool whole) {
  Peer& peer = ThePeer();
  Compare(peer);
  Ours ours;
  if (pixman) peer.DrawStarfield();
  Stopwatch watch;
  watch.Start();
  for (auto _ : state) {
    for (const QuadDrawList& draws : peer.recorded.frames) {
      if (pixman) {
        if (whole) peer.DrawStarfield();
        peer.DrawQuads(draws);
        continue;
      }
      if (whole) DrawStarfield(ours.scene);
      BeginQuadPass();
      ReplayQuadDraws(draws);
      EndQuadPass();
      if (whole) PresentFrame();
    }
    benchmark::ClobberMemory();
  }
  const int64_t frames = state.iterations() * static_cast<int64_t>(peer.recorded.frames.size());
  AllResults()[name] = Measured{watch.CpuPer(frames), watch.WallPer(frames)};
  if (pixman) {
    state.counters["max_diff"] = peer.largestDifference;
    state.counters["px_over_4"] = peer.shareOver4;
  }
}

std::string PeerName(const char* what, const char* who) {
  return std::string("BM_Peer") + what + "/" + SizeName(PeerSize) + "/" + who;
}

}  // namespace

void RegisterPeerBenchmarks() {
  for (const char* what : {"Quads", "Frames"}) {
    const std::string ours = PeerName(what, "velmora");
    const std::string pixman = PeerName(what, "pixman");
    const bool whole = std::string(what) == "Frames";
    benchmark::RegisterBenchmark(ours.c_str(), [=](benchmark::State& s) {
      PeerDraws(s, ours, false, whole);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(pixman.c_str(), [=](benchmark::State& s) {
      PeerDraws(s, pixman, true, whole);
    })->Unit(benchmark::kMillisecond);
    const std::string ratio =
        std::string("Ratio/pixman_per_velmora/") + what + "/" + SizeName(PeerSize);
    benchmark::RegisterBenchmark(ratio.c_str(), [=](benchmark::State& s) {
      RatioRow(s, pixman, ours, 10.0, false);
    })->Iterations(1);
  }
}

void PrintPeerSummary() {
  const Results& r = AllResults();
  const Peer* peer = nullptr;
  for (const char* what : {"Quads", "Frames"}) {
    const auto ours = r.find(PeerName(what, "velmora"));
    const auto pixman = r.find(PeerName(what, "pixman"));
    if (ours == r.end() || pixman == r.end()) continue;
    peer = &ThePeer();
    const double ratio = pixman->second.cpuNs / ours->second.cpuNs;
    std::printf(
        "pixman / velmora, %s of the same %d battle frames: %.1fx (%.3f ms against %.3f ms a "
        "frame; target at least 10x: %s)\n",
        std::string(what) == "Quads" ? "the quads" : "whole frames (starfield included)",
        PeerFrames, ratio, pixman->second.cpuNs / 1e6, ours->second.cpuNs / 1e6,
        ratio >= 10.0 ? "met" : "MISSED");
  }
  if (peer != nullptr && peer->compared) {
    std::printf(
        "pixman's picture against ours: %.2f%% of pixels differ at all, %.3f%% by more than 4 in "
        "a channel, at most %.0f; mean difference %.4f per channel (our quads change %.1f%% of "
        "the frame)\n",
        100.0 * peer->shareDiffering, 100.0 * peer->shareOver4, peer->largestDifference,
        peer->meanDifference, 100.0 * peer->shareDrawn);
  }
}

}  // namespace velmora::bench
