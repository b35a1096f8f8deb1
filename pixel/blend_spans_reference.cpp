// The scalar reference of every blend span: each mode's value from its
// lookup table, weighted as the span's weighting says, one byte at a time.
#include <utility>

#include "pixel/blend_spans_internal.h"
#include "pixel/row_formulas.h"
#include "pixel/row_ops.h"

using blendf::value;
using pixf::mix;

namespace {

// Turns a byte count into whole pixels of four bytes. Zero or negative n gives 0, so the loops
// never run, and a trailing part of a pixel is dropped: n = 15 gives 3 pixels.
inline int32_t pixels_of(int32_t n) { return n > 0 ? n >> 2 : 0; }

template <int M>
void span_plain(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
  // The alpha byte goes through the mode like the colour bytes here and in span_opacity; the alpha
  // and rule spans stop at c < 3 and keep the destination's alpha.
  for (int32_t i = 0; i < 4 * pixels_of(n); ++i) dst[i] = static_cast<uint8_t>(value<M>(src[i], dst[i]));
}

template <int M>
void span_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  for (int32_t i = 0; i < 4 * pixels_of(n); ++i) {
    int d = dst[i], f = value<M>(src[i], d);
    // With d = 10 and s = 5, f is 5 and f - d is -5; at o = 128 the table entry at index 250 is
    // trunc(-2.5) = -2, so the result is 8. A flooring shift would give 7.
    if constexpr (M == 8)
      dst[i] = static_cast<uint8_t>(d + blend_product256_table[o][255 + f - d]);  // truncates toward zero
    else
      dst[i] = static_cast<uint8_t>(mix(d, f, o));
  }
}

template <int M>
void span_alpha(uint8_t* dst, const uint8_t* src, int32_t, int32_t n) {
  for (int32_t i = 0; i < pixels_of(n); ++i) {
    // The weight runs from 1 to 256, so an opaque source pixel gets the full share of 256.
    int w = src[4 * i + 3] + 1;
    for (int c = 0; c < 3; ++c) {
      int d = dst[4 * i + c];
      dst[4 * i + c] = static_cast<uint8_t>(mix(d, value<M>(src[4 * i + c], d), w));
    }
  }
}

template <int M>
void span_alpha_opacity(uint8_t* dst, const uint8_t* src, int32_t o, int32_t n) {
  o = pixf::clamp_weight(o);
  for (int32_t i = 0; i < pixels_of(n); ++i) {
    // Both factors reach 256, so the shifted product stays within 0..256. For o = 128 and a source
    // alpha of 127 it is 128 * 128 >> 8 = 64; at o = 256 it equals the weight in span_alpha.
    int f = (o * (src[4 * i + 3] + 1)) >> 8;
    for (int c = 0; c < 3; ++c) {
      int d = dst[4 * i + c];
      dst[4 * i + c] = static_cast<uint8_t>(mix(d, value<M>(src[4 * i + c], d), f));
    }
  }
}

// Level and vagueness go unused because rule_weight_table already holds the finished weights. The
// parameters stay so that this span shares a signature with the rule wipe, which does take them.
template <int M>
void span_rule(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t, int32_t, int32_t n) {
  for (int32_t i = 0; i < pixels_of(n); ++i) {
    int w = blendf::rule_weight(rule[4 * i]);
    if (w == 0) continue;
    for (int c = 0; c < 3; ++c) {
      int d = dst[4 * i + c];
      dst[4 * i + c] = static_cast<uint8_t>(mix(d, value<M>(src[4 * i + c], d), w));
    }
  }
}

template <int M>
void span_rule_alpha(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t, int32_t, int32_t n) {
  for (int32_t i = 0; i < pixels_of(n); ++i) {
    int w = blendf::rule_weight(rule[4 * i]);
    if (w == 0) continue;
    // Mode 0 weights by sa, every other mode by sa + 1.
    int w2 = w * (M == 0 ? src[4 * i + 3] : src[4 * i + 3] + 1);
    for (int c = 0; c < 3; ++c) {
      int d = dst[4 * i + c];
      // w2 is a share out of 65536, applied in one shift so that rounding happens once. A
      // difference of -5 at w2 = 32768 gives -163840 >> 16 = -3, floored rather than truncated.
      // The largest product, 255 * 65536, fits in 32 bits.
      dst[4 * i + c] = static_cast<uint8_t>(d + (((value<M>(src[4 * i + c], d) - d) * w2) >> 16));
    }
  }
}

