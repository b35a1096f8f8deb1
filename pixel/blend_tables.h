// Blend modes: the per-mode lookup tables, the product and division tables,
// the rule weights and the four tables of span routines that the layer jobs
// pick from.
//
// Modes 0..18 (0 normal, 1 add, 2 subtract, 3 multiply, 4 divide, 5 screen,
// 6 lighten, 7 darken, 8 difference, 9 exclusion, 10 overlay, 11 colour
// dodge, 12 colour burn, 13 linear burn, 14 hard light, 15 soft light,
// 16 vivid light, 17 linear light, 18 pin light), each with six weightings:
// plain, constant opacity, source alpha, source alpha x opacity, rule layer,
// rule layer x source alpha.
#pragma once
#include <cstdint>

constexpr int kBlendModeCount = 19;

// P255[c][m] = trunc(c * (m - 255) / 255), P256 likewise with 256; c 0..256,
// m 0..511. floor(x * y / 255) for bytes x, y is P255[x][255 + y].
extern int16_t blend_product255_table[257][512];
extern int16_t blend_product256_table[257][512];
// Q[a][s] = floor(256 * s / a) for a 1..255; row 0 is all 0.
extern uint16_t blend_div_table[256][256];
// Mode tables: modes 1 and 2 have 511 entries (add indexed by s + d,
// subtract by s - d + 255); modes 3..18 have 256 x 256, T[s * 256 + d].
extern uint8_t blend_add_table[511];
extern uint8_t blend_subtract_table[511];
extern uint8_t blend_lookup_tables[kBlendModeCount][65536];
// Weights of a rule blend, indexed by the first (blue) byte of a rule-layer
// pixel. A weight of 1 or less leaves the pixel unchanged; otherwise it is
// the blended share out of 256 (values above 256 count as 256). Written by
// the producer between batches only.
extern int32_t rule_weight_table[256];

// F_m(s, d): the value a mode gives for source byte s over destination byte d.
int blend_mode_value(int mode, int s, int d);

using BlendSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t n);
using BlendRuleSpanFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* rule, int32_t level,
                                 int32_t vagueness, int32_t n);

// The four span tables, indexed by mode:
//   opacity[m][0] constant opacity, opacity[m][1] plain (job 101, [opacity >> 8]);
//   alpha[m][0] source alpha x opacity, alpha[m][1] source alpha (job 103);
//   rule[m][0], rule[m][1] rule layer (job 102), equal except rule[0][1],
//     the rule wipe of row slot 7;
//   rule_alpha[m] rule layer x source alpha (job 104).
struct BlendSpanTables {
  BlendSpanFn opacity[kBlendModeCount][2];
  BlendSpanFn alpha[kBlendModeCount][2];
  BlendRuleSpanFn rule[kBlendModeCount][2];
  BlendRuleSpanFn rule_alpha[kBlendModeCount];
};
extern BlendSpanTables blend_span_tables;

// Builds every table: the product tables, the span tables (vector forms when
// pix_fast_forms is set), the division table and the mode tables. Called
// once at start-up after pix_init_row_ops, before the workers start.
void blend_init_tables();

// The span tables with the scalar reference spans or the vector forms (the
// spans that forward to a row slot call it through pixel_row_ops either way).
BlendSpanTables blend_reference_span_tables();
BlendSpanTables blend_fast_span_tables();

// Checked lookups for values that come from scripts: a mode outside 0..18
// draws as mode 0 (normal), an opacity outside 0..256 is clamped before it
// selects the plain or the opacity span.
int blend_clamp_mode(int32_t mode);
int32_t blend_clamp_opacity(int32_t opacity);
BlendSpanFn blend_opacity_span(int32_t mode, int32_t opacity);
BlendSpanFn blend_alpha_span(int32_t mode, int32_t opacity);
BlendRuleSpanFn blend_rule_span(int32_t mode, int32_t opacity);
BlendRuleSpanFn blend_rule_alpha_span(int32_t mode);
