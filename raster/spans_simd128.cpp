// The portable 128-bit spans: four pixels at a time, for the two blends the
// battle draws, with lookups that stay within the stored border. Written
// over vec128.h, they are the WebAssembly SIMD spans of the web
// page and, built natively, the spans of both the SSE2 level and the
// portable 128-bit one, which the native tests run beside the others, so
// the page's spans are checked bit for bit here. The frame copy's colour
// loop is written over the same layer.
#include "raster/spans.h"

#if VELMORA_HAVE_SIMD128

namespace velmora::software {

namespace {

using namespace vec128;

struct Constants {
  V c256 = Splat16(256);
  V c255 = Splat16(255);
};

inline V Lerp16(const Constants& k, V a, V b, V f) {
  return ShiftRight16<8>(Add16(Mul16(a, Sub16(k.c256, f)), Mul16(b, f)));
}

// Spreads the low eight bits of each 32-bit lane over four 16-bit lanes:
// pixels 0 and 1 into `low`, 2 and 3 into `high`.
inline void SpreadWeights(V w, V& low, V& high) {
  const V paired = Or(w, ShiftLeft32<16>(w));
  low = InterleaveLow32(paired, paired);
  high = InterleaveHigh32(paired, paired);
}

// The shading of two filtered pixels (16-bit lanes) over two frame pixels.
// An opaque texture's filtered alpha is always 255, and Div255(255 * o) = o,
// so its alpha is the opacity itself. The alpha lane of the result is
// garbage; the caller clears it.
template <BlendMode Mode, bool Opaque>
inline V ShadePair(const Constants& k, V colour, V frame, V opacity) {
  V a = opacity;
  if constexpr (!Opaque) a = Div255Lanes16(Mul16(SpreadAlpha16(colour), opacity));
  if constexpr (Mode == BlendMode::Add) {
    (void)frame;
    return Div255Lanes16(Mul16(colour, a));
  } else {
    return Div255Lanes16(Add16(Mul16(colour, a), Mul16(frame, Sub16(k.c255, a))));
  }
}

// Shades four pixels whose texture coordinates (less half a texel when
// filtering) are in `u` and `v`, over the frame pixels `frame`.
template <bool Bilinear, BlendMode Mode, bool Opaque>
struct GroupShader {
  Constants k;
  V strideAndOne;
  V opacity;
  V highHalves = Splat32(static_cast<int32_t>(0xFFFF0000u));
  V rgb32 = Splat32(0x00FFFFFF);
  V byteMask = Splat32(0xFF);
  const uint32_t* base;
  int32_t stride;

  GroupShader(const Texture& t, uint32_t opacity8)
      : strideAndOne(Splat32(static_cast<int32_t>(0x00010000u | static_cast<uint32_t>(t.stride)))),
        opacity(Splat16(static_cast<int16_t>(opacity8))),
        base(t.origin),
        stride(t.stride) {}

