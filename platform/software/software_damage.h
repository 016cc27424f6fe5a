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
// two presents (software_frame.h), and it is where the frame's drawing
// keeps its state: the span level's table and the pixel counts.
#pragma once

#include <cstdint>

#include "platform/software/software_raster.h"
#include "platform/software/software_spans.h"

namespace velmora::software {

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
// The span level's table quads are drawn with (SetSoftwareSpans), and the
// count of the pixels they shaded (SoftwareCounts).
const SpanTable& ChosenSpans();
void CountShaded(int64_t pixels);
// Called as the frame is presented: what changed since the last present
// becomes the presented damage.
void DamagePresent();
// The texture behind `key` is going away.
void DamageForget(const void* key);

}  // namespace velmora::software
