// Processor features, the level choice and the pixel-row routines: every
// vector form against the scalar reference, and the hand-computed results
// that pin each level's rounding.
#include "pixel/row_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "tests/pixel/pixel_test_support.h"

using pixtest::call_slot;
using pixtest::GuardedRow;
using pixtest::SlotArgs;

namespace {

// Sets one register bit at a time and requires its own flag to be 1 and the sum over all listed
// flags to be 1, so a flag read from a wrong bit or from two bits is caught.
TEST(CpuFeatures, EachFlagComesFromItsRegisterBit) {
  struct Case {
    int reg;  // 0 leaf-1 EDX, 1 leaf-1 ECX, 2 ext EDX, 3 ext ECX
    int bit;
    // A pointer to member lets one loop read whichever flag a case names.
    uint8_t CpuFeatures::*flag;
  };
  const Case cases[] = {
      {0, 23, &CpuFeatures::mmx},  {2, 31, &CpuFeatures::amd_3dnow}, {2, 30, &CpuFeatures::amd_3dnow_ext},
      {0, 25, &CpuFeatures::sse},  {0, 26, &CpuFeatures::sse2},      {1, 0, &CpuFeatures::sse3},
      {1, 9, &CpuFeatures::ssse3}, {1, 19, &CpuFeatures::sse41},     {1, 20, &CpuFeatures::sse42},
      {3, 6, &CpuFeatures::sse4a}, {3, 11, &CpuFeatures::xop}};
  for (const Case& c : cases) {
    uint32_t regs[4] = {0, 0, 0, 0};
    regs[c.reg] = 1u << c.bit;
    CpuFeatures f = pix_features_from_cpuid(regs[0], regs[1], regs[2], regs[3]);
    int set = 0;
    for (const Case& other : cases) set += f.*(other.flag);
    EXPECT_EQ(f.*(c.flag), 1) << "register " << c.reg << " bit " << c.bit;
    EXPECT_EQ(set, 1) << "register " << c.reg << " bit " << c.bit << " set other flags too";
  }
}

#if defined(__x86_64__)
// SSE2, and with it SSE and MMX, is part of the x86-64 baseline, so these flags must be set on any
// processor that can run this build.
TEST(CpuFeatures, Sse2IsDetectedOnX8664) {
  pix_detect_cpu_features();
  EXPECT_EQ(cpu_features.sse2, 1);
  EXPECT_EQ(cpu_features.sse, 1);
  EXPECT_EQ(cpu_features.mmx, 1);
}
#endif

TEST(RowLevel, ChosenFromTheFlagsAndTheTwoSettings) {
  struct Case {
    bool sse, sse2, use_sse, use_sse2;
    int level;
  };
  // Level 3 needs SSE2 and its setting, whatever the SSE flag says. Failing that, level 2 needs
  // SSE and its setting, and anything else gives level 1. With both features present but only the
  // SSE setting on, the result is 2.
  const Case cases[] = {{false, false, true, true, 1},  {true, false, true, true, 2},  {false, true, true, true, 3},
                        {true, true, true, true, 3},    {true, true, false, false, 1}, {true, true, true, false, 2},
                        {true, true, false, true, 3},   {true, false, false, true, 1}, {false, true, true, false, 1},
                        {false, false, false, false, 1}};
  for (const Case& c : cases) {
    CpuFeatures f{};
    f.sse = c.sse;
    f.sse2 = c.sse2;
    EXPECT_EQ(pix_choose_level(f, c.use_sse, c.use_sse2), c.level)
        << c.sse << c.sse2 << " settings " << c.use_sse << c.use_sse2;
  }
}

// The level and the use of vector code are separate choices: switching both settings off lowers
// the level to 1, yet the vector forms stay in use as long as the processor has SSE2.
TEST(RowLevel, VectorFormsServeOnlyWithSse2) {
  CpuFeatures none{};
  pix_install_row_ops(none, true, true);
  EXPECT_EQ(pix_row_level, 1);
  EXPECT_FALSE(pix_fast_forms);
#if defined(__SSE2__)
  CpuFeatures f{};
  f.sse = f.sse2 = 1;
  pix_install_row_ops(f, false, false);
  EXPECT_EQ(pix_row_level, 1);
  EXPECT_TRUE(pix_fast_forms);
#endif
  pixtest::ensure_tables();
  // Puts back the normal global row set for the tests that follow. The explicit call is needed
  // because ensure_tables installs the set on its first call only, and that may have happened
  // before this test changed it.
  pix_install_row_ops(cpu_features, true, true);
}

#if defined(__x86_64__)
// The AVX2 forms are built into every x86-64 build and serve wherever the
// processor has AVX2.
TEST(RowLevel, Avx2FormsServeWhereTheProcessorHasAvx2) {
  EXPECT_EQ(pix_avx2_usable(), pix_cpu_has_avx2());
  for (int level : {1, 3}) {
    const PixelRowOps want = pix_avx2_usable() ? pix_avx2_row_ops(level) : pix_sse2_row_ops(level);
    const PixelRowOps got = pix_fast_row_ops(level);
    // The sets are compared as raw bytes, which is enough to show that the same routines were
    // picked for every slot.
    EXPECT_EQ(std::memcmp(&want, &got, sizeof got), 0) << "level " << level;
  }
}
#endif

// A request for 0 bytes must also return a pointer that is not null. The block is released with
// free, so the allocator has to hand out memory that free accepts.
TEST(RowOps, AllocZeroedClearsTheBlock) {
  pixtest::ensure_tables();
  for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{100003}}) {
    auto* p = static_cast<uint8_t*>(pix_alloc_zeroed(n));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << n << " at " << i;
    free(p);
  }
}

