// How the span tables are put together from one span per mode and
// weighting, shared by the reference and the vector spans.
#pragma once
#include <cstdint>

#include "pixel/blend_tables.h"

// The general form of every mode in each weighting.
struct BlendGenericSpans {
  BlendSpanFn plain[kBlendModeCount];
  BlendSpanFn opacity[kBlendModeCount];
  BlendSpanFn alpha[kBlendModeCount];
  BlendSpanFn alpha_opacity[kBlendModeCount];
  BlendRuleSpanFn rule[kBlendModeCount];
  BlendRuleSpanFn rule_alpha[kBlendModeCount];
};

// Places the general spans and puts the row-routine forwarders in the
// members that go to a pixel_row_ops slot.
BlendSpanTables blend_assemble_span_tables(const BlendGenericSpans& spans);

namespace blendf {

// F_m(s, d) through the mode's lookup table.
template <int M>
inline int value(int s, int d) {
  if constexpr (M == 0) return s;
  if constexpr (M == 1) return blend_add_table[s + d];
  if constexpr (M == 2) return blend_subtract_table[s - d + 255];
  return blend_lookup_tables[M][s * 256 + d];
}

// A rule weight usable as a share out of 256: 0 when it leaves the pixel
// unchanged (1 or less), at most 256.
inline int rule_weight(int r) {
  int w = rule_weight_table[r];
  return w <= 1 ? 0 : (w > 256 ? 256 : w);
}

}  // namespace blendf

// The general spans of the scalar reference (the vector spans finish their
// last one to three pixels with them).
const BlendGenericSpans& blend_reference_generic_spans();
