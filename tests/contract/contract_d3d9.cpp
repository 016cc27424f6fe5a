// The contract test's hooks on the Direct3D 9 backend: a borderless window of
// the frame's size, and the device's render target read back.
#include "platform/render.h"
#include "platform/saver_platform.h"
#include "platform/win32/d3d9_render.h"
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
int32_t ShadingTolerance() { return 6; }

}  // namespace velmora::contract
