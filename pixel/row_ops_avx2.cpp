// AVX2 forms of the hottest row routines, eight pixels to a register. This
// file alone is compiled for AVX2, and its routines are installed only when
// the processor reports AVX2 (pix_avx2_usable). Each works the row in blocks
// of sixteen pixels with the pixel-pair formula and hands whatever is left
// (a leading single pixel, the last pixels of the row, short rows, and for
// slots 5 and 6 rows on an address that is not a pixel multiple) to the
// SSE2 form of the same slot; the bytes are those of the SSE2 form, which
// are those of the scalar reference.
//
// Nothing here may be shared with the other files: every helper lives in
// the unnamed namespace, and besides the intrinsics (which are always
// inlined) only headers without inline functions are included, so no AVX2
// copy of an inline function can be picked by the linker for code that runs
// on processors without AVX2.
#include "pixel/blend_tables.h"
#include "pixel/prefetch_distance.h"
#include "pixel/row_ops.h"

#if !defined(__AVX2__)
extern const bool pix_avx2_compiled = false;
PixelRowOps pix_avx2_row_ops(int level) { return pix_sse2_row_ops(level); }
#else
#include <immintrin.h>

extern const bool pix_avx2_compiled = true;

namespace {

inline int32_t pixels_of(int32_t n) { return n > 0 ? n >> 2 : 0; }
inline bool off_pixel_grid(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & 3) != 0; }
inline bool dst_unaligned(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & 7) != 0; }

inline __m256i load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m256i set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
// Asks for the source line kRowPrefetchBytes ahead of p (see the SSE2 form).
inline void prefetch_ahead(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p) + kRowPrefetchBytes, _MM_HINT_NTA);
}

// The SSE2 set of a level, which serves the row ends.
template <int L>
const PixelRowOps& sse2_set() {
  static const PixelRowOps set = pix_sse2_row_ops(L);
  return set;
}

// Runs the blocks of a row: block(i) for every sixteen pixels from pixel
// `from` while whole blocks fit below `count`; returns the first pixel left.
template <class Block>
inline int32_t blocks_of_16(int32_t from, int32_t count, Block block) {
  int32_t i = from;
  for (; i + 16 <= count; i += 16) block(i);
  return i;
}

// ---------------------------------------------------------------- slots 5, 6
// As in the SSE2 form: each 16-bit lane holds an even byte (blue, red) in
// its low half and an odd byte (green, alpha) in its high half; both lanes
// of a pixel carry the pixel's weights ws = a + 1 and wd = 256 - a.
template <int L>
inline __m256i alpha_mix(__m256i d, __m256i s, __m256i ws, __m256i wd) {
  const __m256i high = set16(0xFF00);
  if (L == 1) {
    // floor((s * ws + d * wd) / 256); the sum is at most 255 * 257.
    const __m256i low = set16(0x00FF);
    __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(s, low), ws),
                                    _mm256_mullo_epi16(_mm256_and_si256(d, low), wd));
    __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(s, 8), ws),
                                   _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), wd));
    return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_and_si256(odd, high));
  }
  // floor(s * ws / 256) + floor(d * wd / 256), each term the high half of
  // (x << 8) * w; the sum never exceeds 255.
  __m256i even = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(s, 8), ws),
                                  _mm256_mulhi_epu16(_mm256_slli_epi16(d, 8), wd));
  __m256i odd = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(s, high), ws),
                                 _mm256_mulhi_epu16(_mm256_and_si256(d, high), wd));
  return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
}

// Slot 5 (kOpacity false) or 6 on eight paired pixels. One byte shuffle
// puts each pixel's alpha into both of its 16-bit lanes.
template <int L, bool kOpacity>
inline __m256i alpha_pixels(__m256i d, __m256i s, __m256i vo) {
  const __m256i alpha_lanes = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                               7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  __m256i a = _mm256_shuffle_epi8(s, alpha_lanes);
  if (kOpacity) a = _mm256_srli_epi16(_mm256_mullo_epi16(a, vo), 8);
  return alpha_mix<L>(d, s, _mm256_add_epi16(a, set16(1)), _mm256_sub_epi16(set16(256), a));
}

// The paired pixels of slot 5 or 6 from pixel `from`, in blocks of sixteen;
// blocks of transparent sources keep their bytes and, at slot 5, blocks of
// opaque sources take the source (the mix gives the same bytes). Returns
// the first pixel left.
template <int L, bool kOpacity>
int32_t alpha_blocks(uint8_t* dst, const uint8_t* src, int32_t from, int32_t count, int o) {
  const __m256i vo = set16(o), alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  return blocks_of_16(from, count, [&](int32_t i) {
    uint8_t* d = dst + 4 * i;
    const uint8_t* s = src + 4 * i;
    prefetch_ahead(s);
    __m256i s0 = load(s), s1 = load(s + 32);
    // All alpha bytes 0: no alpha bit set in either; all 255: every alpha
    // bit set in both.
    if (_mm256_testz_si256(_mm256_or_si256(s0, s1), alpha)) return;
    if (!kOpacity) {
      if (_mm256_testc_si256(_mm256_and_si256(s0, s1), alpha)) {
        store(d, s0);
        store(d + 32, s1);
        return;
      }
    }
    store(d, alpha_pixels<L, kOpacity>(load(d), s0, vo));
    store(d + 32, alpha_pixels<L, kOpacity>(load(d + 32), s1, vo));
  });
}

