// The scalar spans: every covered pixel, one at a time. They define the
// per-pixel arithmetic the vector spans match, and draw the blends and the
// clamped lookups that only they handle; every level's table starts from
// theirs.
#include "base/quad_draw.h"
#include "raster/spans.h"

namespace velmora::software {

namespace {

// Blends two texels channel by channel as (a·(256 − f) + b·f) >> 8. Red and blue share one 32-bit
// product and alpha and green another, each in its own 16-bit slot. A slot holds at most 255·256 =
// 65280, so no channel carries into the next. The alpha–green pair is not shifted back because its
// results already sit at bits 8 and 24. Example: channels 100 and 200 with f = 128 give (100·128 +
// 200·128) >> 8 = 150.
uint32_t LerpTexel(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256u - f;
  const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

// The whole parts of the 16.16 coordinates pick the texel with no bounds check, so the caller must
// keep them inside the stored image.
uint32_t FetchNearest(const Texture& t, int32_t u, int32_t v) {
  return t.origin[(v >> 16) * t.stride + (u >> 16)];
}

// Shifting by half a texel makes the whole part name the top-left texel of the four, and bits 8–15
// give its fraction in 256ths. The texels to the right and below must be stored too.
uint32_t FetchBilinear(const Texture& t, int32_t u, int32_t v) {
  const int32_t us = u - HalfTexel;
  const int32_t vs = v - HalfTexel;
  const uint32_t* p = t.origin + (vs >> 16) * t.stride + (us >> 16);
  const uint32_t fx = static_cast<uint32_t>(us >> 8) & 0xFFu;
  const uint32_t fy = static_cast<uint32_t>(vs >> 8) & 0xFFu;
  return LerpTexel(LerpTexel(p[0], p[1], fx), LerpTexel(p[t.stride], p[t.stride + 1], fx), fy);
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Opacity scales the texel's alpha, and that alpha weighs texel against frame in each colour
// channel. The loop stops at bit 24, so the output's alpha byte is always 0.
uint32_t MixTexel(uint32_t frame, uint32_t texel, uint32_t opacity8) {
  const uint32_t a = Div255((texel >> 24) * opacity8);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= Div255(Channel(texel, shift) * a + Channel(frame, shift) * (255u - a)) << shift;
  }
  return out;
}

// The scaled texel is added to the frame channel by channel, saturating at 255, and alpha again
// stays 0.
uint32_t AddTexel(uint32_t frame, uint32_t texel, uint32_t opacity8) {
  const uint32_t a = Div255((texel >> 24) * opacity8);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = Channel(frame, shift) + Div255(Channel(texel, shift) * a);
    out |= (sum > 255u ? 255u : sum) << shift;
  }
  return out;
}

// A blend factor for one channel, 0..255; the frame's alpha reads as 255.
uint32_t Factor(int32_t code, uint32_t colour, uint32_t alpha, uint32_t frame) {
  switch (code) {
    case BlendZero:
      return 0;
    case BlendOne:
      return 255;
    case BlendSrcColor:
      return colour;
    case BlendInvSrcColor:
      return 255 - colour;
    case BlendSrcAlpha:
      return alpha;
    case BlendInvSrcAlpha:
      return 255 - alpha;
    case BlendDestAlpha:
      return 255;
    case BlendInvDestAlpha:
      return 0;
    case BlendDestColor:
      return frame;
    case BlendInvDestColor:
      return 255 - frame;
    case BlendSrcAlphaSat:
      return 0;  // min(alpha, 255 - 255)
    // Any code not listed above gives a factor of 0.
    default:
      return 0;
  }
}

// Each term can reach 255·255, so the sum can reach 130050. The division rounds to the nearest
// value, and the result is clamped. Example: c = 200 and d = 100, both with BlendOne, give (76500
// + 127) / 255 = 300, stored as 255.
uint32_t GeneralTexel(uint32_t frame, uint32_t texel, uint32_t opacity8, int32_t source,
                      int32_t destination) {
  const uint32_t a = Div255((texel >> 24) * opacity8);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = Channel(texel, shift);
    const uint32_t d = Channel(frame, shift);
    const uint32_t sum = c * Factor(source, c, a, d) + d * Factor(destination, c, a, d);
    const uint32_t value = (sum + 127u) / 255u;
    out |= (value > 255u ? 255u : value) << shift;
  }
  return out;
}

// One row's run of covered pixels. u, v are the texture coordinates of the
// first pixel; with Clamp they are held inside the image before each lookup
// (the border texels then repeat), otherwise they are known to stay within
// the stored border.
template <bool Bilinear, BlendMode Mode, bool Clamp>
void ScalarSpan(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
                const SpanParams& p) {
  const Texture& t = *p.texture;
  // The clamp bounds are inclusive, so a coordinate of exactly width·TexelOne is still looked up.
  const int64_t maxU = static_cast<int64_t>(t.width) * TexelOne;
  const int64_t maxV = static_cast<int64_t>(t.height) * TexelOne;
  // Coordinates advance in 64 bits and are narrowed to 32 bits only at each lookup.
  for (int32_t k = 0; k < count; ++k, u += du, v += dv) {
    const int32_t su = static_cast<int32_t>(Clamp ? ClampI64(u, 0, maxU) : u);
    const int32_t sv = static_cast<int32_t>(Clamp ? ClampI64(v, 0, maxV) : v);
    const uint32_t texel = Bilinear ? FetchBilinear(t, su, sv) : FetchNearest(t, su, sv);
    if constexpr (Mode == BlendMode::Mix) {
      dst[k] = MixTexel(dst[k], texel, p.opacity8);
    } else if constexpr (Mode == BlendMode::Add) {
      dst[k] = AddTexel(dst[k], texel, p.opacity8);
    } else {
      dst[k] = GeneralTexel(dst[k], texel, p.opacity8, p.sourceFactor, p.destinationFactor);
    }
  }
}

template <BlendMode Mode>
SpanFunction ScalarSpanOf(bool bilinear, bool clamp) {
  if (bilinear) return clamp ? ScalarSpan<true, Mode, true> : ScalarSpan<true, Mode, false>;
  return clamp ? ScalarSpan<false, Mode, true> : ScalarSpan<false, Mode, false>;
}

}  // namespace

