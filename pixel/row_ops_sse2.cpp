// Vector forms of the row routines (SSE2, the x86-64 baseline). Each gives
// exactly the bytes of the scalar reference at its level; the pixels that a
// slot treats one at a time (leading and trailing singles) go through the
// shared per-pixel formulas.
#include <cstring>

#include "pixel/blend_tables.h"
#include "pixel/row_formulas.h"
#include "pixel/row_ops.h"

#if !defined(__SSE2__)
PixelRowOps pix_sse2_row_ops(int level) { return pix_reference_row_ops(level); }
#else
#include "pixel/simd_sse2.h"

using namespace simd;

namespace {

inline int32_t pixels_of(int32_t n) { return n > 0 ? n >> 2 : 0; }
inline bool dst_unaligned(const uint8_t* d) { return (reinterpret_cast<uintptr_t>(d) & 7) != 0; }

// Splits a row of `count` pixels into [leading single][pairs][trailing
// single]: pairs(i, m) runs the m paired pixels from pixel i, single(i) one
// single pixel.
template <class Pairs, class Single>
inline void split_pairs(int32_t count, bool lead_single, Pairs pairs, Single single) {
  if (count <= 0) return;
  int32_t i = 0;
  if (lead_single) {
    single(0);
    i = 1;
  }
  int32_t m = (count - i) & ~1;
  pairs(i, m);
  if (i + m < count) single(i + m);
}

// The same with the pairs run through the four-pixel kernel k(d, s, r).
template <bool kHasSrc, bool kHasRule, class K, class Single>
inline void pairs_and_singles(uint8_t* out, const uint8_t* d, const uint8_t* s, const uint8_t* r, int32_t count,
                              bool lead_single, K k, Single single) {
  split_pairs(
      count, lead_single,
      [&](int32_t i, int32_t m) {
        apply<kHasSrc, kHasRule>(out + 4 * i, d + 4 * i, kHasSrc ? s + 4 * i : nullptr, kHasRule ? r + 4 * i : nullptr,
                                 m, k);
      },
      single);
}

void fast_zero_fill(uint8_t* dst, int32_t n) {
  if (n > 0) std::memset(dst, 0, static_cast<size_t>(n));
}
void fast_fill_bytes(uint8_t* dst, int32_t n, uint8_t value) {
  if (n > 0) std::memset(dst, value, static_cast<size_t>(n));
}
void fast_fill_words(uint8_t* dst, int32_t n, uint32_t value) {
  int32_t count = pixels_of(n);
  __m128i v = _mm_set1_epi32(static_cast<int>(value));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) store(dst + 4 * i, v);
  for (; i < count; ++i) std::memcpy(dst + 4 * i, &value, 4);
}
void fast_copy(uint8_t* dst, const uint8_t* src, int32_t n) {
  if (n > 0 && dst != src) std::memmove(dst, src, static_cast<size_t>(n));
}

inline __m128i half_bytes(__m128i x) { return _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi8(0x7F)); }

template <int L>
inline __m128i crossfade_kernel(__m128i d, __m128i s, int w, __m128i vw) {
  if (w == 128) return L == 1 ? _mm_add_epi8(half_bytes(d), half_bytes(s)) : _mm_avg_epu8(d, s);
  return mix_pixels(d, s, vw, vw);
}

template <int L>
void fast_crossfade_into(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) {
  w = pixf::clamp_weight(w);
  int32_t count = pixels_of(n);
  if (w == 0 || w == 256) {
    // Every pixel, paired or single, becomes a (w = 0) or b (w = 256).
    const uint8_t* from = w == 0 ? a : b;
    if (count > 0 && out != from) std::memmove(out, from, static_cast<size_t>(count) * 4);
    return;
  }
  __m128i vw = set16(w);
  pairs_and_singles<true, false>(
      out, a, b, nullptr, count, false, [&](__m128i x, __m128i y, __m128i) { return crossfade_kernel<L>(x, y, w, vw); },
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<uint8_t>(pixf::mix(a[4 * i + c], b[4 * i + c], w));
      });
}

