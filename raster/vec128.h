// A small layer of 128-bit integer vector operations, just those the
// portable spans (spans_simd128.cpp, the SSE2 level's spans too)
// are written in. It compiles to
// WebAssembly SIMD under emscripten (-msimd128) and to SSE2 on x86, so that
// the spans a browser runs are the very code the native tests check, lane
// for lane. Every operation means the same bits on both; where one side has
// no single instruction for it, it is spelled out in the other's terms.
#pragma once

#include <cstdint>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VELMORA_HAVE_SIMD128 1
#define VELMORA_VEC128_WASM 1
#elif defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define VELMORA_HAVE_SIMD128 1
#define VELMORA_VEC128_WASM 0
#else
#define VELMORA_HAVE_SIMD128 0
#endif

#if VELMORA_HAVE_SIMD128

namespace velmora::software::vec128 {

#if VELMORA_VEC128_WASM
using V = v128_t;
#else
using V = __m128i;
#endif

#define VELMORA_VEC inline __attribute__((always_inline))

VELMORA_VEC V Zero() {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_splat(0);
#else
  return _mm_setzero_si128();
#endif
}

VELMORA_VEC V Splat16(int16_t x) {
#if VELMORA_VEC128_WASM
  return wasm_i16x8_splat(x);
#else
  return _mm_set1_epi16(x);
#endif
}

VELMORA_VEC V Splat32(int32_t x) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_splat(x);
#else
  return _mm_set1_epi32(x);
#endif
}

// Lanes 0 to 3 in that order.
VELMORA_VEC V Make32(int32_t a, int32_t b, int32_t c, int32_t d) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_make(a, b, c, d);
#else
  return _mm_setr_epi32(a, b, c, d);
#endif
}

VELMORA_VEC V Load(const void* p) {
#if VELMORA_VEC128_WASM
  return wasm_v128_load(p);
#else
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
#endif
}

VELMORA_VEC void Store(void* p, V x) {
#if VELMORA_VEC128_WASM
  wasm_v128_store(p, x);
#else
  _mm_storeu_si128(static_cast<__m128i*>(p), x);
#endif
}

// One word into lane 0, the rest zero.
VELMORA_VEC V Load32(const uint32_t* p) {
#if VELMORA_VEC128_WASM
  return wasm_v128_load32_zero(p);
#else
  return _mm_cvtsi32_si128(static_cast<int32_t>(*p));
#endif
}

// Two words into lanes 0 and 1, the rest zero.
VELMORA_VEC V Load64(const uint32_t* p) {
#if VELMORA_VEC128_WASM
  return wasm_v128_load64_zero(p);
#else
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
#endif
}

VELMORA_VEC int32_t Lane32(V x, int lane) {
#if VELMORA_VEC128_WASM
  switch (lane) {
    case 0:
      return wasm_i32x4_extract_lane(x, 0);
    case 1:
      return wasm_i32x4_extract_lane(x, 1);
    case 2:
      return wasm_i32x4_extract_lane(x, 2);
    default:
      return wasm_i32x4_extract_lane(x, 3);
  }
#else
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), x);
  return lanes[lane];
#endif
}

VELMORA_VEC V And(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_v128_and(a, b);
#else
  return _mm_and_si128(a, b);
#endif
}

VELMORA_VEC V Or(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_v128_or(a, b);
#else
  return _mm_or_si128(a, b);
#endif
}

VELMORA_VEC V Add32(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_add(a, b);
#else
  return _mm_add_epi32(a, b);
#endif
}

// Logical shifts of each 32-bit lane.
template <int N>
VELMORA_VEC V ShiftRight32(V x) {
#if VELMORA_VEC128_WASM
  return wasm_u32x4_shr(x, N);
#else
  return _mm_srli_epi32(x, N);
#endif
}

template <int N>
VELMORA_VEC V ShiftLeft32(V x) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_shl(x, N);
#else
  return _mm_slli_epi32(x, N);
#endif
}

VELMORA_VEC V Add16(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i16x8_add(a, b);
#else
  return _mm_add_epi16(a, b);
#endif
}

