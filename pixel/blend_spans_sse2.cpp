// Vector forms of the blend spans: each mode's value still comes from its
// lookup table (sixteen reads per four pixels), the weighting runs in
// 16-bit vector lanes. Results equal the reference spans byte for byte.
#include <cstring>
#include <utility>

#include "pixel/blend_spans_internal.h"
#include "pixel/row_formulas.h"

#if !defined(__SSE2__)
BlendSpanTables blend_fast_span_tables() { return blend_reference_span_tables(); }
#else
#include "pixel/simd_sse2.h"

using namespace simd;

namespace {

inline int32_t pixels_of(int32_t n) { return n > 0 ? n >> 2 : 0; }

// Runs k(d, s, f, i) over groups of four pixels and leaves the rest to the
// reference span `tail`.
template <class K, class Tail>
inline void groups(uint8_t* dst, const uint8_t* src, int32_t n, K k, Tail tail) {
  int32_t count = pixels_of(n), i = 0;
  for (; i + 4 <= count; i += 4) k(dst + 4 * i, src + 4 * i, i);
  if (i < count) tail(dst + 4 * i, src + 4 * i, (count - i) * 4, i);
}

// The mode's values for four pixels. Add and subtract are the saturating
// byte sums their tables hold; the other modes read T[s * 256 + d], whose
// indices are the 16-bit lanes of the destination bytes interleaved with
// the source bytes (d in the low half, s in the high half). The spans that
// keep the destination's alpha (kColourOnly) do not look up the alpha byte
// and get 0 there.
template <int M, bool kColourOnly = false>
inline __m128i gather(const uint8_t* d, const uint8_t* s) {
  const __m128i vd = load(d), vs = load(s);
  if constexpr (M == 0) return vs;
  if constexpr (M == 1) return _mm_adds_epu8(vs, vd);
  if constexpr (M == 2) return _mm_subs_epu8(vs, vd);
  if constexpr (M >= 3) {
    const uint8_t* table = blend_lookup_tables[M];
    const __m128i lo = _mm_unpacklo_epi8(vd, vs), hi = _mm_unpackhi_epi8(vd, vs);
    // The looked-up blue and green bytes, and red and alpha, as 16-bit lanes.
    auto blue_green = [table](int b, int g) { return table[b] | table[g] << 8; };
    auto red_alpha = [table](int r, int a) { return kColourOnly ? table[r] : table[r] | table[a] << 8; };
    __m128i f = _mm_cvtsi32_si128(blue_green(_mm_extract_epi16(lo, 0), _mm_extract_epi16(lo, 1)));
    f = _mm_insert_epi16(f, red_alpha(_mm_extract_epi16(lo, 2), _mm_extract_epi16(lo, 3)), 1);
    f = _mm_insert_epi16(f, blue_green(_mm_extract_epi16(lo, 4), _mm_extract_epi16(lo, 5)), 2);
    f = _mm_insert_epi16(f, red_alpha(_mm_extract_epi16(lo, 6), _mm_extract_epi16(lo, 7)), 3);
    f = _mm_insert_epi16(f, blue_green(_mm_extract_epi16(hi, 0), _mm_extract_epi16(hi, 1)), 4);
    f = _mm_insert_epi16(f, red_alpha(_mm_extract_epi16(hi, 2), _mm_extract_epi16(hi, 3)), 5);
    f = _mm_insert_epi16(f, blue_green(_mm_extract_epi16(hi, 4), _mm_extract_epi16(hi, 5)), 6);
    return _mm_insert_epi16(f, red_alpha(_mm_extract_epi16(hi, 6), _mm_extract_epi16(hi, 7)), 7);
  }
}

template <int M>
void span_plain(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
  groups(
      dst, src, n, [&](uint8_t* d, const uint8_t* s, int32_t) { store(d, gather<M>(d, s)); },
      [&](uint8_t* d, const uint8_t* s, int32_t bytes, int32_t) {
        blend_reference_generic_spans().plain[M](d, s, 256, bytes);
      });
}

template <int M>
void span_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  __m128i vo = set16(o);
  groups(
      dst, src, n,
      [&](uint8_t* d, const uint8_t* s, int32_t) {
        __m128i vd = load(d), f = gather<M>(d, s);
        if constexpr (M == 8) {
          // d + trunc((f - d) * o / 256): the magnitude is floored, the sign kept.
          __m128i up = _mm_subs_epu8(f, vd), down = _mm_subs_epu8(vd, f);
          __m128i mu =
              pack(_mm_srli_epi16(_mm_mullo_epi16(lo16(up), vo), 8), _mm_srli_epi16(_mm_mullo_epi16(hi16(up), vo), 8));
          __m128i md = pack(_mm_srli_epi16(_mm_mullo_epi16(lo16(down), vo), 8),
                            _mm_srli_epi16(_mm_mullo_epi16(hi16(down), vo), 8));
          store(d, _mm_sub_epi8(_mm_add_epi8(vd, mu), md));
        } else {
          store(d, mix_pixels(vd, f, vo, vo));
        }
      },
      [&](uint8_t* d, const uint8_t* s, int32_t bytes, int32_t) {
        blend_reference_generic_spans().opacity[M](d, s, o, bytes);
      });
}