template <int L>
void fast_crossfade(uint8_t* dst, const uint8_t* src, int32_t w, int32_t n) {
  fast_crossfade_into<L>(dst, dst, src, w, n);
}

// Slots 5 and 6 work on four pixels without widening them: in each 16-bit
// lane the low half holds an even byte (blue or red) and the high half an
// odd byte (green or alpha), and both lanes of a pixel carry the same
// weights. ws is the source weight (a + 1), wd the destination weight
// (256 - a), a being the source alpha (slot 6: floor(sa * o / 256)).
template <int L>
inline __m128i alpha_mix(__m128i d, __m128i s, __m128i ws, __m128i wd) {
  const __m128i high = set16(0xFF00);
  if (L == 1) {
    // floor((s * ws + d * wd) / 256); the sum is at most 255 * 257.
    const __m128i low = set16(0x00FF);
    __m128i even =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(s, low), ws), _mm_mullo_epi16(_mm_and_si128(d, low), wd));
    __m128i odd = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(s, 8), ws), _mm_mullo_epi16(_mm_srli_epi16(d, 8), wd));
    return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, high));
  }
  // floor(s * ws / 256) + floor(d * wd / 256), each term the high half of
  // (x << 8) * w; the sum never exceeds 255.
  __m128i even = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(s, 8), ws), _mm_mulhi_epu16(_mm_slli_epi16(d, 8), wd));
  __m128i odd = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(s, high), ws), _mm_mulhi_epu16(_mm_and_si128(d, high), wd));
  return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}

// Each pixel's alpha byte in both of its 16-bit lanes.
inline __m128i alpha_lanes(__m128i s) {
  __m128i a = _mm_srli_epi32(s, 24);
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

// Slot 5 (kOpacity false) or 6 over the paired pixels of a row. A block of
// sixteen pixels whose sources are all transparent keeps its bytes, and at
// slot 5 one whose sources are all opaque takes the source: the mix gives
// exactly those bytes there too, so the shortcuts only save work.
template <int L, bool kOpacity>
void alpha_pairs(uint8_t* dst, const uint8_t* src, int32_t count, int o) {
  const __m128i vo = set16(o), one = set16(1), full = set16(256);
  auto mix = [&](__m128i d, __m128i s, __m128i) {
    __m128i a = alpha_lanes(s);
    if (kOpacity) a = _mm_srli_epi16(_mm_mullo_epi16(a, vo), 8);
    return alpha_mix<L>(d, s, _mm_add_epi16(a, one), _mm_sub_epi16(full, a));
  };
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u)), ones = _mm_set1_epi8(-1);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    uint8_t* d = dst + 4 * i;
    const uint8_t* s = src + 4 * i;
    prefetch_ahead(s);
    __m128i s0 = load(s), s1 = load(s + 16), s2 = load(s + 32), s3 = load(s + 48);
    __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3)), alpha);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero())) == 0xFFFF) continue;
    if (!kOpacity) {
      __m128i all = _mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3));
      if (alpha_bits(_mm_cmpeq_epi8(all, ones)) == 0x8888) {
        store(d, s0);
        store(d + 16, s1);
        store(d + 32, s2);
        store(d + 48, s3);
        continue;
      }
    }
    store(d, mix(load(d), s0, s0));
    store(d + 16, mix(load(d + 16), s1, s1));
    store(d + 32, mix(load(d + 32), s2, s2));
    store(d + 48, mix(load(d + 48), s3, s3));
  }
  apply<true, false>(dst + 4 * i, dst + 4 * i, src + 4 * i, nullptr, count - i, mix);
}

template <int L>
void fast_alpha_blend(uint8_t* dst, const uint8_t* src, int32_t n) {
  split_pairs(
      pixels_of(n), L != 1 && dst_unaligned(dst),
      [&](int32_t i, int32_t pairs) { alpha_pairs<L, false>(dst + 4 * i, src + 4 * i, pairs, 256); },
      [&](int32_t i) { pixf::alpha_blend_single(dst + 4 * i, src + 4 * i); });
}