// Argument sets worth running for each slot.
std::vector<SlotArgs> args_for(int slot) {
  std::vector<SlotArgs> out;
  // Covers both sides of 0, 128 and 256, where the routines have shortcuts or special rounding,
  // and goes past the range at both ends with -7 and 300.
  const int32_t weights[] = {-7, 0, 1, 2, 64, 127, 128, 129, 200, 255, 256, 300};
  switch (slot) {
    case 1:
    case 2:
      // The four bytes of 0xA5C3E1F0 differ, so a word fill that mixes up byte positions shows;
      // the byte fill takes just the low byte, 0xF0.
      for (uint32_t v : {0u, 0x7Fu, 0xA5C3E1F0u}) out.push_back(SlotArgs{.value = v});
      break;
    // Crosses 13 softness values with 8 levels, since the level 3 routine depends on both.
    // Negative values, values above 256 and the 16-bit limits are included to bring out
    // differences in clamping and overflow.
    case 7:
      for (int32_t v : {256, 0, 1, 2, 64, 128, 255, -1, -3, 257, 300, 32767, -32768})
        for (int32_t level : {0, 1, 100, 128, 256, -40, 1000, 32767})
          out.push_back(SlotArgs{.level = level, .vague = v});
      break;
    // The stride here is extra padding, not the full stride: the length test adds it to twice the
    // pixel count.
    case 21:
      out.push_back(SlotArgs{.stride = 0});  // filled per length
      out.push_back(SlotArgs{.stride = 3});
      break;
    case 25:
      for (int32_t o1 : {0, 1, 100, 255, 256, 400})
        for (int32_t o2 : {0, 1, 128, 256, -2}) out.push_back(SlotArgs{.w = o1, .w2 = o2});
      break;
    default:
      // Slots without a weight ignore it, so for them the twelve entries amount to twelve runs on
      // fresh random rows.
      for (int32_t w : weights) out.push_back(SlotArgs{.w = w});
  }
  return out;
}

// The vector sets: the SSE2 forms, and the AVX2 forms where the processor
// runs them.
enum class Form { sse2, avx2 };
const char* form_name(Form f) { return f == Form::sse2 ? "sse2" : "avx2"; }
bool form_runs(Form f) { return f == Form::sse2 || pix_avx2_usable(); }
// Gives the set without checking the processor. Callers have to ask form_runs before they call the
// AVX2 routines, which would fault on a processor that lacks the instructions.
PixelRowOps vector_set(Form f, int level) {
  return f == Form::sse2 ? pix_sse2_row_ops(level) : pix_avx2_row_ops(level);
}
// Used where a test loops over the sets itself and so leaves out a form that cannot run, instead
// of being skipped as a whole.
std::vector<Form> running_forms() {
  std::vector<Form> v;
  for (Form f : {Form::sse2, Form::avx2})
    if (form_runs(f)) v.push_back(f);
  return v;
}