template <int M>
void span_alpha(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
  groups(
      dst, src, n,
      [&](uint8_t* d, const uint8_t* s, int32_t) {
        __m128i vd = load(d), vs = load(s), f = gather<M, true>(d, s);
        __m128i one = set16(1);
        __m128i w_lo = colour_only16(_mm_add_epi16(splat_alpha16(lo16(vs)), one));
        __m128i w_hi = colour_only16(_mm_add_epi16(splat_alpha16(hi16(vs)), one));
        store(d, mix_pixels(vd, f, w_lo, w_hi));
      },
      [&](uint8_t* d, const uint8_t* s, int32_t bytes, int32_t) {
        blend_reference_generic_spans().alpha[M](d, s, 0, bytes);
      });
}

template <int M>
void span_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  if (o == 256) {  // floor(256 * (sa + 1) / 256) is the plain alpha weight
    span_alpha<M>(dst, src, o, n);
    return;
  }
  __m128i vo = set16(o);
  groups(
      dst, src, n,
      [&](uint8_t* d, const uint8_t* s, int32_t) {
        __m128i vd = load(d), vs = load(s), f = gather<M, true>(d, s);
        __m128i one = set16(1);
        __m128i w_lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(splat_alpha16(lo16(vs)), one), vo), 8);
        __m128i w_hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(splat_alpha16(hi16(vs)), one), vo), 8);
        store(d, mix_pixels(vd, f, colour_only16(w_lo), colour_only16(w_hi)));
      },
      [&](uint8_t* d, const uint8_t* s, int32_t bytes, int32_t) {
        blend_reference_generic_spans().alpha_opacity[M](d, s, o, bytes);
      });
}

inline __m128i pixel_weights16(int w0, int w1) {
  return _mm_set_epi16(0, short(w1), short(w1), short(w1), 0, short(w0), short(w0), short(w0));
}

template <int M>
void span_rule(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level, int32_t v, int32_t n) {
  groups(
      dst, src, n,
      [&](uint8_t* d, const uint8_t* s, int32_t i) {
        const uint8_t* r = rule + 4 * i;
        int w0 = blendf::rule_weight(r[0]), w1 = blendf::rule_weight(r[4]);
        int w2 = blendf::rule_weight(r[8]), w3 = blendf::rule_weight(r[12]);
        if ((w0 | w1 | w2 | w3) == 0) return;
        store(d, mix_pixels(load(d), gather<M, true>(d, s), pixel_weights16(w0, w1), pixel_weights16(w2, w3)));
      },
      [&](uint8_t* d, const uint8_t* s, int32_t bytes, int32_t i) {
        blend_reference_generic_spans().rule[M](d, s, rule + 4 * i, level, v, bytes);
      });
}

// d + floor(x * w2 / 65536) for x = f - d and w2 = 0..65536 of two pixels:
// w2 = lo + 32768 * q, so x * w2 = x * lo + (2 * q * x) * 16384, which one
// multiply-add forms exactly in 32 bits.
inline __m128i rule_alpha_half(__m128i d16, __m128i f16, int w2a, int w2b) {
  __m128i x = _mm_sub_epi16(f16, d16);
  __m128i lo = _mm_set_epi16(0, short(w2b & 0x7FFF), short(w2b & 0x7FFF), short(w2b & 0x7FFF), 0, short(w2a & 0x7FFF),
                             short(w2a & 0x7FFF), short(w2a & 0x7FFF));
  __m128i q2 = pixel_weights16(2 * (w2a >> 15), 2 * (w2b >> 15));
  __m128i x2 = _mm_mullo_epi16(x, q2);
  __m128i c = set16(16384);
  __m128i p0 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, x2), _mm_unpacklo_epi16(lo, c)), 16);
  __m128i p1 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, x2), _mm_unpackhi_epi16(lo, c)), 16);
  return _mm_add_epi16(d16, _mm_packs_epi32(p0, p1));
}

template <int M>
void span_rule_alpha(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level, int32_t v, int32_t n) {
  groups(
      dst, src, n,
      [&](uint8_t* d, const uint8_t* s, int32_t i) {
        const uint8_t* r = rule + 4 * i;
        int w[4];
        for (int p = 0; p < 4; ++p) w[p] = blendf::rule_weight(r[4 * p]) * (M == 0 ? s[4 * p + 3] : s[4 * p + 3] + 1);
        if ((w[0] | w[1] | w[2] | w[3]) == 0) return;
        __m128i vd = load(d), f = gather<M, true>(d, s);
        store(d, pack(rule_alpha_half(lo16(vd), lo16(f), w[0], w[1]), rule_alpha_half(hi16(vd), hi16(f), w[2], w[3])));
      },
      [&](uint8_t* d, const uint8_t* s, int32_t bytes, int32_t i) {
        blend_reference_generic_spans().rule_alpha[M](d, s, rule + 4 * i, level, v, bytes);
      });
}

template <size_t... M>
BlendGenericSpans fast_spans(std::index_sequence<M...>) {
  BlendGenericSpans g{{span_plain<M>...},         {span_opacity<M>...}, {span_alpha<M>...},
                      {span_alpha_opacity<M>...}, {span_rule<M>...},    {span_rule_alpha<M>...}};
  return g;
}

}  // namespace

BlendSpanTables blend_fast_span_tables() {
  static const BlendGenericSpans spans = fast_spans(std::make_index_sequence<kBlendModeCount>());
  return blend_assemble_span_tables(spans);
}
#endif