template <int L>
void fast_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  split_pairs(
      pixels_of(n), L != 1 && dst_unaligned(dst),
      [&](int32_t i, int32_t pairs) { alpha_pairs<L, true>(dst + 4 * i, src + 4 * i, pairs, o); },
      [&](int32_t i) { pixf::alpha_opacity_single<L>(dst + 4 * i, src + 4 * i, o); });
}

// Slot 7 with the weight table: one weight per pixel from the blue byte of
// the rule pixel (of the four at r), clamped without branches, since the
// weights of a rule row change from pixel to pixel: 0 where the table holds
// 1 or less, which leaves the pixel as it was, and at most 256. One 32-bit
// lane per pixel.
inline __m128i table_rule_weights(const uint8_t* r) {
  auto entry = [](uint8_t b) { return static_cast<uint64_t>(static_cast<uint32_t>(rule_weight_table[b])); };
  __m128i w = _mm_set_epi64x(static_cast<long long>(entry(r[8]) | entry(r[12]) << 32),
                             static_cast<long long>(entry(r[0]) | entry(r[4]) << 32));
  const __m128i full = _mm_set1_epi32(256);
  __m128i over = _mm_cmpgt_epi32(w, full);
  w = _mm_or_si128(_mm_andnot_si128(over, w), _mm_and_si128(over, full));
  return _mm_and_si128(w, _mm_cmpgt_epi32(w, _mm_set1_epi32(1)));
}
// d - floor((d - s) * w / 256) is (d * (256 - w) + s * w + 255) >> 8, worked
// on the even and the odd bytes in place. The even lanes (blue, red) take w;
// of the odd lanes, green takes w and alpha 0, which keeps it.
inline __m128i rule_table_mix(__m128i d, __m128i s, __m128i w) {
  const __m128i full = set16(256), round = set16(255), low = set16(0x00FF), high = set16(0xFF00);
  __m128i we = _mm_or_si128(w, _mm_slli_epi32(w, 16));
  __m128i even = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, low), _mm_sub_epi16(full, we)),
                                             _mm_mullo_epi16(_mm_and_si128(s, low), we)),
                               round);
  __m128i odd = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 8), _mm_sub_epi16(full, w)),
                                            _mm_mullo_epi16(_mm_srli_epi16(s, 8), w)),
                              round);
  return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_and_si128(odd, high));
}
// The table path over a row: whole groups read the rule bytes straight from
// the row; the last one to three pixels go through apply's copies.
void rule_table_rows(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count) {
  auto group = [&](int32_t j) {
    store(dst + 4 * j, rule_table_mix(load(dst + 4 * j), load(src + 4 * j), table_rule_weights(rule + 4 * j)));
  };
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    prefetch_ahead(src + 4 * i);
    prefetch_ahead(rule + 4 * i);
    for (int32_t j = i; j < i + 16; j += 4) group(j);
  }
  for (; i + 4 <= count; i += 4) group(i);
  apply<true, true>(dst + 4 * i, dst + 4 * i, src + 4 * i, rule + 4 * i, count - i,
                    [](__m128i d, __m128i s, __m128i r) {
                      alignas(16) uint8_t rb[16];
                      _mm_store_si128(reinterpret_cast<__m128i*>(rb), r);
                      return rule_table_mix(d, s, table_rule_weights(rb));
                    });
}

// Slot 7's soft path with the weights clamp(r * h + k, 0, 255) + 1 worked in
// signed 16-bit lanes; used only when every value on the way fits them.
inline __m128i rule_soft_half(__m128i d16, __m128i s16, __m128i r16, __m128i vh, __m128i vk) {
  __m128i w = _mm_adds_epi16(_mm_mullo_epi16(r16, vh), vk);
  w = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(w, zero()), set16(255)), set16(1));
  return _mm_add_epi16(_mm_sub_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(d16, w), 8)),
                       _mm_srli_epi16(_mm_mullo_epi16(s16, w), 8));
}