struct SlotLevel {
  int slot;
  int level;
  Form form;
};

class RowOpsAgainstReference : public testing::TestWithParam<SlotLevel> {
 protected:
  void SetUp() override {
    pixtest::ensure_tables();
    // The case lists name both forms on every machine, so test names do not depend on the
    // processor. A skip in SetUp keeps the test body from running at all.
    if (!form_runs(GetParam().form)) GTEST_SKIP() << "the processor has no AVX2";
  }
};
using RowOpsEveryByte = RowOpsAgainstReference;

// Random rule weights, including values at or below 1, negative ones and
// ones above 256.
void random_rule_weights(std::mt19937& rng) {
  for (int i = 0; i < 256; ++i) rule_weight_table[i] = static_cast<int32_t>(rng() % 311) - 10;
}

// Runs a vector form and the scalar reference on the same random rows for each argument set,
// length and destination offset. The seed depends on slot and level alone, so a failure comes back
// with the same data on the next run.
TEST_P(RowOpsAgainstReference, EveryLengthAndDestinationAlignment) {
  const int slot = GetParam().slot, level = GetParam().level;
  const PixelRowOps ref = pix_reference_row_ops(level), fast = vector_set(GetParam().form, level);
  std::mt19937 rng(1234 + slot * 7 + level);
  random_rule_weights(rng);
  for (const SlotArgs& base : args_for(slot)) {
    // Going to 67 pixels takes in four blocks of sixteen plus three left over, so block loops,
    // smaller steps and single trailing pixels are all reached.
    for (int pixels = 0; pixels <= 67; ++pixels) {
      for (size_t offset : {0, 4, 8, 12}) {
        SlotArgs a = base;
        size_t src_pixels = pixels;
        if (slot == 21) {
          // Each output pixel averages a 2 x 2 block, so a source row needs twice the output
          // width, plus the padding. For 5 pixels and padding 3 the stride is 13, and the two rows
          // take 26 source pixels.
          a.stride = 2 * pixels + base.stride;
          src_pixels = 2 * static_cast<size_t>(a.stride);
        }
        GuardedRow want(pixels * 4, offset), got(pixels * 4, offset);
        // The source offset runs 0, 12, 8, 4 while the destination offset runs 0, 4, 8, 12, so the
        // two rows are aligned alike in some passes and differently in others.
        GuardedRow src(src_pixels * 4, (offset * 3) % 16), other(pixels * 4, 4);
        want.fill_all(rng);
        src.fill_all(rng);
        other.fill_all(rng);
        pixtest::fill_pixels(want.data(), pixels, rng);
        pixtest::fill_pixels(src.data(), src_pixels, rng);
        // Comes after the pixel fill so that both destinations start equal, guards included; the
        // reference and the vector form then blend into their own copies.
        got.copy_all_from(want);
        const auto before = want.with_guards();
        // Slot 21 counts output pixels, the other slots count bytes.
        int32_t n = slot == 21 ? pixels : pixels * 4;
        call_slot(ref, slot, want.data(), src.data(), other.data(), n, a);
        call_slot(fast, slot, got.data(), src.data(), other.data(), n, a);
        auto w = want.with_guards(), g = got.with_guards();
        // Looks at the 32 guard bytes on each side first, so that a write outside the row is
        // reported as such and not as a wrong pixel.
        ASSERT_TRUE(std::equal(before.begin(), before.begin() + 32, g.begin()) &&
                    std::equal(before.end() - 32, before.end(), g.end() - 32))
            << "slot " << slot << " wrote outside its row, pixels " << pixels << " offset " << offset;
        // The buffers begin with the guards, so 32 is taken off in the message to give the byte's
        // position in the row.
        for (size_t i = 0; i < w.size(); ++i)
          ASSERT_EQ(int(g[i]), int(w[i]))
              << "slot " << slot << " level " << level << " pixels " << pixels << " offset " << offset << " byte "
              << int(i) - 32 << " w " << a.w << " w2 " << a.w2 << " L " << a.level << " V " << a.vague;
      }
    }
  }
}