// Expands each span template once per mode in index order, so entry m of an array is the span for
// mode m. The six groups must follow the member order of BlendGenericSpans: several members have
// the same type, so a swap would compile silently.
template <size_t... M>
BlendGenericSpans reference_spans(std::index_sequence<M...>) {
  return BlendGenericSpans{{span_plain<M>...},         {span_opacity<M>...}, {span_alpha<M>...},
                           {span_alpha_opacity<M>...}, {span_rule<M>...},    {span_rule_alpha<M>...}};
}

// Spans that go to a row routine, through the table so that its level holds.
void fwd_copy(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.copy(d, s, n); }
// The forwarders adapt the span signature to the slot's own and drop arguments the slot does not
// take. They read the slot at each call, so a changed slot takes effect without rebuilding the
// span tables.
void fwd_crossfade(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { pixel_row_ops.crossfade(d, s, o, n); }
void fwd_alpha_blend(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.alpha_blend(d, s, n); }
void fwd_alpha_opacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { pixel_row_ops.alpha_opacity(d, s, o, n); }
void fwd_rule_wipe(uint8_t* d, const uint8_t* s, const uint8_t* r, int32_t level, int32_t v, int32_t n) {
  pixel_row_ops.rule_wipe(d, s, r, level, v, n);
}
void fwd_add(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.add(d, s, n); }
void fwd_add_opacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { pixel_row_ops.add_opacity(d, s, o, n); }
// This slot takes the opacity even in the source-alpha form, unlike alpha_blend.
void fwd_add_alpha(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { pixel_row_ops.add_alpha(d, s, o, n); }
void fwd_add_alpha_opacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  pixel_row_ops.add_alpha_opacity(d, s, o, n);
}
void fwd_subtract(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.subtract(d, s, n); }
void fwd_multiply(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.multiply(d, s, n); }
void fwd_screen(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.screen(d, s, n); }
void fwd_screen_opacity(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
  pixel_row_ops.screen_opacity(d, s, o, n);
}
void fwd_maximum(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.maximum(d, s, n); }
void fwd_minimum(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.minimum(d, s, n); }
void fwd_linear_burn(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.linear_burn(d, s, n); }
void fwd_linear_light(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { pixel_row_ops.linear_light(d, s, n); }

}  // namespace

// Fills every entry with a general span first, then overwrites those that have a row routine. The
// reference and vector tables therefore share the same forwarders and differ only in the entries
// left general.
BlendSpanTables blend_assemble_span_tables(const BlendGenericSpans& g) {
  BlendSpanTables t{};
  for (int m = 0; m < kBlendModeCount; ++m) {
    // The second index is the clamped opacity >> 8: 0 for 0..255 and 1 for exactly 256. The
    // unweighted forms therefore belong in column 1.
    t.opacity[m][0] = g.opacity[m];
    t.opacity[m][1] = g.plain[m];
    t.alpha[m][0] = g.alpha_opacity[m];
    t.alpha[m][1] = g.alpha[m];
    t.rule[m][0] = t.rule[m][1] = g.rule[m];
    t.rule_alpha[m] = g.rule_alpha[m];
  }
  // These assignments must follow the loop, which would otherwise overwrite them. A mode with only
  // column 1 replaced, such as 3, keeps its general span for opacities below 256.
  t.opacity[0][1] = fwd_copy;
  t.opacity[0][0] = fwd_crossfade;
  t.alpha[0][1] = fwd_alpha_blend;
  t.alpha[0][0] = fwd_alpha_opacity;
  t.rule[0][1] = fwd_rule_wipe;
  t.opacity[1][1] = fwd_add;
  t.opacity[1][0] = fwd_add_opacity;
  t.alpha[1][1] = fwd_add_alpha;
  t.alpha[1][0] = fwd_add_alpha_opacity;
  t.opacity[2][1] = fwd_subtract;
  t.opacity[3][1] = fwd_multiply;
  t.opacity[5][1] = fwd_screen;
  t.opacity[5][0] = fwd_screen_opacity;
  t.opacity[6][1] = fwd_maximum;
  t.opacity[7][1] = fwd_minimum;
  t.opacity[13][1] = fwd_linear_burn;
  t.opacity[17][1] = fwd_linear_light;
  return t;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The vector spans come back here for their leftover pixels.
const BlendGenericSpans& blend_reference_generic_spans() {
  static const BlendGenericSpans spans = reference_spans(std::make_index_sequence<kBlendModeCount>());
  return spans;
}

BlendSpanTables blend_reference_span_tables() { return blend_assemble_span_tables(blend_reference_generic_spans()); }
