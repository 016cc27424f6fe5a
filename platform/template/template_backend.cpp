// A new render backend starts here: copy this file into platform/NAME/,
// fill in each function, and build a library of it with the render core
// (see raster/CMakeLists.txt). The core (platform/render_core.cpp)
// already keeps the ids, quads, pass and blend state and every rule of
// platform/render.h; a backend only puts pixels where it is told to.
//
// As it stands the template draws nothing: a surface that exists, textures
// that hold only their size. The test build compiles it, so it always
// matches render_backend.h.
#include "platform/render_backend.h"

namespace velmora::backend {

// Whatever the backend needs to draw an image: a device texture, or texels
// in memory. The core holds it through a pointer and frees it with
// FreeTexture once no sprite or quad uses it.
struct Texture {
  int32_t width = 0;
  int32_t height = 0;
};

// Make the frame (width x height, black) and whatever presents it into
// `window`; with `stretch`, the frame is scaled onto the window's client
// area less the offsets, and follows its size. Return false when it cannot
// be had: the program then runs on without a picture.
bool OpenSurface(NativeWindow, int32_t, int32_t, int32_t, int32_t, bool, int32_t, int32_t) {
  return true;
}

// Release the frame and the device; every texture is already freed.
void CloseSurface() {}

// Begin the frame's drawing if needed. Return false while the frame cannot
// be drawn (a lost device): the core then skips blits, clears and the pass.
bool BeginDrawing() { return true; }

// End the frame's drawing and show the whole frame, scaled onto the window.
// The frame must keep its pixels: the next frame draws over them.
void Present() {}

// Keep the decoded pixels (0xAARRGGBB words; alpha 255 unless `keepsAlpha`)
// in whatever form draws fastest. Return nullptr when that fails.
Texture* MakeTexture(const Image& image, bool, bool) {
  return new Texture{image.width, image.height};
}

void FreeTexture(Texture* texture) { delete texture; }

// Copy the texture opaque and unscaled, texel (0, 0) on pixel (x, y),
// clipped to the frame (the core has skipped copies wholly outside it).
void Blit(const Texture&, int32_t, int32_t) {}

// Fill the frame with black.
void Clear() {}

// Draw the texture over the quad with these absolute corners, sampled at the
// nearest texel or bilinearly, its alpha times shading.alpha / 255, blended
// with the D3DBLEND pair (destination alpha reads as one).
void DrawQuad(const Texture&, const float[4], const float[4], const QuadShading&) {}

}  // namespace velmora::backend