// Every (source, destination) byte pair, in every byte position, at every
// weight 0..256 (the byte-wise slots), and every (source, destination,
// source alpha) at a few opacities (the alpha slots).
TEST_P(RowOpsEveryByte, MatchesReference) {
  const int slot = GetParam().slot, level = GetParam().level;
  const PixelRowOps ref = pix_reference_row_ops(level), fast = vector_set(GetParam().form, level);
  const bool alpha_slot = slot == 5 || slot == 6 || slot == 11 || slot == 12 || slot >= 22;
  const bool weighted = slot == 4 || slot == 6 || slot == 8 || slot == 10 || slot == 12 || slot == 16 || slot >= 23;
  std::vector<int32_t> weights;
  // The byte-wise rows hold 262144 bytes and are run at all 257 weights. The alpha rows hold about
  // 22 million bytes, so they are run at six weights.
  if (!weighted)
    weights = {0};
  else if (alpha_slot)
    weights = {0, 1, 100, 128, 255, 256};
  else
    for (int w = 0; w <= 256; ++w) weights.push_back(w);
  std::vector<uint8_t> src, dst;
  if (alpha_slot) {
    // Pixel p of the block for alpha a holds three (s, d) pairs in its colour
    // bytes; the destination alpha walks all values too.
    for (int a = 0; a < 256; ++a)
      for (int pair = 0; pair < 65536; pair += 3)
        for (int c = 0; c < 4; ++c) {
          // Three neighbouring pairs fill the blue, green and red bytes of one pixel, which is why
          // the loop steps by 3. The mask wraps the last pixel: pair 65535 is followed by pairs 0
          // and 1.
          int k = (pair + c) & 0xFFFF;
          src.push_back(c == 3 ? static_cast<uint8_t>(a) : static_cast<uint8_t>(k >> 8));
          dst.push_back(c == 3 ? static_cast<uint8_t>(pair * 7 + a) : static_cast<uint8_t>(k));
        }
  } else {
    for (int k = 0; k < 65536; ++k) {
      src.push_back(static_cast<uint8_t>(k >> 8));
      dst.push_back(static_cast<uint8_t>(k));
    }
    // Rotate the pairs through the byte positions.
    for (int r = 1; r < 4; ++r)
      for (int k = 0; k < 65536; ++k) {
        // The shift 16411 leaves 3 when divided by 4, so each round moves a given pair to another
        // byte position, and after four rounds it has stood in all of them. The wrap does not
        // disturb this, because 65536 is a multiple of 4.
        int j = (k + r * 16411) & 0xFFFF;
        src.push_back(static_cast<uint8_t>(j >> 8));
        dst.push_back(static_cast<uint8_t>(j));
      }
  }
  const int32_t n = static_cast<int32_t>(dst.size());
  // A row of zeros passed as the extra input; of the slots run here, slot 8 is the one that reads
  // it, as its first row.
  std::vector<uint8_t> first(dst.size());
  for (int32_t w : weights) {
    // Slot 25 gets a second opacity that makes up 256 with the first, such as 1 with 255, except
    // that 100 is paired with 0. The other slots run once per weight.
    for (int32_t w2 : slot == 25 ? std::vector<int32_t>{w == 100 ? 0 : 256 - w} : std::vector<int32_t>{0}) {
      SlotArgs a{.w = w, .w2 = w2};
      std::vector<uint8_t> want = dst, got = dst;
      call_slot(ref, slot, want.data(), src.data(), first.data(), n, a);
      call_slot(fast, slot, got.data(), src.data(), first.data(), n, a);
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(int(got[i]), int(want[i])) << "slot " << slot << " level " << level << " w " << w << " w2 " << w2
                                             << " s " << int(src[i]) << " d " << int(dst[i]) << " byte " << i;
    }
  }
}

// Two forms, two levels and 26 slots give 104 cases. Level 2 has no entries of its own here.
std::vector<SlotLevel> all_slots() {
  std::vector<SlotLevel> v;
  for (Form form : {Form::sse2, Form::avx2})
    for (int level : {1, 3})
      for (int slot = 0; slot < 26; ++slot) v.push_back({slot, level, form});
  return v;
}