template <int L>
void fast_rule_wipe(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level, int32_t v, int32_t n) {
  int32_t count = pixels_of(n);
  if (L == 1 || v == 256) {
    rule_table_rows(dst, src, rule, count);
    return;
  }
  int64_t h = v >> 1;
  int64_t k = level + static_cast<int64_t>(level) * h - 128 * static_cast<int64_t>(v);
  auto fits16 = [](int64_t x) { return x >= -32768 && x <= 32767; };
  if (fits16(h) && fits16(k) && fits16(255 * h) && fits16(255 * h + k)) {
    __m128i vh = set16(static_cast<int>(h)), vk = set16(static_cast<int>(k));
    apply<true, true>(dst, dst, src, rule, count, [&](__m128i d, __m128i s, __m128i r) {
      return pack(rule_soft_half(lo16(d), lo16(s), lo16(r), vh, vk), rule_soft_half(hi16(d), hi16(s), hi16(r), vh, vk));
    });
    return;
  }
  uint8_t weights[256];
  for (int r = 0; r < 256; ++r) weights[r] = static_cast<uint8_t>(pixf::rule_soft_weight(r, h, k) - 1);
  for (int32_t i = 0; i < 4 * count; ++i) {
    int w = weights[rule[i]] + 1, d = dst[i], s = src[i];
    dst[i] = static_cast<uint8_t>(d + ((s * w) >> 8) - ((d * w) >> 8));
  }
}

template <class K>
inline void every_pixel(uint8_t* dst, const uint8_t* src, int32_t n, K k) {
  apply<true, false>(dst, dst, src, nullptr, pixels_of(n), k);
}

void fast_add(uint8_t* dst, const uint8_t* src, int32_t n) {
  every_pixel(dst, src, n, [](__m128i d, __m128i s, __m128i) { return _mm_adds_epu8(d, s); });
}

void fast_add_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  __m128i vo = set16(o);
  pairs_and_singles<true, false>(
      dst, dst, src, nullptr, pixels_of(n), false,
      [&](__m128i d, __m128i s, __m128i) {
        __m128i so =
            pack(_mm_srli_epi16(_mm_mullo_epi16(lo16(s), vo), 8), _mm_srli_epi16(_mm_mullo_epi16(hi16(s), vo), 8));
        return _mm_adds_epu8(d, so);
      },
      [&](int32_t i) { pixf::add_opacity_single(dst + 4 * i, src + 4 * i, o); });
}

// Slots 11 and 12: colour bytes d + floor(min(s, 255 - d) * w / 256).
template <int L>
inline __m128i add_alpha_half(__m128i d16, __m128i s16, __m128i m16, bool with_opacity, __m128i vo) {
  __m128i w = _mm_add_epi16(splat_alpha16(s16), set16(1));
  if (L != 1) w = _mm_min_epi16(w, set16(255));
  // At opacity 256 the product (up to 256 * 256) would not fit a lane, and
  // floor(w * 256 / 256) is w anyway.
  if (with_opacity) w = _mm_srli_epi16(_mm_mullo_epi16(w, vo), 8);
  w = colour_only16(w);
  return _mm_add_epi16(d16, _mm_srli_epi16(_mm_mullo_epi16(m16, w), 8));
}
template <int L, bool kOpacity>
void add_alpha_rows(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  __m128i vo = set16(pixf::clamp_weight(o));
  every_pixel(dst, src, n, [&](__m128i d, __m128i s, __m128i) {
    __m128i m = _mm_min_epu8(s, _mm_xor_si128(d, _mm_set1_epi8(-1)));
    return pack(add_alpha_half<L>(lo16(d), lo16(s), lo16(m), kOpacity, vo),
                add_alpha_half<L>(hi16(d), hi16(s), hi16(m), kOpacity, vo));
  });
}
template <int L>
void fast_add_alpha(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
  add_alpha_rows<L, false>(dst, src, 256, n);
}
template <int L>
void fast_add_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  if (o == 256)
    add_alpha_rows<L, false>(dst, src, o, n);
  else
    add_alpha_rows<L, true>(dst, src, o, n);
}

void fast_subtract(uint8_t* dst, const uint8_t* src, int32_t n) {
  every_pixel(dst, src, n, [](__m128i d, __m128i s, __m128i) { return _mm_subs_epu8(s, d); });
}