// The row split of slots 5 and 6: a leading single pixel (levels 2/3 on an
// unaligned destination) and everything after the blocks go to the SSE2
// form, whose split of that rest is the row's own, since the rest starts on
// an aligned destination.
template <int L, bool kOpacity, class Sse2>
inline void alpha_row(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n, Sse2 sse2) {
  int32_t count = pixels_of(n);
  int32_t lead = L != 1 && dst_unaligned(dst) ? 1 : 0;
  if (count - lead < 16 || off_pixel_grid(dst)) {
    sse2(dst, src, n);
    return;
  }
  if (lead) sse2(dst, src, 4);
  int32_t i = alpha_blocks<L, kOpacity>(dst, src, lead, count, o);
  sse2(dst + 4 * i, src + 4 * i, (count - i) * 4);
}

template <int L>
void avx2_alpha_blend(uint8_t* dst, const uint8_t* src, int32_t n) {
  alpha_row<L, false>(dst, src, 256, n,
                      [](uint8_t* d, const uint8_t* s, int32_t m) { sse2_set<L>().alpha_blend(d, s, m); });
}

template <int L>
void avx2_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  int w = o < 0 ? 0 : (o > 256 ? 256 : o);
  alpha_row<L, true>(dst, src, w, n,
                     [o](uint8_t* d, const uint8_t* s, int32_t m) { sse2_set<L>().alpha_opacity(d, s, o, m); });
}

// ---------------------------------------------------------------- slots 4, 8
// a + floor((b - a) * w / 256) as (a * (256 - w) + b * w) >> 8 on the even
// and the odd bytes in place, w in 1..255; at w = 128 the pixel pairs take
// the rounding of the level.
template <int L, bool kHalf>
inline __m256i crossfade_pixels(__m256i a, __m256i b, __m256i vw, __m256i viw) {
  if (kHalf) {
    if (L != 1) return _mm256_avg_epu8(a, b);
    const __m256i seven_bits = _mm256_set1_epi8(0x7F);
    return _mm256_add_epi8(_mm256_and_si256(_mm256_srli_epi16(a, 1), seven_bits),
                           _mm256_and_si256(_mm256_srli_epi16(b, 1), seven_bits));
  }
  const __m256i low = set16(0x00FF), high = set16(0xFF00);
  __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), viw),
                                  _mm256_mullo_epi16(_mm256_and_si256(b, low), vw));
  __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), viw),
                                 _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), vw));
  return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_and_si256(odd, high));
}

template <int L, bool kHalf>
int32_t crossfade_blocks(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t count, int w) {
  const __m256i vw = set16(w), viw = set16(256 - w);
  return blocks_of_16(0, count, [&](int32_t i) {
    prefetch_ahead(b + 4 * i);
    for (int32_t k = 4 * i; k < 4 * i + 64; k += 32)
      store(out + k, crossfade_pixels<L, kHalf>(load(a + k), load(b + k), vw, viw));
  });
}

// Every pixel of slots 4 and 8 but the trailing single has the pair
// formula, so the blocks run from the first pixel and the SSE2 form takes
// the rest (and weights 0 and 256, which copy a row).
template <int L>
void avx2_crossfade_into(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) {
  const int32_t count = pixels_of(n);
  const int cw = w < 0 ? 0 : (w > 256 ? 256 : w);
  if (count < 16 || cw == 0 || cw == 256) {
    sse2_set<L>().crossfade_into(out, a, b, w, n);
    return;
  }
  int32_t i =
      cw == 128 ? crossfade_blocks<L, true>(out, a, b, count, cw) : crossfade_blocks<L, false>(out, a, b, count, cw);
  sse2_set<L>().crossfade_into(out + 4 * i, a + 4 * i, b + 4 * i, w, (count - i) * 4);
}

template <int L>
void avx2_crossfade(uint8_t* dst, const uint8_t* src, int32_t w, int32_t n) {
  avx2_crossfade_into<L>(dst, dst, src, w, n);
}

