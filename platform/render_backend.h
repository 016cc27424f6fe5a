// What a render backend provides under the render core (render_core.cpp).
//
// The core keeps everything the facility's contract says (ids, sprites and
// quads, quad sizes and angles, the pass, smoothing and blend state, every
// rule about bad ids, sizes and the failure id) and calls a backend only for
// the few things that differ: a surface, textures, and four ways of putting
// pixels into the frame. Each backend defines these functions once; the
// program links exactly one backend. platform/template/template_backend.cpp
// is a commented skeleton of a new backend.
//
// The core calls them only in states that make sense: drawing calls only on
// an open surface, after BeginDrawing returned true, and with a texture the
// backend made on this surface.
#pragma once

#include <cstdint>

#include "imaging/png.h"
#include "platform/render.h"

namespace velmora::backend {

// A sprite's image as the backend holds it. Each backend defines the record.
struct Texture;

// How one quad is shaded: the core has already reduced opacity to its low
// eight bits; the factors are D3DBLEND codes (base/quad_draw.h).
struct QuadShading {
  bool bilinear;  // false: the nearest texel
  int32_t alpha;  // 0..255, multiplies the image's alpha
  int32_t sourceFactor;
  int32_t destinationFactor;
};

// Makes a frame of width x height pixels, cleared to black, shown in the
// window (see OpenRenderSurface in render.h). The core has checked that the
// size is positive. False when no surface can be had.
bool OpenSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                 bool stretch, int32_t rightOffset, int32_t bottomOffset);
// Releases the surface. The core has freed every texture before.
void CloseSurface();
// Makes the frame drawable for this frame (begins the frame's drawing if it
// is not yet begun); false while it cannot be drawn (a lost device).
bool BeginDrawing();
// Ends the frame's drawing and shows the whole frame, which keeps its pixels.
void Present();

// A texture of the decoded image; `keepsAlpha` and `quadCapable` are the
// decode flags. nullptr when it cannot be made.
Texture* MakeTexture(const Image& image, bool keepsAlpha, bool quadCapable);
void FreeTexture(Texture* texture);

// The whole texture, opaque and unscaled, texel (0, 0) on pixel (x, y),
// clipped to the frame.
void Blit(const Texture& texture, int32_t x, int32_t y);
// The whole frame black.
void Clear();
// The texture laid edge to edge on the quad with these absolute corners
// (top-left, top-right, bottom-left, bottom-right, in the pixel-square
// convention), shaded and blended as `shading` says.
void DrawQuad(const Texture& texture, const float cornerX[4], const float cornerY[4],
              const QuadShading& shading);

}  // namespace velmora::backend
