// The contract test's hooks on the Windows render backend: a borderless
// window of the frame's size, and the frame read back: from the device on
// Direct3D 9, from memory on the software path (VELMORA_RENDERER=software),
// which must draw the reference's very bits.
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/win32/win32_render.h"
#include "tests/contract/render_contract.h"

namespace velmora::contract {

bool OpenSurface(int32_t width, int32_t height) {
  PreparePlatform();
  // One window serves every test; the surface is opened afresh in it.
  if (WindowHandle(0) == 0 &&
      !OpenSaverWindow(0, 0, 0, 256, 256, "Velmora contract", WindowStyle::Popup, 0)) {
    return false;
  }
  return OpenRenderSurface(WindowHandle(0), 0, 0, width, height, true, 0, 0);
}

bool ReadFrame(Image& frame) { return ReadFramePixels(frame); }

// Filtering and blending on the device may round a step or two away from
// the reference, and additive overlaps add those steps up.
int32_t ShadingTolerance() { return ActiveRenderPath() == RenderPath::Software ? 0 : 6; }

}  // namespace velmora::contract