// ------------------------------------------------------- slot 7, the table
// One weight per pixel from the blue byte of the rule pixel (of the eight
// at r), read with scalar loads (quicker here than a gather) and clamped:
// 0 where the table holds 1 or less (the pixel stays), at most 256. Then
// d - floor((d - s) * w / 256), which is (d * (256 - w) + s * w + 255) >> 8,
// on the even bytes (blue, red: weight w) and the odd bytes (green: w;
// alpha: 0, which keeps it) in place.
inline __m256i rule_table_entries(const uint8_t* r) {
  auto entry = [](uint8_t b) { return static_cast<uint64_t>(static_cast<uint32_t>(rule_weight_table[b])); };
  return _mm256_set_epi64x(static_cast<long long>(entry(r[24]) | entry(r[28]) << 32),
                           static_cast<long long>(entry(r[16]) | entry(r[20]) << 32),
                           static_cast<long long>(entry(r[8]) | entry(r[12]) << 32),
                           static_cast<long long>(entry(r[0]) | entry(r[4]) << 32));
}
inline __m256i rule_table_pixels(__m256i d, __m256i s, const uint8_t* r) {
  __m256i w = rule_table_entries(r);
  w = _mm256_min_epi32(w, _mm256_set1_epi32(256));
  w = _mm256_and_si256(w, _mm256_cmpgt_epi32(w, _mm256_set1_epi32(1)));
  const __m256i full = set16(256), round = set16(255), low = set16(0x00FF), high = set16(0xFF00);
  __m256i we = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  __m256i even =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(d, low), _mm256_sub_epi16(full, we)),
                                        _mm256_mullo_epi16(_mm256_and_si256(s, low), we)),
                       round);
  __m256i odd =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), _mm256_sub_epi16(full, w)),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(s, 8), w)),
                       round);
  return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_and_si256(odd, high));
}

// ------------------------------------------------------ slot 7, soft path
// Levels 2/3 at a vagueness V other than 256: per byte, w = clamp(r * h + k,
// 0, 255) + 1 from the rule byte r (h = floor(V / 2), k = L + L * h - 128 V),
// then d + floor(s * w / 256) - floor(d * w / 256), in 16-bit lanes. Only
// for h and k whose values on the way all fit those lanes; the SSE2 form
// takes the others.
inline __m256i rule_soft_half(__m256i d16, __m256i s16, __m256i r16, __m256i vh, __m256i vk) {
  __m256i w = _mm256_adds_epi16(_mm256_mullo_epi16(r16, vh), vk);
  w = _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(w, _mm256_setzero_si256()), set16(255)), set16(1));
  return _mm256_add_epi16(_mm256_sub_epi16(d16, _mm256_srli_epi16(_mm256_mullo_epi16(d16, w), 8)),
                          _mm256_srli_epi16(_mm256_mullo_epi16(s16, w), 8));
}
inline __m256i rule_soft_pixels(__m256i d, __m256i s, __m256i r, __m256i vh, __m256i vk) {
  const __m256i z = _mm256_setzero_si256();
  return _mm256_packus_epi16(
      rule_soft_half(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z), _mm256_unpacklo_epi8(r, z), vh, vk),
      rule_soft_half(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z), _mm256_unpackhi_epi8(r, z), vh, vk));
}

// The blocks of slot 7 on the table path or the soft path (h, k).
template <bool kTable>
int32_t rule_blocks(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t count, int h, int k) {
  const __m256i vh = set16(h), vk = set16(k);
  return blocks_of_16(0, count, [&](int32_t i) {
    prefetch_ahead(src + 4 * i);
    prefetch_ahead(rule + 4 * i);
    for (int32_t b = 4 * i; b < 4 * i + 64; b += 32) {
      __m256i d = load(dst + b), s = load(src + b);
      store(dst + b, kTable ? rule_table_pixels(d, s, rule + b) : rule_soft_pixels(d, s, load(rule + b), vh, vk));
    }
  });
}

// Slot 7 has no single pixels on either path: the blocks run from the first
// pixel and the SSE2 form takes the rest of the row.
template <int L>
void avx2_rule_wipe(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level, int32_t v, int32_t n) {
  const int32_t count = pixels_of(n);
  const bool table = L == 1 || v == 256;
  const int64_t h = v >> 1, k = level + static_cast<int64_t>(level) * h - 128 * static_cast<int64_t>(v);
  auto fits16 = [](int64_t x) { return x >= -32768 && x <= 32767; };
  if (count < 16 || (!table && !(fits16(h) && fits16(k) && fits16(255 * h) && fits16(255 * h + k)))) {
    sse2_set<L>().rule_wipe(dst, src, rule, level, v, n);
    return;
  }
  const int32_t i = table ? rule_blocks<true>(dst, src, rule, count, 0, 0)
                          : rule_blocks<false>(dst, src, rule, count, static_cast<int>(h), static_cast<int>(k));
  sse2_set<L>().rule_wipe(dst + 4 * i, src + 4 * i, rule + 4 * i, level, v, (count - i) * 4);
}

template <int L>
PixelRowOps make_avx2() {
  PixelRowOps ops = pix_sse2_row_ops(L);
  ops.crossfade = avx2_crossfade<L>;
  ops.alpha_blend = avx2_alpha_blend<L>;
  ops.alpha_opacity = avx2_alpha_opacity<L>;
  ops.rule_wipe = avx2_rule_wipe<L>;
  ops.crossfade_into = avx2_crossfade_into<L>;
  return ops;
}

}  // namespace

PixelRowOps pix_avx2_row_ops(int level) { return level == 1 ? make_avx2<1>() : make_avx2<3>(); }
#endif