// The byte-wise and alpha slots; slots 22 to 25 are the same at both levels.
std::vector<SlotLevel> combination_slots() {
  std::vector<SlotLevel> v;
  // Drops the fills and the copy, the rule wipe and the box average, whose results do not come
  // from one source and destination pair. Slots 22 to 25 are kept at level 3 alone, which leaves
  // 72 cases.
  for (const SlotLevel& s : all_slots())
    if (!(s.slot <= 3 || s.slot == 7 || s.slot == 21 || (s.slot >= 22 && s.level == 1))) v.push_back(s);
  return v;
}

std::string slot_name(const testing::TestParamInfo<SlotLevel>& i) {
  return "slot" + std::to_string(i.param.slot) + "_level" + std::to_string(i.param.level) + "_" +
         form_name(i.param.form);
}
INSTANTIATE_TEST_SUITE_P(Slots, RowOpsAgainstReference, testing::ValuesIn(all_slots()), slot_name);
// RowOpsEveryByte is an alias of the same fixture, but the macros use the name as written, so it
// forms a suite of its own and can take this shorter list.
INSTANTIATE_TEST_SUITE_P(Slots, RowOpsEveryByte, testing::ValuesIn(combination_slots()), slot_name);

// Hand-computed results: the level differences and the single-pixel rules.
struct HandCase {
  const char* what;
  int slot;
  int level;
  int pixels;
  size_t dst_offset;  // 0 or 4: the destination address modulo 8
  std::array<uint8_t, 4> dst, src;
  SlotArgs args;
  // Listed per pixel because equal input pixels can give different results: some routines treat
  // pairs in one way and a leading or trailing single pixel in another.
  std::vector<std::array<uint8_t, 4>> want;  // one entry per pixel
  int rule_weight = 0;                       // rule_weight_table entry for the rule row's blue byte
  std::array<uint8_t, 4> rule{};             // the rule row's pixel (every pixel)
};