inline __m128i multiply_half(__m128i d16, __m128i s16) {
  return _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_add_epi16(s16, set16(1))), 8);
}
void fast_multiply(uint8_t* dst, const uint8_t* src, int32_t n) {
  every_pixel(dst, src, n, [](__m128i d, __m128i s, __m128i) {
    return pack(multiply_half(lo16(d), lo16(s)), multiply_half(hi16(d), hi16(s)));
  });
}

void fast_screen(uint8_t* dst, const uint8_t* src, int32_t n) {
  pairs_and_singles<true, false>(
      dst, dst, src, nullptr, pixels_of(n), false,
      [](__m128i d, __m128i s, __m128i) {
        __m128i d_lo = lo16(d), s_lo = lo16(s), d_hi = hi16(d), s_hi = hi16(s);
        return pack(_mm_sub_epi16(_mm_add_epi16(s_lo, d_lo), multiply_half(d_lo, s_lo)),
                    _mm_sub_epi16(_mm_add_epi16(s_hi, d_hi), multiply_half(d_hi, s_hi)));
      },
      [&](int32_t i) { pixf::screen_single(dst + 4 * i, src + 4 * i); });
}

inline __m128i screen255_half(__m128i d16, __m128i s16) {
  return _mm_sub_epi16(_mm_add_epi16(s16, d16), div255_16(_mm_mullo_epi16(s16, d16)));
}
void fast_screen_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  __m128i vo = set16(pixf::clamp_weight(o));
  every_pixel(dst, src, n, [&](__m128i d, __m128i s, __m128i) {
    __m128i d_lo = lo16(d), d_hi = hi16(d);
    return pack(mix16(d_lo, screen255_half(d_lo, lo16(s)), vo), mix16(d_hi, screen255_half(d_hi, hi16(s)), vo));
  });
}

void fast_maximum(uint8_t* dst, const uint8_t* src, int32_t n) {
  every_pixel(dst, src, n, [](__m128i d, __m128i s, __m128i) { return _mm_max_epu8(d, s); });
}
void fast_minimum(uint8_t* dst, const uint8_t* src, int32_t n) {
  every_pixel(dst, src, n, [](__m128i d, __m128i s, __m128i) { return _mm_min_epu8(d, s); });
}
void fast_linear_burn(uint8_t* dst, const uint8_t* src, int32_t n) {
  // max(0, d + s - 255) = max(0, s - (255 - d)).
  every_pixel(dst, src, n,
              [](__m128i d, __m128i s, __m128i) { return _mm_subs_epu8(s, _mm_xor_si128(d, _mm_set1_epi8(-1))); });
}
void fast_linear_light(uint8_t* dst, const uint8_t* src, int32_t n) {
  every_pixel(dst, src, n, [](__m128i d, __m128i s, __m128i) {
    __m128i k = set16(256);
    __m128i lo = _mm_sub_epi16(_mm_add_epi16(lo16(d), _mm_slli_epi16(lo16(s), 1)), k);
    __m128i hi = _mm_sub_epi16(_mm_add_epi16(hi16(d), _mm_slli_epi16(hi16(s), 1)), k);
    return pack(lo, hi);  // signed lanes saturate into 0..255
  });
}

// Even and odd pixels of eight.
inline __m128i even_pixels(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m128i odd_pixels(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

template <int L>
void fast_box_average(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t count) {
  const uint8_t* row1 = src + static_cast<ptrdiff_t>(stride) * 4;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a0 = load(src + 8 * i), a1 = load(src + 8 * i + 16);
    __m128i b0 = load(row1 + 8 * i), b1 = load(row1 + 8 * i + 16);
    if (L == 1) {
      __m128i e = even_pixels(a0, a1), o = odd_pixels(a0, a1), f = even_pixels(b0, b1), g = odd_pixels(b0, b1);
      __m128i lo = _mm_add_epi16(_mm_add_epi16(lo16(e), lo16(o)), _mm_add_epi16(lo16(f), lo16(g)));
      __m128i hi = _mm_add_epi16(_mm_add_epi16(hi16(e), hi16(o)), _mm_add_epi16(hi16(f), hi16(g)));
      store(dst + 4 * i, pack(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2)));
    } else {
      __m128i v0 = _mm_avg_epu8(a0, b0), v1 = _mm_avg_epu8(a1, b1);
      store(dst + 4 * i, _mm_avg_epu8(even_pixels(v0, v1), odd_pixels(v0, v1)));
    }
  }
  for (; i < count; ++i) {
    for (int c = 0; c < 4; ++c) {
      int p00 = src[8 * i + c], p01 = src[8 * i + 4 + c], p10 = row1[8 * i + c], p11 = row1[8 * i + 4 + c];
      dst[4 * i + c] = static_cast<uint8_t>(L == 1 ? (p00 + p01 + p10 + p11) >> 2
                                                   : pixf::ravg(pixf::ravg(p00, p10), pixf::ravg(p01, p11)));
    }
  }
}