VELMORA_VEC V Sub16(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i16x8_sub(a, b);
#else
  return _mm_sub_epi16(a, b);
#endif
}

// The low 16 bits of each product.
VELMORA_VEC V Mul16(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i16x8_mul(a, b);
#else
  return _mm_mullo_epi16(a, b);
#endif
}

template <int N>
VELMORA_VEC V ShiftRight16(V x) {
#if VELMORA_VEC128_WASM
  return wasm_u16x8_shr(x, N);
#else
  return _mm_srli_epi16(x, N);
#endif
}

// Each 32-bit lane: its low 16-bit half times b's low half plus its high
// half times b's high half, all signed.
VELMORA_VEC V DotPairs16(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_dot_i16x8(a, b);
#else
  return _mm_madd_epi16(a, b);
#endif
}

// The bytes of lanes 0 to 7 (low) or 8 to 15 (high) widened to 16 bits.
VELMORA_VEC V WidenLow8(V x) {
#if VELMORA_VEC128_WASM
  return wasm_u16x8_extend_low_u8x16(x);
#else
  return _mm_unpacklo_epi8(x, _mm_setzero_si128());
#endif
}

VELMORA_VEC V WidenHigh8(V x) {
#if VELMORA_VEC128_WASM
  return wasm_u16x8_extend_high_u8x16(x);
#else
  return _mm_unpackhi_epi8(x, _mm_setzero_si128());
#endif
}

// Sixteen 16-bit lanes of a and b narrowed to bytes, held in 0..255.
VELMORA_VEC V NarrowSaturate16(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_u8x16_narrow_i16x8(a, b);
#else
  return _mm_packus_epi16(a, b);
#endif
}

// round(x / 255) in each 16-bit lane for x up to 65025: the shading's
// Div255, ((x + 128) * 257) >> 16. SSE2 takes the high half of the
// product; WebAssembly has none for 16-bit lanes and takes
// (y + (y >> 8)) >> 8 with y = x + 128, which is the same for every such x
// and stays within 16 bits.
VELMORA_VEC V Div255Lanes16(V x) {
#if VELMORA_VEC128_WASM
  const V y = wasm_i16x8_add(x, wasm_i16x8_splat(128));
  return wasm_u16x8_shr(wasm_i16x8_add(y, wasm_u16x8_shr(y, 8)), 8);
#else
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
#endif
}

// Bytes added, held at 255.
VELMORA_VEC V AddSaturate8(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_u8x16_add_sat(a, b);
#else
  return _mm_adds_epu8(a, b);
#endif
}

// 32-bit lanes a0, b0, a1, b1.
VELMORA_VEC V InterleaveLow32(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5);
#else
  return _mm_unpacklo_epi32(a, b);
#endif
}

// 32-bit lanes a2, b2, a3, b3.
VELMORA_VEC V InterleaveHigh32(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7);
#else
  return _mm_unpackhi_epi32(a, b);
#endif
}

// 64-bit lanes a0, b0.
VELMORA_VEC V InterleaveLow64(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i64x2_shuffle(a, b, 0, 2);
#else
  return _mm_unpacklo_epi64(a, b);
#endif
}

// 64-bit lanes a1, b1.
VELMORA_VEC V InterleaveHigh64(V a, V b) {
#if VELMORA_VEC128_WASM
  return wasm_i64x2_shuffle(a, b, 1, 3);
#else
  return _mm_unpackhi_epi64(a, b);
#endif
}

// 16-bit lane 3 in lanes 0 to 3 and lane 7 in lanes 4 to 7: the alpha of
// two widened pixels across their channels.
VELMORA_VEC V SpreadAlpha16(V x) {
#if VELMORA_VEC128_WASM
  return wasm_i16x8_shuffle(x, x, 3, 3, 3, 3, 7, 7, 7, 7);
#else
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
#endif
}

#undef VELMORA_VEC

}  // namespace velmora::software::vec128

#endif  // VELMORA_HAVE_SIMD128