  V Shade(V u, V v, V frame) const {
    // Word offsets (v >> 16) * stride + (u >> 16): both indices lie within
    // the stored border, so in 16-bit range.
    const V offsets = DotPairs16(Or(And(u, highHalves), ShiftRight32<16>(v)), strideAndOne);
    const int32_t o0 = Lane32(offsets, 0);
    const int32_t o1 = Lane32(offsets, 1);
    const int32_t o2 = Lane32(offsets, 2);
    const int32_t o3 = Lane32(offsets, 3);
    V colour01;
    V colour23;
    if constexpr (Bilinear) {
      // c00 and c01 of pixels 0 and 1, and so on.
      const V top01 = InterleaveLow32(Load64(base + o0), Load64(base + o1));
      const V top23 = InterleaveLow32(Load64(base + o2), Load64(base + o3));
      const V bottom01 = InterleaveLow32(Load64(base + o0 + stride), Load64(base + o1 + stride));
      const V bottom23 = InterleaveLow32(Load64(base + o2 + stride), Load64(base + o3 + stride));
      V fx01, fx23, fy01, fy23;
      SpreadWeights(And(ShiftRight32<8>(u), byteMask), fx01, fx23);
      SpreadWeights(And(ShiftRight32<8>(v), byteMask), fy01, fy23);
      const V upper01 = Lerp16(k, WidenLow8(top01), WidenHigh8(top01), fx01);
      const V lower01 = Lerp16(k, WidenLow8(bottom01), WidenHigh8(bottom01), fx01);
      const V upper23 = Lerp16(k, WidenLow8(top23), WidenHigh8(top23), fx23);
      const V lower23 = Lerp16(k, WidenLow8(bottom23), WidenHigh8(bottom23), fx23);
      colour01 = Lerp16(k, upper01, lower01, fy01);
      colour23 = Lerp16(k, upper23, lower23, fy23);
    } else {
      const V all = InterleaveLow64(InterleaveLow32(Load32(base + o0), Load32(base + o1)),
                                    InterleaveLow32(Load32(base + o2), Load32(base + o3)));
      colour01 = WidenLow8(all);
      colour23 = WidenHigh8(all);
    }
    V out;
    if constexpr (Mode == BlendMode::Add) {
      const V zero = Zero();
      out = AddSaturate8(frame,
                         NarrowSaturate16(ShadePair<Mode, Opaque>(k, colour01, zero, opacity),
                                          ShadePair<Mode, Opaque>(k, colour23, zero, opacity)));
    } else {
      out = NarrowSaturate16(ShadePair<Mode, Opaque>(k, colour01, WidenLow8(frame), opacity),
                             ShadePair<Mode, Opaque>(k, colour23, WidenHigh8(frame), opacity));
    }
    return And(out, rgb32);  // the frame holds no alpha
  }
};

template <bool Bilinear, BlendMode Mode, bool Opaque>
void Simd128Span(uint32_t* dst, int32_t count, int64_t u, int64_t v, int64_t du, int64_t dv,
                 const SpanParams& p) {
  const GroupShader<Bilinear, Mode, Opaque> shader(*p.texture, p.opacity8);
  const int64_t bias = Bilinear ? HalfTexel : 0;
  const int64_t u0 = u - bias;
  const int64_t v0 = v - bias;
  const int32_t groups = count / 4;
  // Four pixels' coordinates from `from` on.
  const auto lanes = [](int64_t from, int64_t step) {
    return Make32(Wrap(from), Wrap(from + step), Wrap(from + 2 * step), Wrap(from + 3 * step));
  };
  V uu = lanes(u0, du);
  V vv = lanes(v0, dv);
  const V du4 = Splat32(Wrap(4 * du));
  const V dv4 = Splat32(Wrap(4 * dv));
  const int32_t rest = count - groups * 4;
  // A run of more than four ends with a whole group of its last four
  // pixels, shaded first, over the frame as it was; the groups before it
  // then give the pixels they share with it the same values.
  const bool endGroup = groups > 0 && rest != 0;
  V end = Zero();
  // Formed only with an end group: for a shorter run it would point before
  // the run, out of the frame at its start.
  uint32_t* const endAt = endGroup ? dst + count - 4 : dst;
  if (endGroup) {
    const int64_t last = count - 4;
    end = shader.Shade(lanes(u0 + last * du, du), lanes(v0 + last * dv, dv), Load(endAt));
  }
  for (int32_t g = 0; g < groups; ++g, dst += 4) {
    Store(dst, shader.Shade(uu, vv, Load(dst)));
    uu = Add32(uu, du4);
    vv = Add32(vv, dv4);
  }
  if (endGroup) {
    Store(endAt, end);
    return;
  }
  if (rest == 0) return;
  // The one to three pixels of a short run as a group of four whose extra
  // lanes repeat the last pixel's lookups (so they stay inside the texture)
  // and are thrown away.
  int32_t lu[4];
  int32_t lv[4];
  alignas(16) uint32_t pixels[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t at = i < rest ? i : rest - 1;
    lu[i] = Wrap(u0 + at * du);
    lv[i] = Wrap(v0 + at * dv);
    if (i < rest) pixels[i] = dst[i];
  }
  Store(pixels, shader.Shade(Make32(lu[0], lu[1], lu[2], lu[3]), Make32(lv[0], lv[1], lv[2], lv[3]),
                             Load(pixels)));
  for (int32_t i = 0; i < rest; ++i) dst[i] = pixels[i];
}

template <BlendMode Mode>
void SetSpans(SpanTable& t) {
  constexpr int m = static_cast<int>(Mode);
  t.spans[m][0][0] = Simd128Span<false, Mode, false>;
  t.spans[m][0][1] = Simd128Span<false, Mode, true>;
  t.spans[m][1][0] = Simd128Span<true, Mode, false>;
  t.spans[m][1][1] = Simd128Span<true, Mode, true>;
}

}  // namespace

void SetSimd128Spans(SpanTable& table) {
  SetSpans<BlendMode::Mix>(table);
  SetSpans<BlendMode::Add>(table);
}

const SpanTable& Simd128SpanTable() {
  static const SpanTable table = [] {
    SpanTable t = PlainSpanTable(SoftwareSpans::Simd128, true);
    SetSimd128Spans(t);
    return t;
  }();
  return table;
}

void Simd128CopyColours(uint32_t* dst, const uint32_t* src, int32_t count) {
  const V colourMask = Splat32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) Store(dst + i, And(Load(src + i), colourMask));
  for (; i < count; ++i) dst[i] = src[i] & 0x00FFFFFFu;
}

}  // namespace velmora::software

#endif  // VELMORA_HAVE_SIMD128
