// velmora-web: the battle for a web page, compiled to WebAssembly. The page
// (web/page.js) calls these entry points; the software renderer draws every
// frame and the page puts the presented ones on its canvas.
//
//   velmora_start(width, height, seed)  a fresh battle in a frame of that size
//   velmora_advance(now)                the ticks due at this animation frame
//   velmora_run(frames)                 that many ticks at once, unpaced
//   velmora_picture()                   the newest presented frame as RGBA bytes
//   velmora_picture_rects()             the parts of it that changed: count, then x, y, w, h
//   velmora_seen()                      the page is seen again: the next picture is the
//                                       whole frame, and the tick clock starts afresh
//   velmora_stop()                      ends the battle and frees its frame
//   velmora_max_frame_side()            the largest width or height velmora_start takes
//
// While the page is hidden it calls nothing: the battle holds still, and
// nothing is drawn or converted.
//
// The battle is started and stepped exactly as velmora-render does it, so a
// page and velmora-render with the same seed and size show the same pixels.
#include <cstdint>
#include <random>

#include "assets/assets.h"
#include "platform/render.h"
#include "platform/web/canvas_frame.h"
#include "platform/web/frame_pacing.h"
#include "shell/battle_frame.h"

namespace velmora {
namespace {

struct WebBattle {
  BattleScene scene;
  std::mt19937 engine;
  FramePacer pacer;
  bool running = false;
};

WebBattle Web;

void Stop() {
  if (Web.running) ShutdownParticles(Web.scene.battle);
  Web.scene = BattleScene{};
  Web.pacer = FramePacer{};
  Web.running = false;
  CloseCanvasFrame();
  CloseRenderSurface();
}

}  // namespace
}  // namespace velmora

using velmora::Web;

extern "C" {

// 1 when the battle runs with its first picture (the starfield) ready for
// velmora_picture; 0 when no frame of that size can be had, and nothing runs.
int32_t velmora_start(int32_t width, int32_t height, uint32_t seed) {
  using namespace velmora;
  Stop();
  if (width < 1 || height < 1 || width > MaxFrameSide || height > MaxFrameSide) return 0;
  if (!OpenRenderSurface(0, 0, 0, width, height, true, 0, 0)) return 0;
  if (!OpenCanvasFrame(width, height)) {
    CloseRenderSurface();
    return 0;
  }
  Web.engine.seed(seed);
  StartBattleScene(Web.scene, EmbeddedImages(), width, height, MersenneSource(Web.engine));
  Web.running = true;
  return 1;
}

// Runs the ticks due at the animation frame stamped `now` (milliseconds);
// returns how many ran.
int32_t velmora_advance(double now) {
  if (!Web.running) return 0;
  const int32_t ticks = velmora::TicksDue(Web.pacer, now);
  for (int32_t i = 0; i < ticks; ++i) velmora::RunFrame(Web.scene);
  return ticks;
}

void velmora_run(int32_t frames) {
  if (!Web.running) return;
  for (int32_t i = 0; i < frames; ++i) velmora::RunFrame(Web.scene);
}

const uint8_t* velmora_picture() { return velmora::TakeCanvasPicture(); }

const int32_t* velmora_picture_rects() { return velmora::CanvasPictureRects(); }

// The battle resumes where it stood: the first animation frame runs one
// tick, with nothing caught up for the time the page was hidden.
void velmora_seen() {
  Web.pacer = velmora::FramePacer{};
  velmora::ShowWholeCanvas();
}

void velmora_stop() { velmora::Stop(); }

int32_t velmora_max_frame_side() { return velmora::MaxFrameSide; }

}  // extern "C"
