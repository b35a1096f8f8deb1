/*
 * Computes the blend tables and picks the span routine for a mode and opacity. blend_init_tables
 * runs the formulas of blend_mode_value over every byte pair for modes 3 and up, so the spans only
 * do lookups. The pickers at the end clamp their arguments and index blend_span_tables, whose
 * pointers are null until blend_init_tables has run.
 */
#include "pixel/blend_tables.h"

#include <algorithm>
#include <cmath>

#include "pixel/row_ops.h"

int16_t blend_product255_table[257][512];
int16_t blend_product256_table[257][512];
uint16_t blend_div_table[256][256];
uint8_t blend_add_table[511];
uint8_t blend_subtract_table[511];
// Rows 0 to 2 stay zero, since those modes are computed without this table; a reader must branch
// on the mode first.
uint8_t blend_lookup_tables[kBlendModeCount][65536];
// Not filled here: until weights are written it is all zero, and the general rule spans leave
// their pixels unchanged.
int32_t rule_weight_table[256];
BlendSpanTables blend_span_tables;

namespace {

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3 and becomes -4.
inline int floor_div(int a, int b) {  // b > 0
  int q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Moves d by an amount proportional to s - 128, so s = 128 leaves it unchanged. Bright sources use
// half the slope above d = 32: s = 255, d = 100 gives t = 16371 and 100 + 31 = 131. Up to 32 the
// root is scaled by 768 - 8 * d, which limits the lift of dark pixels: d = 0 rises to 15.
int soft_light(int s, int d) {
  double root = std::sqrt(static_cast<double>(256 - d));
  if (s < 128) {
    int t = static_cast<int>(16384.0 - root);
    return clamp255(d + floor_div((s - 128) * t, 32768));
  }
  if (d <= 32) {
    int t = static_cast<int>(16384.0 - root * (768 - 8 * d));
    return clamp255(d + floor_div((s - 128) * t, 32768));
  }
  int t = static_cast<int>(16384.0 - root);
  return clamp255(d + floor_div((s - 128) * t, 65536));
}

// The ends s = 0 and s = 255 return early because their divisors, 2 * s and 510 - 2 * s, would be
// 0. In between, s = 64, d = 200 gives 18615 / 128 = 145.
int vivid_light(int s, int d) {
  if (s == 0) return 0;
  if (s <= 127) return std::max(0, floor_div(510 * s - 65025 + 255 * d, 2 * s));
  if (s <= 254) return std::min(255, (255 * d) / (510 - 2 * s));
  return 255;
}

}  // namespace

int blend_mode_value(int mode, int s, int d) {
  switch (mode) {
    case 1: return std::min(255, s + d);
    case 2: return std::max(0, s - d);
    case 3: return (s * d) / 255;
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : std::min(255, (255 * s) / d);
    case 5: return s + d - (s * d) / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return s > d ? s - d : d - s;
    case 9: return s + d - 2 * ((s * d) / 255);
    case 10:
      if (d < 128) return (2 * s * d) / 255;
      if (d == 128) return s;
      return (2 * s * (256 - d)) / 255 + 2 * d - 257;
    // The divisor 256 - s is at least 1, so no zero check is needed; likewise s + 1 in mode 12.
    case 11: return std::min(255, (256 * d) / (256 - s));
    case 12: return std::max(0, 255 - (256 * (255 - d)) / (s + 1));
    case 13: return std::max(0, s + d - 255);
    // Mode 10 with s and d exchanged.
    case 14:
      if (s < 128) return (2 * s * d) / 255;
      if (s == 128) return d;
      return (2 * d * (256 - s)) / 255 + 2 * s - 257;
    case 15: return soft_light(s, d);
    case 16: return vivid_light(s, d);
    case 17: return clamp255(2 * s + d - 256);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return s;
  }
}

void blend_init_tables() {
  for (int c = 0; c <= 256; ++c)
    for (int m = 0; m < 512; ++m) {
      // Integer division truncates toward zero, as both tables want.
      blend_product255_table[c][m] = static_cast<int16_t>((c * (m - 255)) / 255);
      blend_product256_table[c][m] = static_cast<int16_t>((c * (m - 255)) / 256);
    }
  // pix_fast_forms is read only here, so changing it later does not switch the spans.
  blend_span_tables = pix_fast_forms ? blend_fast_span_tables() : blend_reference_span_tables();
  for (int s = 0; s < 256; ++s) blend_div_table[0][s] = 0;
  // The largest entry, 256 * 255 / 1 = 65280, still fits in 16 bits.
  for (int a = 1; a < 256; ++a)
    for (int s = 0; s < 256; ++s) blend_div_table[a][s] = static_cast<uint16_t>((256 * s) / a);
  for (int x = 0; x < 511; ++x) {
    blend_add_table[x] = static_cast<uint8_t>(std::min(x, 255));
    blend_subtract_table[x] = static_cast<uint8_t>(std::max(0, x - 255));
  }
  for (int mode = 3; mode < kBlendModeCount; ++mode)
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d)
        blend_lookup_tables[mode][s * 256 + d] = static_cast<uint8_t>(blend_mode_value(mode, s, d));
}

int blend_clamp_mode(int32_t mode) { return (mode < 0 || mode >= kBlendModeCount) ? 0 : mode; }
int32_t blend_clamp_opacity(int32_t opacity) { return opacity < 0 ? 0 : (opacity > 256 ? 256 : opacity); }

BlendSpanFn blend_opacity_span(int32_t mode, int32_t opacity) {
  return blend_span_tables.opacity[blend_clamp_mode(mode)][blend_clamp_opacity(opacity) >> 8];
}
BlendSpanFn blend_alpha_span(int32_t mode, int32_t opacity) {
  return blend_span_tables.alpha[blend_clamp_mode(mode)][blend_clamp_opacity(opacity) >> 8];
}
BlendRuleSpanFn blend_rule_span(int32_t mode, int32_t opacity) {
  return blend_span_tables.rule[blend_clamp_mode(mode)][blend_clamp_opacity(opacity) >> 8];
}
// Takes no opacity, as this table has a single column per mode.
BlendRuleSpanFn blend_rule_alpha_span(int32_t mode) { return blend_span_tables.rule_alpha[blend_clamp_mode(mode)]; }
