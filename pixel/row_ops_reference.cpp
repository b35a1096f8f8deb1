// The scalar reference of every row routine, at both levels: a direct
// statement of each slot's result, one byte at a time. It serves on a
// processor without SSE2 and is the oracle the vector forms are tested
// against.
#include <cstring>

#include "pixel/blend_tables.h"
#include "pixel/row_formulas.h"
#include "pixel/row_ops.h"

using namespace pixf;

namespace {

// A pixel pair takes 8 bytes, so a row starting at, say, 0x1004 has one pixel ahead of the first
// aligned pair.
inline bool dst_unaligned(const uint8_t* d) { return (reinterpret_cast<uintptr_t>(d) & 7) != 0; }

// Walks a row of `count` pixels in pairs: pair(i) for paired pixels,
// single(i) for a leading single pixel (when lead_single and the destination
// address is not a multiple of 8) and for a trailing one left over.
template <class Pair, class Single>
void walk_pairs(int32_t count, bool lead_single, Pair pair, Single single) {
  int32_t i = 0;
  if (count > 0 && lead_single) {
    single(0);
    i = 1;
  }
  // Rounds what is left down to an even count. With 6 pixels and a leading single, i = 1, 5 & ~1 =
  // 4, so the pairs end at 5 and pixel 5 is the trailing single. A count of 0 runs neither
  // callback.
  int32_t pairs_end = i + ((count - i) & ~1);
  for (; i < pairs_end; ++i) pair(i);
  if (i < count) single(i);
}

// Row lengths are in bytes; a negative length counts as empty and a partial last pixel is left
// alone (n = 11 gives 2).
inline int32_t pixels_of(int32_t n) { return n > 0 ? n >> 2 : 0; }

void ref_zero_fill(uint8_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = 0;
}
void ref_fill_bytes(uint8_t* dst, int32_t n, uint8_t value) {
  for (int32_t i = 0; i < n; ++i) dst[i] = value;
}
// Writes the low byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
void ref_fill_words(uint8_t* dst, int32_t n, uint32_t value) {
  for (int32_t i = 0; i < pixels_of(n); ++i)
    for (int c = 0; c < 4; ++c) dst[i * 4 + c] = static_cast<uint8_t>(value >> (8 * c));
}
void ref_copy(uint8_t* dst, const uint8_t* src, int32_t n) {
  if (dst == src) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

// At weight 128 the pair formula rounds by level, as the SSE2 kernel shows: two bytes of 255 give
// 127 + 127 = 254 at level 1, but 255 at level 3. The trailing single uses mix instead, so cutting
// a row at an odd pixel can change its bytes.
template <int L>
void ref_crossfade(uint8_t* dst, const uint8_t* src, int32_t w, int32_t n) {
  w = clamp_weight(w);
  walk_pairs(
      pixels_of(n), false,
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c)
          dst[4 * i + c] = static_cast<uint8_t>(crossfade_pair<L>(dst[4 * i + c], src[4 * i + c], w));
      },
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c) dst[4 * i + c] = static_cast<uint8_t>(mix(dst[4 * i + c], src[4 * i + c], w));
      });
}

template <int L>
void ref_alpha_blend(uint8_t* dst, const uint8_t* src, int32_t n) {
  // At levels other than 1 the destination address decides which pixels are singles, so the same
  // pixels at another alignment may round differently.
  walk_pairs(
      pixels_of(n), L != 1 && dst_unaligned(dst),
      [&](int32_t i) {
        uint8_t* d = dst + 4 * i;
        const uint8_t* s = src + 4 * i;
        int sa = s[3];
        for (int c = 0; c < 4; ++c) {
          // Level 1 floors the sum once, level 3 floors each product. With s = d = 3 and sa = 127,
          // level 1 gives (384 + 387) >> 8 = 3, level 3 gives 1 + 1 = 2. At sa = 0 the source term
          // stays below 256, so the destination is unchanged at both.
          if (L == 1)
            d[c] = static_cast<uint8_t>((s[c] * (sa + 1) + d[c] * (256 - sa)) >> 8);
          else
            d[c] = static_cast<uint8_t>(((s[c] * (sa + 1)) >> 8) + ((d[c] * (256 - sa)) >> 8));
        }
      },
      [&](int32_t i) { alpha_blend_single(dst + 4 * i, src + 4 * i); });
}

template <int L>
void ref_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = clamp_weight(o);
  walk_pairs(
      pixels_of(n), L != 1 && dst_unaligned(dst),
      [&](int32_t i) {
        uint8_t* d = dst + 4 * i;
        const uint8_t* s = src + 4 * i;
        // Opacity scales the alpha before the weights are formed: alpha 255 at o = 128 gives u =
        // 127, so weights 128 and 129. At o = 256, u is the source alpha itself.
        int u = (s[3] * o) >> 8;
        for (int c = 0; c < 4; ++c) {
          if (L == 1)
            d[c] = static_cast<uint8_t>((d[c] * (256 - u) + s[c] * (u + 1)) >> 8);
          else
            d[c] = static_cast<uint8_t>(min_i(255, ((d[c] * (256 - u)) >> 8) + ((s[c] * (u + 1)) >> 8)));
        }
      },
      [&](int32_t i) { alpha_opacity_single<L>(dst + 4 * i, src + 4 * i, o); });
}