// Slots 22 to 25 work one pixel at a time (a division-table read per pixel):
// the colour mix of slots 22 and 24 runs in vector lanes two pixels at a time.
template <bool kScaled>
void over_rows(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  int32_t count = pixels_of(n);
  o = pixf::clamp_weight(o);
  int32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    uint8_t* d = dst + 4 * i;
    const uint8_t* s = src + 4 * i;
    int a[2], w[2];
    for (int p = 0; p < 2; ++p) {
      int sa = s[4 * p + 3];
      int t = kScaled ? (d[4 * p + 3] * o) >> 8 : d[4 * p + 3];
      a[p] = t + sa - blend_product255_table[t][255 + sa];
      w[p] = blend_div_table[a[p]][sa];
    }
    __m128i vd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    __m128i vs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    __m128i vw = _mm_set_epi16(0, short(w[1]), short(w[1]), short(w[1]), 0, short(w[0]), short(w[0]), short(w[0]));
    __m128i r = _mm_packus_epi16(mix16(lo16(vd), lo16(vs), vw), zero());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), r);
    d[3] = static_cast<uint8_t>(a[0]);
    d[7] = static_cast<uint8_t>(a[1]);
  }
  if (i < count) {
    if (kScaled)
      pixf::over_target_scaled_pixel(dst + 4 * i, src + 4 * i, o);
    else
      pixf::over_pixel(dst + 4 * i, src + 4 * i);
  }
}
void fast_over(uint8_t* dst, const uint8_t* src, int32_t n) { over_rows<false>(dst, src, 256, n); }
void fast_over_target_scaled(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  over_rows<true>(dst, src, o, n);
}
void fast_over_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  for (int32_t i = 0; i < pixels_of(n); ++i) pixf::over_opacity_pixel(dst + 4 * i, src + 4 * i, o);
}
void fast_over_two_opacities(uint8_t* dst, const uint8_t* src, int32_t o1, int32_t o2, int32_t n) {
  o1 = pixf::clamp_weight(o1);
  o2 = pixf::clamp_weight(o2);
  for (int32_t i = 0; i < pixels_of(n); ++i) pixf::over_two_opacities_pixel(dst + 4 * i, src + 4 * i, o1, o2);
}

template <int L>
PixelRowOps make_fast() {
  return PixelRowOps{fast_zero_fill,
                     fast_fill_bytes,
                     fast_fill_words,
                     fast_copy,
                     fast_crossfade<L>,
                     fast_alpha_blend<L>,
                     fast_alpha_opacity<L>,
                     fast_rule_wipe<L>,
                     fast_crossfade_into<L>,
                     fast_add,
                     fast_add_opacity,
                     fast_add_alpha<L>,
                     fast_add_alpha_opacity<L>,
                     fast_subtract,
                     fast_multiply,
                     fast_screen,
                     fast_screen_opacity,
                     fast_maximum,
                     fast_minimum,
                     fast_linear_burn,
                     fast_linear_light,
                     fast_box_average<L>,
                     fast_over,
                     fast_over_opacity,
                     fast_over_target_scaled,
                     fast_over_two_opacities};
}

}  // namespace

PixelRowOps pix_sse2_row_ops(int level) { return level == 1 ? make_fast<1>() : make_fast<3>(); }
#endif
