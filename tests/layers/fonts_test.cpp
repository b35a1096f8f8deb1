// Fonts and text styles on a fake glyph source: the glyph tables, the
// default faces of a font list, the text style command with its slots,
// font numbers and operators, the measurement of rendered images, the
// render's refusals, and the text style query.
#include "layers/fonts.h"

#include <climits>

#include "tests/layers/text_fixture.h"

namespace {

using namespace texttest;

// Checks glyph measurement and text style state by feeding made-up font families and hand-drawn
// bitmaps through fake_fonts, so the expected numbers don't depend on installed fonts. Some tests
// call the font functions directly; others run a script of style commands through the interpreter
// and then read text_styles, font_current_slot, the message record and the raised message numbers.
// That state outlives a single call, so the loops that run a script per row rebuild the fixture
// first. Font indexes count from 0 in the direct calls, while the script's font argument counts
// from 1.
class FontsTest : public TextTest {};

TEST_F(FontsTest, GlyphTables) {
  // The sampled sides fit four times the width, rounded down to a multiple of 32, plus 64: width
  // 20 gives 80, then 64, then 128. Widths 7 and 8 sit on either side of the first step.
  const std::pair<int, int> sides[] = {{0, 64}, {7, 64}, {8, 96}, {20, 128}, {24, 160}, {256, 1088}};
  for (auto [w, s] : sides) EXPECT_EQ(font_image_side[w], s) << w;
  // A clear bit is ink. Each entry packs two counts, the clear bits of the high nibble times 256
  // plus those of the low nibble: 0x80 has three clear bits above and four below, so 3 * 256 + 4.
  const std::pair<int, int> inks[] = {{0x00, 4 * 256 + 4}, {0xFF, 0},           {0x0F, 4 * 256},
                                      {0xF0, 4},           {0x5A, 2 * 256 + 2}, {0x80, 3 * 256 + 4}};
  for (auto [b, n] : inks) EXPECT_EQ(font_ink_table[b], n) << b;
  // Each step adds 18 until the value saturates at 255: 14 gives 252, while 15 would give 270 and
  // is held at 255.
  const std::pair<int, int> greys[] = {{0, 0}, {1, 18}, {14, 252}, {15, 255}, {16, 255}, {31, 255}};
  for (auto [k, g] : greys) EXPECT_EQ(font_grey_table[k], g) << k;
}

TEST_F(FontsTest, DefaultFacesOfFontLists) {
  struct Case {
    const char* what;
    std::vector<PlatFontFamily> families;
    int32_t font;
  };
  // The expected index follows a preference among faces, not list order: kGothic wins over
  // kStdGothic, which wins over kMincho. Of two entries with the same face the first is taken, and
  // index 0 is the fallback, even for an empty list.
  const Case cases[] = {
      {"none of the faces", {{"A", 1, 1}, {"B", 1, 1}}, 0},
      {"only the mincho", {{"A", 1, 1}, {kMincho, 0, 0}, {kMincho, 1, 0}}, 1},
      {"standard gothic before mincho", {{kMincho, 0, 0}, {"A", 1, 1}, {kStdGothic, 0, 0}}, 2},
      {"gothic first", {{kStdGothic, 0, 0}, {kGothic, 0, 0}, {kMincho, 0, 0}}, 1},
      {"an empty list", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_fonts.families = c.families;
    // Start from a slot other than 0, so that the check below proves font_init_list resets the
    // selection.
    font_current_slot = 5;
    ASSERT_EQ(font_init_list(), 0);
    EXPECT_EQ(font_count(), static_cast<int32_t>(c.families.size()));
    for (int s = 0; s < kTextStyleSlots; ++s) EXPECT_EQ(text_styles.font[s], c.font) << s;
    EXPECT_EQ(font_current_slot, 0);
  }
}

TEST_F(FontsTest, FontListAccessors) {
  // After the face come the not-Japanese flag and the pitch, where 1 means proportional and 0
  // fixed. "Fixed" appears twice to show which duplicate a search by name returns.
  fake_fonts.families = {{"Fixed", 0, 0}, {"Fixed", 1, 0}, {"Prop", 1, 1}, {"Odd", 1, 255}};
  ASSERT_EQ(font_init_list(), 0);
  EXPECT_EQ(font_count(), 4);
  EXPECT_STREQ(font_face(2), "Prop");
  EXPECT_STREQ(font_face(4), "");
  EXPECT_STREQ(font_face(-1), "");
  EXPECT_EQ(font_not_japanese(0), 0);
  EXPECT_EQ(font_not_japanese(1), 1);
  // Index 4 is one past the end: the call returns 0 and the slot keeps its font.
  EXPECT_EQ(font_set_slot_font(4), 0);
  EXPECT_EQ(font_slot_font(), 0);
  EXPECT_EQ(font_slot_proportional(), 0);
  EXPECT_EQ(font_set_slot_font(2), 1);
  EXPECT_EQ(font_slot_proportional(), 1);
  EXPECT_STREQ(font_slot_face(), "Prop");
  EXPECT_EQ(font_set_slot_font(3), 1);
  EXPECT_EQ(font_slot_proportional(), 0);  // pitch 255 is neither
  // The slot holds font 3 here, so reading 0 afterwards shows that the search stored the first
  // "Fixed". The lower-case search that follows finds nothing and leaves the slot alone, as
  // matching is case-sensitive.
  EXPECT_EQ(font_find_face("Fixed"), 1);
  EXPECT_EQ(font_slot_font(), 0);
  EXPECT_EQ(font_find_face("fixed"), 0);
  EXPECT_EQ(font_slot_font(), 0);
  // A search by face writes to the selected slot only, so slot 6 changes and slot 0 keeps font 0.
  font_select_slot(6);
  EXPECT_EQ(font_find_face("Prop"), 1);
  EXPECT_EQ(text_styles.font[6], 2);
  EXPECT_EQ(text_styles.font[0], 0);
}

TEST_F(FontsTest, StyleCommandSlotsAndMirror) {
  run([](ScriptBuilder& s) {
    s.cmd("style", {{"slot", 3}, {"width", 30}, {"colour", 0x102030}, {"face", "Prop"}});
    // Without a slot argument the command addresses slot 0, not the slot 3 of the command before
    // it. Colour is left out on purpose, to show below that the record keeps its 0xFFFFFF.
    s.cmd("style", {{"width", 26},
                    {"height", 28},
                    {"colour2", 0x0000FF},
                    {"gradient", 3},
                    {"orientation", 2},
                    {"blend", 1},
                    {"bold", 1},
                    {"smoothing", 0},
                    {"font", 2}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(text_styles.width[3], 30);
  EXPECT_EQ(text_styles.colour[3], 0x102030);
  EXPECT_EQ(text_styles.font[3], 2);
  EXPECT_EQ(text_styles.font[0], 1);
  EXPECT_EQ(font_current_slot, 0);
  // Slot 0 is the message text's: the attributes changed are the record's,
  // the others keep the record's own.
  EXPECT_EQ(m().char_width, 26);
  EXPECT_EQ(m().char_height, 28);
  EXPECT_EQ(m().colour, 0xFFFFFF);
  EXPECT_EQ(m().second_colour, 0x0000FF);
  EXPECT_EQ(m().gradient, 3);
  EXPECT_EQ(m().orientation, 2);
  EXPECT_EQ(m().blend_over, 1);
  EXPECT_EQ(m().bold, 1);
  EXPECT_EQ(m().smoothing, 0);
}

TEST_F(FontsTest, StyleRefusalsAndOperators) {
  struct Case {
    const char* what;
    std::vector<NamedArg> args;
    int32_t message;
    int32_t width, font;  // slot 0's afterwards
  };
  // Slot 0 starts with width 20 and font 0. Refused rows also carry width 40, and the unchanged 20
  // proves that a bad font or slot stops the whole command, whereas an unknown face is skipped
  // silently and the width still applies. Plain assignment is not clamped, but the operators hold
  // the result within 0 to 256: 20 + 1000 gives 256 and 20 - 50 gives 0.
  const Case cases[] = {
      {"font 1 is the first", {{"font", 1}}, 0, 20, 0},
      {"the font count is the last", {{"font", 3}}, 0, 20, 2},
      {"font 0", {{"font", 0}, {"width", 40}}, 101010, 20, 0},
      {"past the count", {{"font", 4}, {"width", 40}}, 101240, 20, 0},
      {"slot below 0", {{"slot", -1}, {"width", 40}}, 101010, 20, 0},
      {"slot above 7", {{"slot", 8}, {"width", 40}}, 101240, 20, 0},
      {"an unknown face", {{"face", "Nothing"}, {"width", 40}}, 0, 40, 0},
      {"= stores as evaluated", {{"width", 1000}}, 0, 1000, 0},
      {"+= clamps to the maximum", {{"width", with_op(1000, kAssignAdd)}}, 0, 256, 0},
      {"-= clamps to the minimum", {{"width", with_op(50, kAssignSubtract)}}, 0, 0, 0},
      {"*= clamps", {{"width", with_op(-3, kAssignMultiply)}}, 0, 0, 0},
      {"/= by 0 leaves it", {{"width", with_op(0, kAssignDivide)}}, 0, 20, 0},
      {"/= divides", {{"width", with_op(3, kAssignDivide)}}, 0, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs the default styles and an empty message list, so the fixture is rebuilt by
    // hand inside the single test.
    TearDown();
    SetUp();
    run([&](ScriptBuilder& s) { s.cmd("style", c.args); });
    if (c.message)
      EXPECT_EQ(messages(), std::vector<int32_t>{c.message});
    else
      EXPECT_TRUE(messages().empty()) << message_list();
    EXPECT_EQ(text_styles.width[0], c.width);
    EXPECT_EQ(m().char_width, c.message ? 20 : c.width);
    EXPECT_EQ(text_styles.font[0], c.font);
    EXPECT_EQ(font_current_slot, 0);
  }
}

TEST_F(FontsTest, MeasurementOfImages) {
  constexpr int32_t kSide = 128;
  // One bit per pixel, hence the division by 8.
  std::vector<uint8_t> image(kSide * kSide / 8);
  struct Case {
    const char* what;
    int x0, y0, x1, y1;  // ink box; empty when x1 == 0
    int32_t scale;
    bool proportional, double_byte;
    int32_t advance, height;
  };
  // With proportional pitch the advance is the last ink column divided by the scale, plus 4, and
  // the height is the distance from the top ink row to the image's bottom divided by the scale,
  // plus 4; both are capped at the 20 by 20 cell. Ink ending at column 39 gives 39 / 4 + 4 = 13,
  // and from row 48 it gives 80 / 4 + 4 = 24, capped to 20. Fixed pitch ignores the ink: the full
  // cell, or half its width for a single byte.
  const Case cases[] = {
      {"no ink, proportional", 0, 0, 0, 0, 4, true, true, 4, 4},
      {"ink to column 39 from row 48", 2, 48, 40, 80, 4, true, true, 13, 20},
      {"ink wider than the cell", 0, 0, 127, 1, 4, true, true, 20, 20},
      {"one pixel at the corner", 0, 127, 1, 128, 4, true, false, 4, 4},
      {"scale 1 without smoothing", 0, 120, 10, 128, 1, true, true, 13, 12},
      {"fixed pitch, single byte", 0, 0, 127, 128, 4, false, false, 10, 20},
      {"fixed pitch, double byte", 0, 0, 0, 0, 4, false, true, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set bits are blank paper, so 0xFF clears the ink of the previous row.
    std::fill(image.begin(), image.end(), 0xFF);
    if (c.x1 > 0) ink_box(image.data(), kSide, c.x0, c.y0, c.x1, c.y1);
    int32_t advance = -1, height = -1;
    font_measure_glyph(image.data(), kSide, c.scale, c.proportional, c.double_byte, 20, 20, &advance, &height);
    EXPECT_EQ(advance, c.advance);
    EXPECT_EQ(height, c.height);
  }
  // The widest image: ink in its last column.
  std::vector<uint8_t> wide(1088 * 1088 / 8, 0xFF);
  ink(wide.data(), 1088, 999, 5);
  int32_t advance = 0, height = 0;
  font_measure_glyph(wide.data(), 1088, 4, true, true, 256, 256, &advance, &height);
  EXPECT_EQ(advance, 999 / 4 + 4);
  EXPECT_EQ(height, 256);
}

TEST_F(FontsTest, RenderingClampsSizesAndReportsFailures) {
  font_set_slot_font(2);  // proportional
  int32_t seen_side = 0;
  fake_fonts.draw = [&](const std::string&, uint8_t* image, int32_t side) {
    seen_side = side;
    // The ink fills columns 0 to 7 of the bottom eight rows whatever the side. Smoothed, at scale
    // 4, that measures 7 / 4 + 4 = 5 by 8 / 4 + 4 = 6; plain, at scale 1, it measures 11 by 12.
    ink_box(image, side, 0, side - 8, 8, side);
  };
  struct Case {
    const char* what;
    int32_t width, height, smoothing;
    int32_t side, advance, glyph_height;
  };
  // Width 1000 is clamped to 256, which gives the side 1088. A zero width or a negative height
  // never reaches the draw callback, so the side stays 0 and both results are 0.
  const Case cases[] = {
      {"smoothed", 20, 20, 1, 128, 5, 6},      {"plain", 20, 20, 0, 128, 11, 12}, {"too wide", 1000, 30, 1, 1088, 5, 6},
      {"negative height", 20, -5, 1, 0, 0, 0}, {"zero width", 0, 20, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen_side = 0;
    int32_t advance = -1, height = -1;
    font_render_glyph("a", c.width, c.height, 0, c.smoothing, &advance, &height);
    EXPECT_EQ(seen_side, c.side);
    EXPECT_EQ(advance, c.advance);
    EXPECT_EQ(height, c.glyph_height);
  }
  EXPECT_EQ(fake_fonts.opened.back(), "Prop");
  // The same attributes reuse the slot's font; a font that cannot be made
  // gives 102040 and no glyph, and is tried again next time.
  fake_fonts.opened.clear();
  int32_t advance = -1, height = -1;
  // These are the attributes of the "too wide" row, the last one that rendered, so nothing may be
  // opened even though the character differs and refused sizes came in between.
  font_render_glyph("b", 1000, 30, 0, 1, &advance, &height);
  EXPECT_TRUE(fake_fonts.opened.empty());
  msg_reset_run();
  fake_fonts.open_fails = true;
  // A new size and boldness force a new font to be opened, which is what lets the failure show.
  font_render_glyph("b", 24, 24, 1, 1, &advance, &height);
  EXPECT_EQ(raised(), std::vector<int32_t>{102040});
  EXPECT_EQ(advance, 0);
  EXPECT_EQ(height, 0);
  fake_fonts.open_fails = false;
  font_render_glyph("b", 24, 24, 1, 1, &advance, &height);
  EXPECT_EQ(advance, 5);
}

TEST_F(FontsTest, TheQuery) {
  // The fake list: "Fixed" (Japanese), "Fixed", "Prop"; slot 0 takes "Prop".
  struct Case {
    const char* what;
    std::vector<NamedArg> args;
    int64_t value;
    int32_t message;
  };
  // When several properties are asked for, one wins: colour is returned although width comes
  // first. The advance of 18 is the last ink column 59 / 4 + 4, and the height 108 / 4 + 4 = 31 is
  // capped to 20. The Japanese flag reads 0 for the Japanese "Fixed" and 1 for "Prop", the same
  // sense as font_not_japanese.
  const Case cases[] = {
      {"smoothing", {{"smoothing", 1}}, 1, 0},
      {"colour before width", {{"width", 1}, {"colour", 1}}, 0xFFFFFF, 0},
      {"second colour", {{"colour2", 1}}, -1, 0},
      {"width", {{"width", 1}}, 22, 0},
      {"bold", {{"bold", 1}}, 0, 0},
      {"font count", {{"font_count", 1}}, 3, 0},
      {"zero", {{"zero", 1}}, 0, 0},
      {"advance", {{"advance", 1}, {"sample", kA}}, 18, 0},
      {"glyph height", {{"glyph_height", 1}, {"sample", kA}}, 20, 0},
      {"Japanese flag of font 1", {{"japanese", 1}, {"font", 1}}, 0, 0},
      {"Japanese flag of the slot's font", {{"japanese", 1}}, 1, 0},
      {"font 0", {{"japanese", 1}, {"font", 0}}, -5, 101010},
      {"font past the count", {{"japanese", 1}, {"font", 4}}, -5, 101240},
      {"nothing present", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    fake_fonts.draw = [](const std::string& ch, uint8_t* image, int32_t side) {
      if (ch == kA) ink_box(image, side, 0, 20, 60, 80);
    };
    // Starting at -5 separates a refused query, which leaves the variable untouched, from one that
    // stores 0.
    int_variable(1000, -5);
    run([&](ScriptBuilder& s) {
      s.cmd("style", {{"width", 22}, {"font", 3}});
      std::vector<NamedArg> args = c.args;
      // The result argument is a reference to variable 1000, which the query writes to, and not
      // the variable's value.
      args.push_back({"result", ArgValue(expr_ref(1000))});
      s.cmd("style_query", args);
    });
    EXPECT_EQ(int_var(1000), c.value);
    if (c.message)
      EXPECT_EQ(messages(), std::vector<int32_t>{c.message});
    else
      EXPECT_TRUE(messages().empty()) << message_list();
  }
  // The face name of a font, into a text variable.
  TearDown();
  SetUp();
  text_variable(1002);
  // No style command runs first here, so slot 0 still has its default font, and "Prop" can come
  // only from the font argument.
  run([](ScriptBuilder& s) { s.cmd("style_query", {{"face", 1}, {"font", 3}, {"result", ArgValue(expr_ref(1002))}}); });
  EXPECT_EQ(text_var(1002), "Prop");
}

}  // namespace
