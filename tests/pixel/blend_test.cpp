// Blend modes: the mode values, the support tables, the span tables'
// members and every vector span against its reference.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "tests/pixel/pixel_test_support.h"

namespace {

// Tests on this fixture read global blend tables, so SetUp has them built first; the build sits
// behind a once flag, so later tests skip it. The rule weight table is global too and SetUp does
// not reset it: a test that reads it has to fill it beforehand.
class Blend : public testing::Test {
 protected:
  void SetUp() override { pixtest::ensure_tables(); }
};

// Checks each triple twice, through the function that computes a mode's value and through the
// table for that mode, so the two cannot drift apart at these points.
TEST_F(Blend, ModeValuesComputedByHand) {
  struct Case {
    int mode, s, d, want;
  };
  // Many points sit at the ends of the ranges, where results are clamped. Mode 2 at s = 10, d = 50
  // would be -40 and is held at 0; mode 1 at 200 + 100 = 300 is held at 255.
  const Case cases[] = {
      {2, 10, 50, 0},     {2, 50, 10, 40},     {4, 0, 0, 0},      {4, 1, 0, 255},      {4, 200, 0, 255},
      {4, 100, 200, 127}, {10, 0, 200, 143},   {10, 77, 128, 77}, {14, 255, 200, 254}, {14, 128, 99, 99},
      {15, 0, 0, 0},      {15, 0, 255, 191},   {15, 255, 0, 15},  {15, 255, 255, 255}, {15, 255, 32, 65},
      {15, 255, 33, 64},  {16, 127, 128, 127}, {16, 254, 1, 127}, {16, 0, 200, 0},     {16, 255, 3, 255},
      {16, 1, 0, 0},      {3, 255, 255, 255},  {3, 128, 2, 1},    {5, 128, 128, 192},  {8, 3, 10, 7},
      {9, 255, 255, 0},   {11, 255, 1, 255},   {11, 0, 77, 77},   {12, 0, 254, 0},     {12, 255, 0, 0},
      {13, 100, 100, 0},  {17, 200, 100, 244}, {18, 10, 100, 20}, {18, 200, 100, 145}, {1, 200, 100, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blend_mode_value(c.mode, c.s, c.d), c.want) << "mode " << c.mode << " s " << c.s << " d " << c.d;
    // Modes 1 and 2 have one-dimensional tables. The sum runs from 0 to 510 and serves as the
    // index directly; the difference can be as low as -255, so 255 is added to keep the index at 0
    // or above. For s = 10, d = 50 the entry read is 215. The other modes use one row of 256
    // destination values per source value.
    int table = c.mode == 1   ? blend_add_table[c.s + c.d]
                : c.mode == 2 ? blend_subtract_table[c.s - c.d + 255]
                              : blend_lookup_tables[c.mode][c.s * 256 + c.d];
    EXPECT_EQ(table, c.want) << "table of mode " << c.mode;
  }
}

TEST_F(Blend, SupportTablesHoldTheirDefinitions) {
  struct Case {
    int c, m, p255, p256;
  };
  // The second index is a signed factor plus 255, and the division truncates toward zero. For c =
  // 128, m = 0 the factor is -255: -32640 / 255 = -128, while -32640 / 256 = -127.5 becomes -127.
  // For c = 7, m = 254 the factor is -1, and both quotients become 0 rather than -1.
  for (const Case& k : {Case{0, 0, 0, 0}, Case{256, 511, 257, 256}, Case{128, 0, -128, -127}, Case{255, 510, 255, 254},
                        Case{7, 254, 0, 0}, Case{100, 100, -60, -60}}) {
    EXPECT_EQ(blend_product255_table[k.c][k.m], k.p255) << k.c << "," << k.m;
    EXPECT_EQ(blend_product256_table[k.c][k.m], k.p256) << k.c << "," << k.m;
  }
  for (int x = 0; x < 256; x += 17)
    for (int y = 0; y < 256; y += 13) EXPECT_EQ(blend_product255_table[x][255 + y], x * y / 255);
  // The first index is the divisor and the entry is 256 times the second index divided by it,
  // rounded down: 255 * 256 / 99 = 659.4 gives 659. A zero divisor has the defined entry 0.
  EXPECT_EQ(blend_div_table[0][200], 0);
  EXPECT_EQ(blend_div_table[1][255], 65280);
  EXPECT_EQ(blend_div_table[255][255], 256);
  EXPECT_EQ(blend_div_table[99][255], 659);
}

TEST_F(Blend, PlainSpansOfForwardedModesEqualTheirTables) {
  // Lighten, darken, linear burn and linear light go to row slots whose
  // formulas must agree with the modes' own tables.
  std::vector<uint8_t> src(65536 * 4), dst(65536 * 4);
  // Walks all 65536 source and destination pairs and repeats each over the four bytes of a pixel,
  // so the alpha byte is covered as well. Pair 0x1234 gives s = 0x12 and d = 0x34.
  for (int k = 0; k < 65536 * 4; ++k) {
    src[k] = static_cast<uint8_t>((k / 4) >> 8);
    dst[k] = static_cast<uint8_t>(k / 4);
  }
  for (int mode : {6, 7, 13, 17}) {
    std::vector<uint8_t> out = dst;
    // Opacity 256 selects the plain member. The span works in place on a copy, because the
    // untouched dst is still needed to look up the expected value.
    blend_opacity_span(mode, 256)(out.data(), src.data(), 256, static_cast<int32_t>(out.size()));
    for (size_t k = 0; k < out.size(); ++k)
      ASSERT_EQ(out[k], blend_lookup_tables[mode][src[k] * 256 + dst[k]]) << "mode " << mode << " at " << k;
  }
}

TEST_F(Blend, ExceptionsDifferFromTheGeneralForm) {
  // Mode 8 at constant opacity truncates toward zero: F - d = -1 at o = 128 adds 0.
  uint8_t d[4] = {11, 11, 11, 11}, s[4] = {21, 21, 21, 21};  // |s - d| = 10: F - d = -1
  // The change is -1 * 128 / 256 = -0.5, which truncates to 0 and keeps 11. A shift that rounds
  // down would give -1 and turn the byte into 10.
  blend_opacity_span(8, 128)(d, s, 128, 4);
  for (uint8_t b : d) EXPECT_EQ(b, 11);
  // Mode 3 plain is slot 14, floor(d * (s + 1) / 256), not floor(s * d / 255).
  uint8_t d3[4] = {255, 255, 255, 255}, s3[4] = {254, 254, 254, 254};
  blend_opacity_span(3, 256)(d3, s3, 256, 4);
  for (uint8_t b : d3) EXPECT_EQ(b, 254);
  EXPECT_EQ(blend_lookup_tables[3][254 * 256 + 255], 254);
  uint8_t d4[4] = {2, 2, 2, 2}, s4[4] = {128, 128, 128, 128};
  // Slot 14 computes 2 * (128 + 1) = 258, and 258 / 256 rounds down to 1.
  blend_opacity_span(3, 256)(d4, s4, 256, 4);
  EXPECT_EQ(d4[0], 1);
  EXPECT_EQ(blend_lookup_tables[3][128 * 256 + 2], 1);
  // Mode 0 rule x alpha weighs by sa, the other modes by sa + 1.
  for (int i = 0; i < 256; ++i) rule_weight_table[i] = 256;
  uint8_t rule[4] = {0, 0, 0, 0};
  uint8_t d0[4] = {0, 0, 0, 9}, s0[4] = {255, 255, 255, 0};
  blend_rule_alpha_span(0)(d0, s0, rule, 0, 256, 4);
  EXPECT_EQ(d0[0], 0);  // w2 = 256 * 0
  uint8_t d6[4] = {0, 0, 0, 9}, s6[4] = {255, 255, 255, 0};
  blend_rule_alpha_span(6)(d6, s6, rule, 0, 256, 4);
  EXPECT_EQ(d6[0], 0);  // w2 = 256 * 1: floor(255 * 256 / 65536) = 0
  // With full source alpha the combined weight is 256 * (255 + 1) = 65536, so the source byte
  // comes through whole. The call continues on the row left by the previous one, whose first byte
  // was still 0.
  s6[3] = 255;
  blend_rule_alpha_span(6)(d6, s6, rule, 0, 256, 4);
  EXPECT_EQ(d6[0], 255);
}

// Compares results rather than function addresses: the table member and the row slot it stands for
// run on equal rows and must leave equal bytes.
TEST_F(Blend, ForwardedMembersRunTheirRowSlots) {
  const BlendSpanTables& t = blend_span_tables;
  struct Fwd {
    const char* what;
    BlendSpanFn span;
    int32_t o;
    void (*slot)(uint8_t*, const uint8_t*, int32_t, int32_t);
  };
  const PixelRowOps& r = pixel_row_ops;
  // Static storage lets the lambdas below use the set without capturing it; a lambda with a
  // capture would not convert to the plain function pointer in Fwd.
  static PixelRowOps ops;
  ops = r;
  // The last index of the opacity and alpha tables is 1 for full opacity and 0 for a partial one,
  // which is why the rows pair 1 with 256 and 0 with 77. The lambdas give all slots one signature
  // and drop the opacity where the slot takes none.
  const Fwd fwds[] = {
      {"0 plain", t.opacity[0][1], 256, [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.copy(d, s, n); }},
      {"0 opacity", t.opacity[0][0], 77,
       [](uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { ops.crossfade(d, s, o, n); }},
      {"0 alpha", t.alpha[0][1], 256,
       [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.alpha_blend(d, s, n); }},
      {"0 alpha x o", t.alpha[0][0], 77,
       [](uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { ops.alpha_opacity(d, s, o, n); }},
      {"1 plain", t.opacity[1][1], 256, [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.add(d, s, n); }},
      {"1 opacity", t.opacity[1][0], 77,
       [](uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { ops.add_opacity(d, s, o, n); }},
      {"1 alpha", t.alpha[1][1], 256,
       [](uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { ops.add_alpha(d, s, o, n); }},
      {"1 alpha x o", t.alpha[1][0], 77,
       [](uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { ops.add_alpha_opacity(d, s, o, n); }},
      {"2 plain", t.opacity[2][1], 256,
       [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.subtract(d, s, n); }},
      {"3 plain", t.opacity[3][1], 256,
       [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.multiply(d, s, n); }},
      {"5 plain", t.opacity[5][1], 256, [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.screen(d, s, n); }},
      {"5 opacity", t.opacity[5][0], 77,
       [](uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { ops.screen_opacity(d, s, o, n); }},
      {"6 plain", t.opacity[6][1], 256, [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.maximum(d, s, n); }},
      {"7 plain", t.opacity[7][1], 256, [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.minimum(d, s, n); }},
      {"13 plain", t.opacity[13][1], 256,
       [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.linear_burn(d, s, n); }},
      {"17 plain", t.opacity[17][1], 256,
       [](uint8_t* d, const uint8_t* s, int32_t, int32_t n) { ops.linear_light(d, s, n); }},
  };
  std::mt19937 rng(5);
  for (const Fwd& f : fwds) {
    std::vector<uint8_t> src(4 * 37), a(4 * 37);
    pixtest::fill_pixels(src.data(), 37, rng);
    pixtest::fill_pixels(a.data(), 37, rng);
    // Copied before either call, since both routines blend into their destination and have to
    // start from the same bytes.
    std::vector<uint8_t> b = a;
    f.span(a.data(), src.data(), f.o, 4 * 37);
    f.slot(b.data(), src.data(), f.o, 4 * 37);
    EXPECT_EQ(a, b) << f.what;
  }
  // The rule wipe sits at rule[0][1] only.
  EXPECT_NE(t.rule[0][1], t.rule[0][0]);
  for (int m = 1; m < kBlendModeCount; ++m) EXPECT_EQ(t.rule[m][0], t.rule[m][1]) << m;
}

// A mode outside the table falls back to mode 0, and an opacity is held to 0..256 before it
// selects a member. Only 256 and above reach the full-opacity member; 255 still takes the weighted
// one.
TEST_F(Blend, ScriptValuesAreClampedBeforeTheyIndex) {
  EXPECT_EQ(blend_opacity_span(200, 256), blend_span_tables.opacity[0][1]);
  EXPECT_EQ(blend_opacity_span(-1, 100), blend_span_tables.opacity[0][0]);
  EXPECT_EQ(blend_opacity_span(10, 1000), blend_span_tables.opacity[10][1]);
  EXPECT_EQ(blend_opacity_span(10, -5), blend_span_tables.opacity[10][0]);
  EXPECT_EQ(blend_opacity_span(10, 255), blend_span_tables.opacity[10][0]);
  EXPECT_EQ(blend_alpha_span(19, 256), blend_span_tables.alpha[0][1]);
  EXPECT_EQ(blend_alpha_span(4, 511), blend_span_tables.alpha[4][1]);
  EXPECT_EQ(blend_rule_span(255, 300), blend_span_tables.rule[0][1]);
  EXPECT_EQ(blend_rule_alpha_span(99), blend_span_tables.rule_alpha[0]);
  EXPECT_EQ(blend_clamp_opacity(-20), 0);
  EXPECT_EQ(blend_clamp_opacity(70000), 256);
}

// Which bytes a span may change: the plain and opacity spans change alpha
// too; the alpha and rule spans never do (slots 5, 6 and 7 aside), and a rule
// weight of 1 or less leaves the pixel as it was.
TEST_F(Blend, AlphaBytesAndUnchangedRulePixels) {
  std::mt19937 rng(9);
  const int pixels = 23;
  for (int m = 0; m < kBlendModeCount; ++m) {
    std::vector<uint8_t> src(4 * pixels), dst(4 * pixels), rule(4 * pixels);
    pixtest::fill_pixels(src.data(), pixels, rng);
    pixtest::fill_pixels(dst.data(), pixels, rng);
    for (auto& b : rule) b = static_cast<uint8_t>(rng());
    // A third of the entries is random in 0..256 and the rest are 1 or -50, so random rule bytes
    // hit many pixels that have to stay unchanged.
    for (int i = 0; i < 256; ++i)
      rule_weight_table[i] = (i % 3 == 0) ? static_cast<int32_t>(rng() % 257) : (i % 3 == 1 ? 1 : -50);
    auto check_alpha = [&](const std::vector<uint8_t>& out, const char* what) {
      for (int p = 0; p < pixels; ++p) EXPECT_EQ(out[4 * p + 3], dst[4 * p + 3]) << what << " mode " << m;
    };
    std::vector<uint8_t> out = dst;
    // Mode 0 is left out because its alpha members run row slots 5 and 6, which blend the alpha
    // byte along with the colours.
    if (m != 0) {
      blend_span_tables.alpha[m][1](out.data(), src.data(), 256, 4 * pixels);
      check_alpha(out, "alpha");
      out = dst;
      blend_span_tables.alpha[m][0](out.data(), src.data(), 150, 4 * pixels);
      check_alpha(out, "alpha x opacity");
    }
    for (int which = 0; which < 3; ++which) {
      if (m == 0 && which == 1) continue;  // the rule wipe has its own rules
      out = dst;
      // Values 0 and 1 of which select the two rule members, and 2 selects the member that also
      // weighs by source alpha.
      BlendRuleSpanFn f = which == 2 ? blend_span_tables.rule_alpha[m] : blend_span_tables.rule[m][which];
      f(out.data(), src.data(), rule.data(), 128, 256, 4 * pixels);
      check_alpha(out, "rule");
      for (int p = 0; p < pixels; ++p) {
        // A pixel's weight comes from the first of its four rule bytes; the other three are random
        // here and must have no effect.
        if (rule_weight_table[rule[4 * p]] > 1) continue;
        for (int b = 0; b < 4; ++b) EXPECT_EQ(out[4 * p + b], dst[4 * p + b]) << "rule weight <= 1, mode " << m;
      }
    }
    // A plain span writes F into the alpha byte as well.
    out = dst;
    blend_span_tables.opacity[m][1](out.data(), src.data(), 256, 4 * pixels);
    for (int p = 0; p < pixels; ++p) {
      int sa = src[4 * p + 3], da = dst[4 * p + 3];
      // The alpha bytes go through the mode like a colour byte. Two row slots round differently
      // from the mode value: for screen, s = 127 and d = 2 give 128 inside a pair but 129 in the
      // trailing pixel, and 23 pixels leave the last one without a partner.
      int want = blend_mode_value(m, sa, da);
      if (m == 3) want = (da * (sa + 1)) >> 8;                                 // slot 14
      if (m == 5 && p != pixels - 1) want = sa + da - ((da * (sa + 1)) >> 8);  // slot 15 pairs
      EXPECT_EQ(out[4 * p + 3], want) << "plain alpha, mode " << m;
    }
  }
}

struct SpanCase {
  int mode;
  int weighting;  // 0 plain, 1 opacity, 2 alpha, 3 alpha x opacity, 4 rule, 5 rule x alpha
};

class BlendSpansAgainstReference : public testing::TestWithParam<SpanCase> {
 protected:
  void SetUp() override { pixtest::ensure_tables(); }
};

// Runs the reference and the fast member on identical rows and compares the whole buffers, guards
// included, so a write past either end fails as well as a wrong pixel.
TEST_P(BlendSpansAgainstReference, EveryLengthAndAlignment) {
  const int m = GetParam().mode, wt = GetParam().weighting;
  const BlendSpanTables ref = blend_reference_span_tables(), fast = blend_fast_span_tables();
  std::mt19937 rng(77 + m * 11 + wt);
  // Weights run from -10 to 300, past both ends of 0..256.
  for (int i = 0; i < 256; ++i) rule_weight_table[i] = static_cast<int32_t>(rng() % 311) - 10;
  // The members are called directly, so -3 and 999 reach them without the clamp that the selecting
  // functions apply.
  for (int32_t o : {1, 64, 128, 200, 255, 256, -3, 999}) {
    if (wt == 0 && o != 256) continue;
    for (int pixels = 0; pixels <= 67; ++pixels)
      for (size_t offset : {0, 4, 8, 12}) {
        pixtest::GuardedRow want(pixels * 4, offset), got(pixels * 4, offset), src(pixels * 4, 8), rule(pixels * 4, 4);
        want.fill_all(rng);
        src.fill_all(rng);
        rule.fill_all(rng);
        pixtest::fill_pixels(want.data(), pixels, rng);
        pixtest::fill_pixels(src.data(), pixels, rng);
        // Has to follow the last fill of want: got then starts with the same pixels and the same
        // guard bytes.
        got.copy_all_from(want);
        int32_t n = pixels * 4;
        auto run = [&](const BlendSpanTables& t, uint8_t* d) {
          switch (wt) {
            case 0: t.opacity[m][1](d, src.data(), o, n); break;
            case 1: t.opacity[m][0](d, src.data(), o, n); break;
            case 2: t.alpha[m][1](d, src.data(), o, n); break;
            case 3: t.alpha[m][0](d, src.data(), o, n); break;
            // Member 0 is used for all modes because member 1 of mode 0 is the rule wipe, a
            // different routine.
            case 4: t.rule[m][0](d, src.data(), rule.data(), 100, 64, n); break;
            case 5: t.rule_alpha[m](d, src.data(), rule.data(), 100, 64, n); break;
          }
        };
        run(ref, want.data());
        run(fast, got.data());
        ASSERT_EQ(want.with_guards(), got.with_guards())
            << "mode " << m << " weighting " << wt << " o " << o << " pixels " << pixels << " offset " << offset;
      }
  }
}

std::vector<SpanCase> span_cases() {
  std::vector<SpanCase> v;
  for (int m = 0; m < kBlendModeCount; ++m)
    for (int w = 0; w < 6; ++w) v.push_back({m, w});
  return v;
}

// The names array follows the numbering of weighting, as does the switch in the test. Test names
// must be unique and may hold only letters, digits and underscores.
std::string span_name(const testing::TestParamInfo<SpanCase>& i) {
  static const char* names[] = {"plain", "opacity", "alpha", "alpha_opacity", "rule", "rule_alpha"};
  return "mode" + std::to_string(i.param.mode) + "_" + names[i.param.weighting];
}
INSTANTIATE_TEST_SUITE_P(Spans, BlendSpansAgainstReference, testing::ValuesIn(span_cases()), span_name);

}  // namespace