// Any mode that is neither Mix nor Add, including a value outside the enum, falls through to the
// general blend.
SpanFunction ScalarSpanFor(bool bilinear, BlendMode mode, bool clamp) {
  switch (mode) {
    case BlendMode::Mix:
      return ScalarSpanOf<BlendMode::Mix>(bilinear, clamp);
    case BlendMode::Add:
      return ScalarSpanOf<BlendMode::Add>(bilinear, clamp);
    case BlendMode::General:
      break;
  }
  return ScalarSpanOf<BlendMode::General>(bilinear, clamp);
}

// Both opacity slots get the same scalar span, and the row functions and startRowsWide are left
// null. MakeAvx2Table starts from this table and then replaces the rows for Mix and Add, the
// bounds and the row starts.
SpanTable PlainSpanTable(SoftwareSpans level, bool cutsRows) {
  SpanTable table{};
  table.level = level;
  table.cutsRows = cutsRows;
  for (int m = 0; m < BlendModes; ++m) {
    const BlendMode mode = static_cast<BlendMode>(m);
    for (int bilinear = 0; bilinear < 2; ++bilinear) {
      table.clamped[m][bilinear] = ScalarSpanFor(bilinear != 0, mode, true);
      for (int opaque = 0; opaque < 2; ++opaque) {
        table.spans[m][bilinear][opaque] = ScalarSpanFor(bilinear != 0, mode, false);
        table.rows[m][bilinear][opaque] = nullptr;
      }
    }
  }
  table.bounds = ScalarBounds;
  table.startRows = ScalarStartRows;
  table.startRowsWide = nullptr;
  return table;
}

}  // namespace velmora::software
