// The render facility: one frame, sprites decoded from PNG data, opaque blits
// and textured quads with size, angle, opacity and blend factors.
//
// They are written once, in render_core.cpp, over the few operations each
// backend supplies (render_backend.h); the build links one backend, so calls
// are plain and direct.
//
// Ids: a sprite or quad is addressed by a number chosen by the caller (>= 0)
// or picked by the backend when the caller passes AnyId. A picked id is never
// 0 and never equals another live id of its kind. Failure is NoId, which is
// distinct from every real id, so a failed decode can never alias sprite 0.
// Every operation given an id that holds nothing does nothing. Sprites and
// quads belong to the open surface: opening or closing a surface releases
// them, and nothing decodes without one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/quad_draw.h"  // blend factor codes

namespace velmora {

using SpriteId = int32_t;
using QuadId = int32_t;
using NativeWindow = uintptr_t;

inline constexpr int32_t AnyId = -1;
inline constexpr int32_t NoId = -2;

// Decode flags, combined with |.
enum SpriteFlags : int32_t {
  SpriteNoFlags = 0,
  SpriteQuadCapable = 4,  // quads may be created over the sprite
  SpriteKeepAlpha = 8,    // keep the image's own alpha channel
};
constexpr SpriteFlags operator|(SpriteFlags a, SpriteFlags b) {
  return static_cast<SpriteFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

inline constexpr int32_t AngleAbsolute = 0;
inline constexpr int32_t AngleRelative = 1;

// --- the render surface -------------------------------------------------

// The largest frame side: a surface wider or taller fails to open. Its
// pixels' offsets then fit in 32 bits, counted in bytes too, in every
// backend, and no display the saver runs on comes near it.
inline constexpr int32_t MaxFrameSide = 16384;

// Opens a frame of width x height pixels (cleared to black) drawn into the
// given window at x, y. With stretch on, the frame is scaled onto the
// window's client area less the offsets. Returns false when no surface can
// be made; every drawing call then does nothing.
bool OpenRenderSurface(NativeWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                       bool stretch, int32_t rightOffset, int32_t bottomOffset);
// Shows the whole frame; the frame keeps its pixels. Presenting ends the
// frame's drawing, and closes a pass left open.
void PresentFrame();
// Releases the surface, every sprite and every quad, and resets the drawing
// state (no pass, smoothing off, the blend pair back to
// BlendSrcAlpha, BlendInvSrcAlpha).
void CloseRenderSurface();
int32_t FrameWidth();   // 0 without a surface
int32_t FrameHeight();  // 0 without a surface

// --- sprites --------------------------------------------------------------

// Lets DecodeSprite accept PNG data; until it is called, every decode fails.
// Once is enough for the whole run.
void RegisterPngDecoder();
// Decodes PNG data of exactly `size` bytes (never read past) into a sprite.
// Returns the sprite's id (the given one, or a picked one for AnyId), or
// NoId when the data is no image we accept, no PNG decoder is registered,
// no surface is open or the sprite cannot be made. Decoding into a live id
// replaces the sprite; quads made over the old one keep drawing its image.
SpriteId DecodeSprite(SpriteId id, const uint8_t* data, size_t size, SpriteFlags flags);
int32_t SpriteWidth(SpriteId sprite);   // 0 when the id holds no sprite
int32_t SpriteHeight(SpriteId sprite);  // 0 when the id holds no sprite
// Copies the whole sprite opaque and unscaled with its top-left texel on
// (x, y), clipped to the frame. Only outside a quad pass: inside one it
// does nothing.
void BlitSprite(SpriteId sprite, int32_t x, int32_t y);

// Fills the whole frame with black. Only outside a quad pass. The battle
// uses it when there is no starfield to cover the frame.
void ClearFrame();

// --- quads ----------------------------------------------------------------

// A quad over the sprite's image, sized as the image, at angle 0. NoId when
// the sprite does not exist or was decoded without SpriteQuadCapable.
QuadId CreateQuad(QuadId id, SpriteId sprite);
// Absolute: the angle becomes pi * degrees * 2 / 360 radians; relative: that
// amount is added. Held as a 32-bit float.
void SetQuadAngle(QuadId quad, float degrees, int32_t mode);
void SetQuadSize(QuadId quad, int32_t width, int32_t height);
// Draws at once: the quad's rectangle from (x, y), turned about its centre,
// alpha = image alpha * (opacity mod 256) / 255, blended with the current
// pair. Only inside a quad pass. A quad of zero or negative width or height
// draws nothing.
void DrawQuad(QuadId quad, int32_t x, int32_t y, int32_t opacity);
void SetQuadBlending(BlendFactor sourceFactor, BlendFactor destinationFactor);
void SetQuadSmoothing(int32_t on);
void BeginQuadPass();
void EndQuadPass();

}  // namespace velmora
