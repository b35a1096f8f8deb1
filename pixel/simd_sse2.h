// Small SSE2 helpers shared by the vector forms of the row routines, the
// blend spans and the scaling jobs. Pixels are worked four at a time in
// 16-byte registers; where they multiply, the bytes are widened to unsigned
// 16-bit lanes, or taken in place as the low (even) and high (odd) halves of
// those lanes. Every formula is kept exact in the lanes (products stay at or
// below 255 * 256 + 255).
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "pixel/prefetch_distance.h"

namespace simd {

inline __m128i zero() { return _mm_setzero_si128(); }
inline __m128i set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i lo16(__m128i x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
inline __m128i hi16(__m128i x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
inline __m128i pack(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
// Each pixel's alpha lane (lane 3 of its four) copied into all four lanes.
inline __m128i splat_alpha16(__m128i x16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x16, 0xFF), 0xFF); }
// Keeps lanes 0..2 of every pixel and clears the alpha lane.
inline __m128i colour_only16(__m128i x16) { return _mm_and_si128(x16, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)); }
// (d * (256 - w) + s * w) >> 8 per lane, w 0..256: d + floor((s - d) * w / 256).
inline __m128i mix16(__m128i d, __m128i s, __m128i w) {
  __m128i iw = _mm_sub_epi16(set16(256), w);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}
// Mixes four pixels with a per-lane weight given for the low and the high
// pair of pixels.
inline __m128i mix_pixels(__m128i d, __m128i s, __m128i w_lo, __m128i w_hi) {
  return pack(mix16(lo16(d), lo16(s), w_lo), mix16(hi16(d), hi16(s), w_hi));
}
// floor(x / 255) for 0 <= x <= 65534 (x = a * b of two bytes at most 65025).
inline __m128i div255_16(__m128i x) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, set16(1)), _mm_srli_epi16(x, 8)), 8);
}
// Mask of the alpha bytes of four pixels.
inline int alpha_bits(__m128i eq) { return _mm_movemask_epi8(eq) & 0x8888; }

// Asks for the source line kRowPrefetchBytes ahead of p, as a line that is
// used once: it does not push the destination rows out of the caches.
inline void prefetch_ahead(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p) + kRowPrefetchBytes, _MM_HINT_NTA);
}

// Runs a four-pixel kernel k(d, s, r) over `count` pixels: groups of four
// straight from the rows (with the source and rule rows prefetched once per
// line), the last one to three through stack copies, so no byte outside the
// rows is read or written. out may equal d.
template <bool kHasSrc, bool kHasRule, class K>
inline void apply(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* r, int32_t count, K k) {
  auto group = [&](int32_t i) {
    __m128i vd = load(d + 4 * i);
    __m128i vs = kHasSrc ? load(s + 4 * i) : zero();
    __m128i vr = kHasRule ? load(r + 4 * i) : zero();
    store(out + 4 * i, k(vd, vs, vr));
  };
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    if (kHasSrc) prefetch_ahead(s + 4 * i);
    if (kHasRule) prefetch_ahead(r + 4 * i);
    group(i);
    group(i + 4);
    group(i + 8);
    group(i + 12);
  }
  for (; i + 4 <= count; i += 4) group(i);
  if (i < count) {
    alignas(16) uint8_t td[16] = {}, ts[16] = {}, tr[16] = {};
    size_t bytes = static_cast<size_t>(count - i) * 4;
    std::memcpy(td, d + 4 * i, bytes);
    if (kHasSrc) std::memcpy(ts, s + 4 * i, bytes);
    if (kHasRule) std::memcpy(tr, r + 4 * i, bytes);
    alignas(16) uint8_t to[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(to), k(_mm_load_si128(reinterpret_cast<const __m128i*>(td)),
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(ts)),
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(tr))));
    std::memcpy(out + 4 * i, to, bytes);
  }
}

}  // namespace simd
#endif