// Builds the list on the first call and returns a reference to it, so callers can loop over it
// without a copy.
const std::vector<HandCase>& hand_cases() {
  using P = std::array<uint8_t, 4>;
  // Slot 4 with 1 and 2 at w = 128: level 3 rounds the mean 1.5 up to 2, while level 1 halves each
  // first and adds 0 + 1 = 1. Slot 10 with 200 and 200 at w = 128: a pair adds 100 and saturates
  // at 255; the trailing pixel caps the full sum at 255 first and moves half of the 55 toward it,
  // 200 + 27 = 227. Slot 11 on black: weight 255 gives 255 * 255 / 256 = 254, weight 256 gives
  // 255.
  static const std::vector<HandCase> cases = {
      {"slot 4 w=128 rounds up at level 3",
       4,
       3,
       2,
       0,
       {1, 1, 1, 1},
       {2, 2, 2, 2},
       {.w = 128},
       {P{2, 2, 2, 2}, P{2, 2, 2, 2}}},
      {"slot 4 w=128 halves each at level 1",
       4,
       1,
       2,
       0,
       {1, 1, 1, 1},
       {2, 2, 2, 2},
       {.w = 128},
       {P{1, 1, 1, 1}, P{1, 1, 1, 1}}},
      {"slot 4 w=128 trailing pixel uses the general form",
       4,
       3,
       3,
       0,
       {1, 1, 1, 1},
       {2, 2, 2, 2},
       {.w = 128},
       {P{2, 2, 2, 2}, P{2, 2, 2, 2}, P{1, 1, 1, 1}}},
      {"slot 4 w=0 unchanged",
       4,
       3,
       3,
       0,
       {9, 8, 7, 6},
       {200, 100, 50, 25},
       {.w = 0},
       {P{9, 8, 7, 6}, P{9, 8, 7, 6}, P{9, 8, 7, 6}}},
      {"slot 4 w=256 copies",
       4,
       1,
       3,
       0,
       {9, 8, 7, 6},
       {200, 100, 50, 25},
       {.w = 256},
       {P{200, 100, 50, 25}, P{200, 100, 50, 25}, P{200, 100, 50, 25}}},
      {"slot 8 w=128 level 3", 8, 3, 2, 0, {1, 1, 1, 1}, {2, 2, 2, 2}, {.w = 128}, {P{2, 2, 2, 2}, P{2, 2, 2, 2}}},
      {"slot 8 w=128 level 1", 8, 1, 2, 0, {1, 1, 1, 1}, {2, 2, 2, 2}, {.w = 128}, {P{1, 1, 1, 1}, P{1, 1, 1, 1}}},
      {"slot 5 sa=0 leaves a pair unchanged",
       5,
       3,
       2,
       0,
       {255, 255, 255, 7},
       {0, 0, 0, 0},
       {},
       {P{255, 255, 255, 7}, P{255, 255, 255, 7}}},
      {"slot 5 trailing sa=0 takes one off",
       5,
       3,
       3,
       0,
       {255, 255, 255, 7},
       {0, 0, 0, 0},
       {},
       {P{255, 255, 255, 7}, P{255, 255, 255, 7}, P{254, 254, 254, 7}}},
      {"slot 5 level 3 unaligned: leading and trailing singles",
       5,
       3,
       2,
       4,
       {255, 255, 255, 7},
       {0, 0, 0, 0},
       {},
       {P{254, 254, 254, 7}, P{254, 254, 254, 7}}},
      {"slot 5 level 3 unaligned, three pixels: leading single, one pair",
       5,
       3,
       3,
       4,
       {255, 255, 255, 7},
       {0, 0, 0, 0},
       {},
       {P{254, 254, 254, 7}, P{255, 255, 255, 7}, P{255, 255, 255, 7}}},
      {"slot 5 level 1 ignores the address",
       5,
       1,
       2,
       4,
       {255, 255, 255, 7},
       {0, 0, 0, 0},
       {},
       {P{255, 255, 255, 7}, P{255, 255, 255, 7}}},
      {"slot 5 level 3 floors each term",
       5,
       3,
       2,
       0,
       {1, 1, 1, 1},
       {1, 1, 1, 128},
       {},
       {P{0, 0, 0, 64}, P{0, 0, 0, 64}}},
      {"slot 5 level 1 floors the sum", 5, 1, 2, 0, {1, 1, 1, 1}, {1, 1, 1, 128}, {}, {P{1, 1, 1, 65}, P{1, 1, 1, 65}}},
      {"slot 6 level 3 floors each term",
       6,
       3,
       2,
       0,
       {1, 1, 1, 1},
       {1, 1, 1, 255},
       {.w = 128},
       {P{0, 0, 0, 127}, P{0, 0, 0, 127}}},
      {"slot 6 level 1 floors the sum",
       6,
       1,
       2,
       0,
       {1, 1, 1, 1},
       {1, 1, 1, 255},
       {.w = 128},
       {P{1, 1, 1, 128}, P{1, 1, 1, 128}}},
      {"slot 6 level 3 trailing", 6, 3, 1, 0, {255, 255, 255, 9}, {0, 0, 0, 0}, {.w = 256}, {P{254, 254, 254, 9}}},
      {"slot 6 level 1 trailing", 6, 1, 1, 0, {255, 255, 255, 9}, {0, 0, 0, 0}, {.w = 256}, {P{255, 255, 255, 9}}},
      {"slot 10 pair saturates, trailing scales the sum",
       10,
       3,
       3,
       0,
       {200, 200, 200, 200},
       {200, 200, 200, 200},
       {.w = 128},
       {P{255, 255, 255, 255}, P{255, 255, 255, 255}, P{227, 227, 227, 227}}},
      {"slot 11 level 3 caps the weight at 255",
       11,
       3,
       1,
       0,
       {0, 0, 0, 5},
       {255, 255, 255, 255},
       {},
       {P{254, 254, 254, 5}}},
      {"slot 11 level 1 weight 256", 11, 1, 1, 0, {0, 0, 0, 5}, {255, 255, 255, 255}, {}, {P{255, 255, 255, 5}}},
      {"slot 12 level 3", 12, 3, 1, 0, {0, 0, 0, 5}, {255, 255, 255, 255}, {.w = 128}, {P{126, 126, 126, 5}}},
      {"slot 12 level 1", 12, 1, 1, 0, {0, 0, 0, 5}, {255, 255, 255, 255}, {.w = 128}, {P{127, 127, 127, 5}}},
      {"slot 13 is source minus destination",
       13,
       3,
       2,
       0,
       {200, 10, 50, 0},
       {100, 30, 50, 255},
       {},
       {P{0, 20, 0, 255}, P{0, 20, 0, 255}}},
      {"slot 15 pair and trailing differ",
       15,
       3,
       3,
       0,
       {2, 2, 2, 2},
       {127, 127, 127, 127},
       {},
       {P{128, 128, 128, 128}, P{128, 128, 128, 128}, P{129, 129, 129, 129}}},
      {"slot 22 onto a transparent target takes the source",
       22,
       3,
       2,
       0,
       {10, 20, 30, 0},
       {200, 100, 50, 77},
       {},
       {P{200, 100, 50, 77}, P{200, 100, 50, 77}}},
      {"slot 22 with sa=0 leaves the pixel", 22, 3, 1, 0, {10, 20, 30, 0}, {200, 100, 50, 0}, {}, {P{10, 20, 30, 0}}},
      {"slot 22 onto an opaque target stays opaque",
       22,
       1,
       1,
       0,
       {10, 20, 30, 255},
       {200, 100, 50, 128},
       {},
       {P{105, 60, 40, 255}}},
      {"slot 23 white at low opacity stays white",
       23,
       3,
       1,
       0,
       {0, 0, 0, 0},
       {255, 255, 255, 255},
       {.w = 100},
       {P{255, 255, 255, 99}}},
      {"slot 7 weight 1 leaves the pixel",
       7,
       1,
       2,
       0,
       {10, 20, 30, 40},
       {200, 100, 50, 25},
       {.vague = 256},
       {P{10, 20, 30, 40}, P{10, 20, 30, 40}},
       1,
       {9, 0, 0, 0}},
      {"slot 7 weight 256 copies the colour bytes",
       7,
       1,
       2,
       0,
       {10, 20, 30, 40},
       {200, 100, 50, 25},
       {.vague = 256},
       {P{200, 100, 50, 40}, P{200, 100, 50, 40}},
       256,
       {9, 0, 0, 0}},
      {"slot 7 rounds halves up",
       7,
       3,
       1,
       0,
       {10, 20, 30, 40},
       {11, 19, 30, 40},
       {.vague = 256},
       {P{11, 20, 30, 40}},
       128,
       {9, 0, 0, 0}},
      {"slot 7 level 3 soft path weighs every byte",
       7,
       3,
       1,
       0,
       {100, 100, 100, 100},
       {200, 200, 200, 200},
       {.level = 128, .vague = 0},
       {P{150, 150, 150, 150}},
       0,
       {9, 0, 0, 0}},
      {"slot 7 level 1 ignores level and softness",
       7,
       1,
       1,
       0,
       {100, 100, 100, 100},
       {200, 200, 200, 200},
       {.level = 128, .vague = 0},
       {P{100, 100, 100, 100}},
       0,
       {9, 0, 0, 0}},
      {"slot 7 soft path: weight from each rule byte",
       7,
       3,
       1,
       0,
       {0, 0, 0, 0},
       {255, 255, 255, 255},
       {.level = 128, .vague = 2},
       {P{0, 127, 255, 127}},
       0,
       {0, 127, 255, 127}},
  };
  return cases;
}