template <int L>
void ref_rule_wipe(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level, int32_t v, int32_t n) {
  int32_t count = pixels_of(n);
  // This path reads neither level nor v; the result rests on what rule_weight_table holds. The
  // blue byte of a rule pixel picks one weight for the whole pixel.
  if (L == 1 || v == 256) {
    for (int32_t i = 0; i < count; ++i) {
      int w = rule_weight_table[rule[4 * i]];
      // A weight of 1 must be skipped, not computed: for d = 10, s = 20 the shift gives -10 >> 8 =
      // -1 and would move the pixel to 11.
      if (w <= 1) continue;
      if (w > 256) w = 256;
      for (int c = 0; c < 3; ++c) {
        int d = dst[4 * i + c], s = src[4 * i + c];
        // The shift floors toward minus infinity, so halves go to the larger value: at w = 128, 10
        // toward 13 and 13 toward 10 both give 12. The vector forms add 255 before shifting to
        // match this.
        dst[4 * i + c] = static_cast<uint8_t>(d - (((d - s) * w) >> 8));
      }
    }
    return;
  }
  // Here each byte, alpha included, takes its weight from the rule byte at the same offset. For
  // level = 100 and v = 64, half_v is 32 and k = 100 + 3200 - 8192 = -4892; rule byte 155 gives
  // 4960 - 4892 = 68, so w = 69. The 64-bit type keeps the products from overflowing.
  int64_t half_v = v >> 1;
  int64_t k = level + static_cast<int64_t>(level) * half_v - 128 * static_cast<int64_t>(v);
  for (int32_t i = 0; i < 4 * count; ++i) {
    int w = rule_soft_weight(rule[i], half_v, k);
    int d = dst[i], s = src[i];
    // Weight 1 makes both shifted terms 0 and keeps d; weight 256 gives exactly s.
    dst[i] = static_cast<uint8_t>(d + ((s * w) >> 8) - ((d * w) >> 8));
  }
}

template <int L>
void ref_crossfade_into(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) {
  w = clamp_weight(w);
  walk_pairs(
      pixels_of(n), false,
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c)
          out[4 * i + c] = static_cast<uint8_t>(crossfade_pair<L>(a[4 * i + c], b[4 * i + c], w));
      },
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<uint8_t>(mix(a[4 * i + c], b[4 * i + c], w));
      });
}

// A routine that applies one formula to every byte of the row.
template <class F>
void each_byte(uint8_t* dst, const uint8_t* src, int32_t n, F f) {
  // The formula must return 0 to 255, since the cast would wrap anything else.
  for (int32_t i = 0; i < 4 * pixels_of(n); ++i) dst[i] = static_cast<uint8_t>(f(dst[i], src[i]));
}

void ref_add(uint8_t* dst, const uint8_t* src, int32_t n) {
  each_byte(dst, src, n, [](int d, int s) { return min_i(255, d + s); });
}

void ref_add_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = clamp_weight(o);
  walk_pairs(
      pixels_of(n), false,
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c)
          dst[4 * i + c] = static_cast<uint8_t>(min_i(255, dst[4 * i + c] + ((src[4 * i + c] * o) >> 8)));
      },
      [&](int32_t i) { add_opacity_single(dst + 4 * i, src + 4 * i, o); });
}

template <int L>
void add_weighted(uint8_t* dst, const uint8_t* src, int32_t count, int32_t o, bool with_opacity) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* d = dst + 4 * i;
    const uint8_t* s = src + 4 * i;
    // The cap at level 3 makes even an opaque source add slightly less: s = 100 on d = 0 gives 100
    // at level 1 and 99 at level 3.
    int w = L == 1 ? s[3] + 1 : min_i(255, s[3] + 1);
    if (with_opacity) w = (w * o) >> 8;
    // Limiting the source to the headroom 255 - d before weighting means the sum cannot overflow:
    // d = 200, s = 100 adds at most 55. Destination alpha is kept.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + ((min_i(s[c], 255 - d[c]) * w) >> 8));
  }
}
template <int L>
void ref_add_alpha(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
  add_weighted<L>(dst, src, pixels_of(n), 256, false);
}
template <int L>
void ref_add_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  add_weighted<L>(dst, src, pixels_of(n), clamp_weight(o), true);
}

