// Damage tracking of the software frame: most of a battle frame is the same
// starfield as the frame before, so a starfield blit repeated over an
// unchanged frame needs to restore only what was drawn over it since.
//
// The tracker knows a reference picture, made of the opaque blits of the
// last run of blits that covered the whole frame without overlapping
// (one starfield, or its tiles), and the damage: tiles of 16 x 8 pixels
// outside which the frame holds that picture. A blit that is one of the
// reference's own (same texture, same place) then copies only the damaged
// tiles within it; any other blit copies in full and counts as damage;
// every quad's written bands are damage. Whatever the tracker cannot follow
// (a cleared frame, a freed texture, a new surface) drops the reference,
// and blits copy in full until a covering run makes a new one. Frames come
// out bit-identical to copying every blit in full.
//
// Apart from that it gathers, for presenters, which tiles changed between
// two presents.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "raster/spans.h"

namespace velmora {

// --- what changed --------------------------------------------------------------

// A rectangle of the frame, in pixels.
struct SoftwareRect {
  int32_t x, y, width, height;
};
struct SoftwareDamage {
  const SoftwareRect* rects;
  int32_t count;
};
// Where the frame shown by the last PresentFrame may differ from the one
// shown by the present before it: what was drawn since, and what was
// restored of what had been drawn before. Rectangles that do not overlap,
// top to bottom, on a grid of 16 x 8 pixel tiles; the whole frame after
// the first present, a ClearFrame or anything else not followed. A
// presenter may put only these parts on the screen. Valid until the next
// present, or until the surface closes; no rectangles without a surface.
SoftwareDamage SoftwarePresentDamage();
// The rectangle around all of the damage's rectangles; all zero for none.
SoftwareRect SoftwareDamageBounds(SoftwareDamage damage);
// The damage as a presenter that puts it one call a rectangle puts it most
// cheaply, when a call costs as much as copying `callPixels` pixels: the
// rectangles themselves, or the one rectangle around them all (written into
// `around`) when the calls that saves cost more than the pixels it adds.
SoftwareDamage SoftwareDamagePuts(SoftwareDamage damage, int64_t callPixels, SoftwareRect& around);

// A repeated blit of the same sprite at the same place over the whole
// frame (the starfield, or its tiles) copies only what was drawn over it
// since the last one; the rest of the frame already holds it. On by
// default; off, every blit copies in full. Both give the same frames.
void SetSoftwareDamageTracking(bool on);

namespace software {

// A new frame of width x height pixels: no reference, all of it changed.
void DamageOpen(int32_t width, int32_t height);
void DamageClose();
// The blit of `texture` (identified by `key`, which no other live texture
// shares) with texel (0, 0) on (x, y), done on the frame as far as needed.
void DamageBlit(const Target& frame, const Texture& texture, const void* key, int32_t x, int32_t y);
// Called before the whole frame is filled with black.
void DamageClear();
// Where the next quad is to tell what it writes.
const WrittenBands* DamageQuadSink();
// Called as the frame is presented: what changed since the last present
// becomes the presented damage.
void DamagePresent();
// The frame, drawn in lent memory `from`, is to be drawn in `to` from now
// on. True when `to` is memory the frame was drawn in and left before,
// untouched since, and the tracking follows the change: what differs from
// the reference is `to`'s own again, and the next present's damage covers
// where the two pictures differ. False when the caller must copy `from`
// into `to` whole; all that is known then stays true.
bool DamageMove(const void* from, const void* to);
// The texture behind `key` is going away.
void DamageForget(const void* key);

}  // namespace software

}  // namespace velmora