// The reference and every vector set that runs here, by name.
struct NamedSet {
  const char* name;
  PixelRowOps ops;
};
// Puts the reference under the same hand-computed results as the vector sets, so an error shared
// by all of them is still caught, which comparing them with each other would miss.
std::vector<NamedSet> every_set(int level) {
  std::vector<NamedSet> v{{"reference", pix_reference_row_ops(level)}};
  for (Form f : running_forms()) v.push_back({form_name(f), vector_set(f, level)});
  return v;
}

TEST(RowOps, HandComputedResultsAtEachLevel) {
  pixtest::ensure_tables();
  for (const HandCase& c : hand_cases()) {
    for (const NamedSet& set : every_set(c.level)) {
      const PixelRowOps& ops = set.ops;
      // GuardedRow counts the offset from a 16-byte boundary, so 4 yields an address that is 4
      // modulo 8. For slot 5 at level 3 that makes the first pixel a single one and moves the
      // pairs along by one.
      GuardedRow dst(c.pixels * 4, c.dst_offset), src(c.pixels * 4, 0), rule(c.pixels * 4, 0);
      for (int p = 0; p < c.pixels; ++p) {
        std::memcpy(dst.data() + 4 * p, c.dst.data(), 4);
        std::memcpy(src.data() + 4 * p, c.src.data(), 4);
        std::memcpy(rule.data() + 4 * p, c.rule.data(), 4);
      }
      // Sets just the entry that the rule row's first byte selects, before the slot runs. The soft
      // cases of slot 7 put 0 there on purpose: level 3 still reaches 150 from 100 and 200, since
      // it takes its weight from level and softness, while level 1 reads the table and leaves 100.
      rule_weight_table[c.rule[0]] = c.rule_weight;
      // Slot 8 reads its first row from `other`: give it the destination values.
      GuardedRow first(c.pixels * 4, 0);
      // Taken before the call, because the slot overwrites dst with its output.
      std::memcpy(first.data(), dst.data(), c.pixels * 4);
      call_slot(ops, c.slot, dst.data(), src.data(), c.slot == 8 ? first.data() : rule.data(), c.pixels * 4, c.args);
      for (int p = 0; p < c.pixels; ++p)
        for (int b = 0; b < 4; ++b)
          EXPECT_EQ(int(dst.data()[4 * p + b]), int(c.want[p][b]))
              << c.what << " (" << set.name << ") pixel " << p << " byte " << b;
    }
  }
}

