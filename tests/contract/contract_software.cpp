// The contract test's hooks on the software backend: the frame in memory.
#include "platform/render.h"
#include "raster/frame.h"
#include "tests/contract/render_contract.h"

namespace velmora::contract {

bool OpenSurface(int32_t width, int32_t height) {
  return OpenRenderSurface(0, 0, 0, width, height, true, 0, 0);
}

bool ReadFrame(Image& frame) {
  const uint32_t* pixels = SoftwareFramePixels();
  if (pixels == nullptr) return false;
  frame.width = FrameWidth();
  frame.height = FrameHeight();
  frame.pixels.assign(pixels, pixels + static_cast<size_t>(frame.width) * frame.height);
  for (uint32_t& p : frame.pixels) p |= 0xFF000000u;
  return true;
}

int32_t ShadingTolerance() { return 0; }

}  // namespace velmora::contract