// The destination is taken from the source, not the reverse: d = 50, s = 200 gives 150.
void ref_subtract(uint8_t* dst, const uint8_t* src, int32_t n) {
  each_byte(dst, src, n, [](int d, int s) { return max_i(0, s - d); });
}
void ref_multiply(uint8_t* dst, const uint8_t* src, int32_t n) {
  // Adding 1 to s makes 255 neutral, while s = 0 still gives 0 because d stays below 256.
  each_byte(dst, src, n, [](int d, int s) { return (d * (s + 1)) >> 8; });
}
void ref_screen(uint8_t* dst, const uint8_t* src, int32_t n) {
  walk_pairs(
      pixels_of(n), false,
      [&](int32_t i) {
        for (int c = 0; c < 4; ++c) {
          int d = dst[4 * i + c], s = src[4 * i + c];
          dst[4 * i + c] = static_cast<uint8_t>(s + d - ((d * (s + 1)) >> 8));
        }
      },
      [&](int32_t i) { screen_single(dst + 4 * i, src + 4 * i); });
}
void ref_screen_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  // Unlike ref_screen, this divides by 255 and has no separate rule for a trailing pixel.
  o = clamp_weight(o);
  each_byte(dst, src, n, [o](int d, int s) { return mix(d, s + d - (s * d) / 255, o); });
}
void ref_maximum(uint8_t* dst, const uint8_t* src, int32_t n) {
  each_byte(dst, src, n, [](int d, int s) { return max_i(d, s); });
}
void ref_minimum(uint8_t* dst, const uint8_t* src, int32_t n) {
  each_byte(dst, src, n, [](int d, int s) { return min_i(d, s); });
}
void ref_linear_burn(uint8_t* dst, const uint8_t* src, int32_t n) {
  each_byte(dst, src, n, [](int d, int s) { return max_i(0, d + s - 255); });
}
void ref_linear_light(uint8_t* dst, const uint8_t* src, int32_t n) {
  // A source byte of 128 leaves d unchanged.
  each_byte(dst, src, n, [](int d, int s) { return clamp_byte(d + 2 * s - 256); });
}

template <int L>
void ref_box_average(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t count) {
  // The stride counts pixels, not bytes, and is widened before scaling so that large or negative
  // strides work.
  const uint8_t* row1 = src + static_cast<ptrdiff_t>(stride) * 4;
  for (int32_t i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) {
      int p00 = src[8 * i + c], p01 = src[8 * i + 4 + c];
      int p10 = row1[8 * i + c], p11 = row1[8 * i + 4 + c];
      // Level 1 floors the mean of four; level 3 averages vertically, then horizontally, rounding
      // up each time. A single 1 among three zeros gives 0 at level 1 and 1 at level 3.
      dst[4 * i + c] =
          static_cast<uint8_t>(L == 1 ? (p00 + p01 + p10 + p11) >> 2 : ravg(ravg(p00, p10), ravg(p01, p11)));
    }
  }
}

void ref_over(uint8_t* dst, const uint8_t* src, int32_t n) {
  for (int32_t i = 0; i < pixels_of(n); ++i) over_pixel(dst + 4 * i, src + 4 * i);
}
void ref_over_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = clamp_weight(o);
  for (int32_t i = 0; i < pixels_of(n); ++i) over_opacity_pixel(dst + 4 * i, src + 4 * i, o);
}
// The opacity scales the destination's alpha, not the source's, as t in the SSE2 over_rows shows.
void ref_over_target_scaled(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = clamp_weight(o);
  for (int32_t i = 0; i < pixels_of(n); ++i) over_target_scaled_pixel(dst + 4 * i, src + 4 * i, o);
}
void ref_over_two_opacities(uint8_t* dst, const uint8_t* src, int32_t o1, int32_t o2, int32_t n) {
  o1 = clamp_weight(o1);
  o2 = clamp_weight(o2);
  for (int32_t i = 0; i < pixels_of(n); ++i) over_two_opacities_pixel(dst + 4 * i, src + 4 * i, o1, o2);
}

template <int L>
PixelRowOps make_reference() {
  // The initialisers are positional and many share a signature, so a swapped pair would compile
  // and silently install the wrong routine.
  return PixelRowOps{ref_zero_fill,
                     ref_fill_bytes,
                     ref_fill_words,
                     ref_copy,
                     ref_crossfade<L>,
                     ref_alpha_blend<L>,
                     ref_alpha_opacity<L>,
                     ref_rule_wipe<L>,
                     ref_crossfade_into<L>,
                     ref_add,
                     ref_add_opacity,
                     ref_add_alpha<L>,
                     ref_add_alpha_opacity<L>,
                     ref_subtract,
                     ref_multiply,
                     ref_screen,
                     ref_screen_opacity,
                     ref_maximum,
                     ref_minimum,
                     ref_linear_burn,
                     ref_linear_light,
                     ref_box_average<L>,
                     ref_over,
                     ref_over_opacity,
                     ref_over_target_scaled,
                     ref_over_two_opacities};
}

}  // namespace

// Every level other than 1 gets the same set, so levels 2 and 3 share their bytes.
PixelRowOps pix_reference_row_ops(int level) { return level == 1 ? make_reference<1>() : make_reference<3>(); }