// Averages 0, 0, 0 and 1. Level 3 rounds up in two steps: the pairs give 0 and 1, and their mean
// 0.5 becomes 1. Level 1 divides the whole sum once, and 1 / 4 becomes 0.
TEST(RowOps, BoxAverageRoundsTwiceAtLevel3AndOnceAtLevel1) {
  pixtest::ensure_tables();
  struct Case {
    int level;
    uint8_t want;
  };
  for (const Case& c : {Case{3, 1}, Case{1, 0}}) {
    for (const NamedSet& set : every_set(c.level)) {
      const PixelRowOps& ops = set.ops;
      // Stride 2: row 0 = p00 p01, row 1 = p10 p11 = 0, 0 / 0, 1.
      uint8_t src[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
      // Starts at 9, which is neither expected result, so a byte that is not written fails the
      // test.
      uint8_t dst[4] = {9, 9, 9, 9};
      // The stride is 2 source pixels and the count is 1 output pixel, not 4 bytes.
      ops.box_average(dst, src, 2, 1);
      for (int b = 0; b < 4; ++b) EXPECT_EQ(dst[b], c.want) << "level " << c.level << " " << set.name;
    }
  }
}

TEST(RowOps, ZeroAndNegativeCountsLeaveTheRow) {
  pixtest::ensure_tables();
  for (int level : {1, 3})
    for (const NamedSet& set : every_set(level)) {
      const PixelRowOps& ops = set.ops;
      for (int slot = 0; slot < 26; ++slot)
        for (int32_t n : {0, 3, -4, -100}) {
          // For this slot 3 would be a real count of three output pixels, and the 16-byte source
          // holds input for just one.
          if (slot == 21 && n > 0) continue;  // slot 21 counts destination pixels
          uint8_t dst[16], src[16], other[16];
          // The three rows start out equal, so slot 3 leaves the same bytes behind even when it
          // copies 3 of them; no byte is 0, so a stray zero fill would show.
          for (int i = 0; i < 16; ++i) dst[i] = src[i] = other[i] = static_cast<uint8_t>(i * 13 + 1);
          uint8_t before[16];
          std::memcpy(before, dst, 16);
          call_slot(ops, slot, dst, src, other, n,
                    SlotArgs{.w = 77, .w2 = 90, .level = 5, .vague = 3, .value = 1, .stride = 2});
          // The call above still runs for slots 0 and 1, but three bytes are then meant to change,
          // so the comparison is left out.
          if (slot <= 1 && n == 3) continue;  // byte-wise fills and copies take any byte count
          EXPECT_EQ(std::memcmp(before, dst, 16), 0) << "slot " << slot << " n " << n << " " << set.name;
        }
    }
}

}  // namespace
