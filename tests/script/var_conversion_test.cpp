// Conversion and query commands: number and text, cutting and deleting by
// character, width and case, array resize, insert and delete, and every
// question of the query command, as tables run through compiled programs.
#include "script/var_conversion.h"

#include <optional>

#include "core/utilities.h"
#include "script/sjis_width_case.h"
#include "tests/script/interpreter_fixture.h"

namespace {

// Single-element variables of each type, arrays of 16, and the sources and
// destinations of the table cases.
constexpr uint16_t kInt = 1000, kReal = 1001, kText = 1002, kInt2 = 1003, kReal2 = 1004, kText2 = 1005;
constexpr uint16_t kInts = 1010, kReals = 1011, kTexts = 1012, kGrid = 1013, kAnswers = 1014;

// "あ" and "ア" (trail byte 'A'), "Ｂ" (trail byte 'a'), "Ａ", "ａ".
const std::string kA_hira = "\x82\xa0";
// The trail bytes make these strings useful: a conversion going byte by byte would lower the 0x41
// here to 0x61 and raise the 0x61 of kWideB to 0x41, turning each into a different character.
const std::string kA_kata = "\x83\x41";
const std::string kWideB = "\x82\x61";
const std::string kWideUpperA = "\x82\x60";
const std::string kWideLowerA = "\x82\x81";

// Names one element of a one-dimensional array, counted from 0. The same form serves as a source
// and as a destination.
ExprCode at(uint16_t n, int64_t k) { return ExprCode().element(n, {expr_integer(k)}); }

class Conversion : public InterpreterTest {
 protected:
  // The variables must be among the game's definitions before start() loads them. Array types are
  // 1 for integers, 2 for reals and 3 for texts. kTexts has 32 elements so that a table can keep
  // its sources low and its results higher up. The label comes last, so the commands a test adds
  // follow it and run from SYSTEM's first turn.
  void SetUp() override {
    InterpreterTest::SetUp();
    int_variable(kInt);
    real_variable(kReal);
    text_variable(kText);
    int_variable(kInt2);
    real_variable(kReal2);
    text_variable(kText2);
    array(kInts, 1, {16});
    array(kReals, 2, {16});
    array(kTexts, 3, {32});
    array(kGrid, 1, {3, 4});
    array(kAnswers, 1, {32});
    main().label("SYSTEM_START");
  }
  void array(uint16_t n, uint8_t type, std::vector<int32_t> dims) {
    VariableDefSpec v;
    v.number = n;
    v.type = type;
    v.dims = std::move(dims);
    game.variables.push_back(v);
  }
  // cmd_var_convert from `source` into `dest` (none when empty).
  ScriptBuilder& convert(const ExprCode& source, std::optional<ExprCode> dest, std::vector<NamedArg> args) {
    // args is a copy, so a table case is not changed by the two additions. Without a dest argument
    // the command works on the source itself, as cut, size, insert and remove do below.
    args.insert(args.begin(), {"source", ArgValue(source)});
    if (dest) args.push_back({"dest", ArgValue(*dest)});
    return main().cmd("convert", args);
  }
  ScriptBuilder& query(const ExprCode& source, const ExprCode& dest, std::vector<NamedArg> args) {
    args.insert(args.begin(), {"source", ArgValue(source)});
    args.push_back({"result", ArgValue(dest)});
    return main().cmd("var_query", args);
  }
  // The long wait keeps SYSTEM from running past the last command of the test. Values are set
  // after this call and before pass(), when the variables exist and no command has run yet.
  void start() {
    main().wait(1000000);
    load();
  }
  // Fills from element 0 on and leaves the elements behind the given values as they are.
  static void set_ints(uint16_t n, std::vector<int64_t> values) {
    for (size_t k = 0; k < values.size(); ++k) var_set_int(n, static_cast<int32_t>(k), values[k]);
  }
  static std::vector<int64_t> ints(uint16_t n, int count) {
    std::vector<int64_t> v;
    for (int k = 0; k < count; ++k) v.push_back(int_var(n, k));
    return v;
  }
  // Each text is followed by "|", so one comparison also shows how many boxes came up and in which
  // order.
  static std::string box_texts() {
    std::string s;
    for (const PlatHeadlessBox& b : plat_headless_boxes()) s += b.text_sjis + "|";
    return s;
  }
};

// ---- number and text ----

TEST_F(Conversion, NumbersAndTextsConvertEitherWay) {
  // int 1234 and -5, real 12.5, then texts into integers and reals.
  convert(at(kInts, 0), at(kTexts, 0), {{"number_text", 1}});
  // The types of source and destination choose the direction; the number_text argument is the same
  // both ways.
  convert(at(kInts, 1), at(kTexts, 1), {{"number_text", 1}});
  convert(at(kReals, 0), at(kTexts, 2), {{"number_text", 1}});
  const char* texts[] = {"12.5", "0x1F", "-42", "", "0xffffffffffffffff", "3."};
  // Elements 8 to 13 hold these sources and results, clear of elements 0 to 2 used above.
  for (int k = 0; k < 6; ++k) {
    convert(at(kTexts, 8 + k), at(kInts, 8 + k), {{"number_text", 1}});
    convert(at(kTexts, 8 + k), at(kReals, 8 + k), {{"number_text", 1}});
  }
  start();
  set_ints(kInts, {1234, -5});
  var_set_real(kReals, 0, 12.5);
  for (int k = 0; k < 6; ++k) var_set_string(kTexts, 8 + k, texts[k]);
  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(text_var(kTexts, 0), "1234");
  EXPECT_EQ(text_var(kTexts, 1), "-5");
  EXPECT_EQ(text_var(kTexts, 2), "12.500000");
  // An integer drops the fraction, so "12.5" gives 12, and an empty text gives 0. Sixteen f digits
  // fill all 64 bits and read as -1; the real gets -1.0 too, so hexadecimal text is taken as a
  // signed number for both types.
  const int64_t as_int[] = {12, 31, -42, 0, -1, 3};
  const double as_real[] = {12.5, 31.0, -42.0, 0.0, -1.0, 3.0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(int_var(kInts, 8 + k), as_int[k]) << texts[k];
    EXPECT_EQ(real_var(kReals, 8 + k), as_real[k]) << texts[k];
  }
}

struct FailureCase {
  const char* name;
  uint16_t source;
  // Empty when the command gets no dest argument. That is itself the failure for number_text and
  // wide, but the normal form for size, insert and remove.
  std::optional<uint16_t> dest;
  std::string source_text;  // for text sources
  std::vector<NamedArg> args;
  int32_t message;  // 0: none
  bool quit;
  std::string box = {};  // a box's text, when one is shown
};

// The table has no name generator, so GoogleTest numbers its cases; this puts the case's name into
// the output beside the number.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ConversionFailures : public Conversion, public ::testing::WithParamInterface<FailureCase> {};

// The failing command is followed by one that sets kInt2 to 77, so kInt2 staying 0 proves that the
// turn ended. Where kInt2 is also the destination, it shows as well that no part of a number, such
// as the 1 of "1e5", was stored.
TEST_P(ConversionFailures, ReportAndLeaveTheDestination) {
  const FailureCase& c = GetParam();
  convert(ExprCode().var(c.source), c.dest ? std::optional<ExprCode>(ExprCode().var(*c.dest)) : std::nullopt, c.args);
  // Reached only when the command went on.
  main().assign(expr_ref(kInt2), 77);
  start();
  var_set_string(kText, 0, c.source_text.c_str());
  var_set_string(kText2, 0, "unchanged");
  pass();
  if (c.message) {
    EXPECT_EQ(last_message(), c.message);
  } else {
    EXPECT_EQ(message_list(), "");
  }
  // Failures come in two kinds: some ask the game to quit, others just end the turn, with a box or
  // with nothing shown at all.
  EXPECT_EQ(quit_requested != 0, c.quit);
  EXPECT_EQ(box_texts(), c.box.empty() ? "" : c.box + "|");
  // An optional without a value is unequal to kText2, so cases without a destination skip this
  // check.
  if (c.dest == kText2) {
    EXPECT_EQ(text_var(kText2), "unchanged");
  }
  // A failed command ends the task's turn before the next command.
  EXPECT_EQ(int_var(kInt2), 0);
}

// "変更後の配列サイズが不正です。", "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"
const std::string kBoxBadSize =
    "\x95\xcf\x8dX\x8c\xe3\x82\xcc\x94z\x97\xf1\x83T\x83"
    "C\x83Y\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81"
    "B";
// A hexadecimal escape takes in every hex digit that follows it, so the literals are split where a
// trail byte is a plain letter. "\x83" and C in one literal would be read as a single escape too
// large for a char. Keep the breaks when editing these texts.
const std::string kBoxResize =
    "\x94z\x97\xf1\x83T\x83"
    "C\x83Y\x82\xf0\x95\xcf\x8dX\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd\x82"
    "\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";
// Expected when insert is asked of anything but a one-dimensional array: a single text in the
// table below, and the 3 by 4 kGrid in the refusal test.
const std::string kBoxInsert =
    "\x94z\x97\xf1\x91}\x93\xfc\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd\x82"
    "\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";
// The counterpart for remove, checked on a single real.
const std::string kBoxRemove =
    "\x94z\x97\xf1\x8d\xed\x8f\x9c\x8f\x88\x97\x9d\x82\xf0\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd\x82\xaa\x81"
    "A\x82\xb1\x82\xcc\x95\xcf\x90\x94\x82\xcd\x82P\x8e\x9f\x8c\xb3\x94z\x97\xf1\x82\xc5\x82\xcd\x82"
    "\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B";

// 108200 reports source and destination of the same kind, 108210 a text that is not a number,
// 108220 a missing or unsuitable operand. Cutting "ABC" from 4 fails on the start (120010) even
// with count 0; from 3 with count 2 it fails on the count (120020), as one character is left.
// DeleteCountPastTheEnd has 3 bytes but 2 characters, so count 3 is refused: counting goes by
// character. Seventeen hexadecimal digits are one more than 64 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionFailures,
    ::testing::Values(
        FailureCase{"IntToReal", kInt, kReal, "", {{"number_text", 1}}, 108200, true},
        FailureCase{"IntToInt", kInt, kInt2, "", {{"number_text", 1}}, 108200, true},
        FailureCase{"TextToText", kText, kText2, "12", {{"number_text", 1}}, 108200, true},
        FailureCase{"NumberTextWithoutDestination", kText, {}, "12", {{"number_text", 1}}, 108220, true},
        FailureCase{"Exponent", kText, kInt2, "1e5", {{"number_text", 1}}, 108210, true},
        FailureCase{"DoubleByteDigit", kText, kInt2, "\x82\x50", {{"number_text", 1}}, 108210, true},
        // Not hexadecimal after "0x": the turn ends without a message.
        FailureCase{"BadHex", kText, kInt2, "0xZZ", {{"number_text", 1}}, 0, false},
        FailureCase{"SeventeenHexDigits", kText, kInt2, "0x11111111111111111", {{"number_text", 1}}, 0, false},
        FailureCase{"CutPastTheEnd", kText, kText2, "ABC", {{"cut", 1}, {"start", 4}, {"count", 0}}, 120010, true},
        FailureCase{"CutCountPastTheEnd", kText, kText2, "ABC", {{"cut", 1}, {"start", 3}, {"count", 2}}, 120020, true},
        FailureCase{"CutEmptyText", kText, kText2, "", {{"cut", 1}, {"count", 1}}, 120020, true},
        FailureCase{"DeletePastTheEnd", kText, kText2, "ABC", {{"delete", 1}, {"start", 5}}, 120110, true},
        FailureCase{"DeleteCountPastTheEnd",
                    kText,
                    kText2,
                    kA_hira + "B",
                    {{"delete", 1}, {"start", 1}, {"count", 3}},
                    120120,
                    true},
        FailureCase{"CutOfANumber", kInt, kText2, "", {{"cut", 1}, {"count", 1}}, 108220, true},
        FailureCase{"CutIntoANumber", kText, kInt2, "AB", {{"cut", 1}, {"count", 1}}, 108220, true},
        FailureCase{"UpperIntoANumber", kText, kInt2, "ab", {{"upper", 1}}, 108220, true},
        FailureCase{"WideWithoutDestination", kText, {}, "ab", {{"wide", 1}}, 108220, true},
        FailureCase{"ResizeASingleValue", kInt, {}, "", {{"size", 3}}, 0, false, kBoxResize},
        FailureCase{"InsertIntoASingleValue", kText, {}, "", {{"insert", 0}}, 0, false, kBoxInsert},
        FailureCase{"RemoveFromASingleValue", kReal, {}, "", {{"remove", 0}}, 0, false, kBoxRemove}));

// ---- cut and delete ----

TEST_F(Conversion, CutAndDeleteWalkCharacters) {
  // start and count are in characters, not bytes, and start counts from 1. Zero and negative
  // starts act as 1, so start -7 with count 1 gives "A". A count of 0 cuts an empty text or
  // deletes nothing.
  struct Case {
    std::string text;
    bool cut;
    int64_t start, count;
    std::string expected;
  };
  const Case cases[] = {
      {kA_hira + "AB", true, 1, 2, kA_hira + "A"},
      {"ABC", true, 3, 0, ""},
      {"ABC", true, 3, 1, "C"},
      {"ABC", true, 0, 2, "AB"},
      {"ABC", true, -7, 1, "A"},
      {"A" + kA_hira + "C", true, 2, 1, kA_hira},
      // A lead byte with nothing behind it is one character.
      {"A\x82", true, 2, 1, "\x82"},
      {"ABC", false, 2, 1, "AC"},
      {kA_hira + kA_kata + "Z", false, 2, 1, kA_hira + "Z"},
      {"ABC", false, 1, 0, "ABC"},
      {"ABC", false, 1, 3, ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Results go 16 elements above their sources, so the table has room for 16 cases before the
    // two ranges of kTexts meet.
    convert(at(kTexts, k), at(kTexts, 16 + k), {{c.cut ? "cut" : "delete", 1}, {"start", c.start}, {"count", c.count}});
    ++k;
  }
  // Without a destination the source takes the result.
  convert(expr_ref(kText), std::nullopt, {{"cut", 1}, {"start", 2}, {"count", 2}});
  start();
  for (int i = 0; i < k; ++i) var_set_string(kTexts, i, cases[i].text.c_str());
  var_set_string(kText, 0, "WXYZ");
  pass();
  EXPECT_EQ(message_list(), "");
  for (int i = 0; i < k; ++i) EXPECT_EQ(text_var(kTexts, 16 + i), cases[i].expected) << i;
  // From character 2 on, two characters of "WXYZ" are "XY", written over the source.
  EXPECT_EQ(text_var(kText), "XY");
}

// ---- width and case ----

TEST_F(Conversion, WidthAndCaseConversions) {
  // In the narrow case, 0x83 0x4b and 0x8a 0xbf have no single-byte form and stay as they are.
  // Plain upper and lower change single-byte letters and leave double-byte ones, which upper_mb
  // and lower_mb change too. The 0x82 that ends the upper case is a lead byte without its trail
  // byte and must come through unchanged.
  const struct {
    const char* selector;
    std::string text;
    std::string expected;
  } cases[] = {
      {"wide", "Az 0!", "\x82\x60\x82\x9a\x81\x40\x82\x4f\x81\x49"},
      // 0x5C the yen sign, 0x7E the overline, the quotes curly; a voiced mark stays a mark.
      {"wide", "\\~\"'", "\x81\x8f\x81\x50\x81\x68\x81\x66"},
      {"wide", "\xb1\xb6\xde" + kA_hira, "\x83\x41\x83\x4a\x81\x4a" + kA_hira},
      {"narrow", "\x82\x60\x83\x41\x83\x4b\x8a\xbf" + std::string("x"), "A\xb1\x83\x4b\x8a\xbfx"},
      {"upper", "az" + kWideB + "\x82", "AZ" + kWideB + "\x82"},
      {"upper_mb", "a" + kWideLowerA + kA_kata, "A" + kWideUpperA + kA_kata},
      {"lower", "AZ" + kA_kata + kWideUpperA, "az" + kA_kata + kWideUpperA},
      {"lower_mb", "A" + kWideUpperA, "a" + kWideLowerA},
  };
  int k = 0;
  for (const auto& c : cases) {
    // The eight cases fill elements 0 to 7 and their results 8 to 15. A ninth would put its source
    // where the first case's result goes, so a longer table needs a wider gap.
    convert(at(kTexts, k), at(kTexts, 8 + k), {{c.selector, 1}});
    ++k;
  }
  start();
  for (int i = 0; i < k; ++i) var_set_string(kTexts, i, cases[i].text.c_str());
  pass();
  EXPECT_EQ(message_list(), "");
  for (int i = 0; i < k; ++i) EXPECT_EQ(text_var(kTexts, 8 + i), cases[i].expected) << cases[i].selector << i;
}

// The second conversion is the telling one. If upper worked on the result of wide, kTexts would
// hold double-byte letters; starting again from "aB" it holds the single-byte "AB". The first pair
// gives "ab" either way.
TEST_F(Conversion, EachCaseConversionStartsFromTheSourceSoTheLastOneHolds) {
  convert(expr_ref(kText), expr_ref(kText2), {{"upper", 1}, {"lower", 1}});
  convert(expr_ref(kText), at(kTexts, 0), {{"wide", 1}, {"upper", 1}});
  start();
  var_set_string(kText, 0, "aB");
  pass();
  EXPECT_EQ(text_var(kText2), "ab");
  EXPECT_EQ(text_var(kTexts, 0), "AB");
}

TEST(SjisWidth, EverySingleByteFormGoesWideAndBackAndTheFormsAreDistinct) {
  std::string all;
  for (int c = 0x20; c <= 0x7E; ++c) all += static_cast<char>(c);
  for (int c = 0xA1; c <= 0xDF; ++c) all += static_cast<char>(c);
  // The 95 characters up to 0x7E and the 63 from 0xA1 to 0xDF become 316 bytes, far below the
  // limit of 4095, so nothing is cut.
  const std::string wide = sjis_to_wide(all, 4095);
  ASSERT_EQ(wide.size(), 2 * all.size());
  for (size_t k = 0; k < wide.size(); k += 2) {
    // The cast is needed because char may be signed, and a lead byte such as 0x82 would then be a
    // negative index.
    EXPECT_TRUE(sjis_lead_bytes[static_cast<uint8_t>(wide[k])]) << k;
  }
  // Getting the same string back proves that the wide forms are distinct: if two characters shared
  // one, at least one of them would come back as the other.
  EXPECT_EQ(sjis_to_narrow(wide, 4095), all);
  // Bytes without a double-byte form pass through.
  EXPECT_EQ(sjis_wide_form(0x1F), 0);
  EXPECT_EQ(sjis_wide_form(0x80), 0);
  EXPECT_EQ(sjis_wide_form(0xE0), 0);
  EXPECT_EQ(sjis_narrow_form(0x815F), 0);  // the full-width backslash has no JIS-Roman form
}

// The limit counts bytes of the result. 3000 letters would need 6000 bytes, and of 4095 the odd
// last byte stays unused because half a character must not be written. Narrowing may read past the
// limit: the 12 source bytes become 11, which just fit. With a limit of 3, "ab" yields its first
// letter alone.
TEST(SjisWidth, ResultsAreCutOnACharacterBoundary) {
  const std::string wide = sjis_to_wide(std::string(3000, 'a'), 4095);
  EXPECT_EQ(wide.size(), 4094u);
  EXPECT_EQ(sjis_to_narrow(std::string(10, 'x') + "\x82\x60", 11), std::string(10, 'x') + "A");
  EXPECT_EQ(sjis_to_wide("ab", 3), "\x82\x81");
}

// ---- arrays ----

TEST_F(Conversion, ResizeInsertAndRemove) {
  const uint16_t kResized = 1020, kShrunk = 1021, kTextGrown = 1022, kIns = 1023, kRem = 1024, kOut = 1025;
  array(kResized, 1, {10});
  array(kShrunk, 2, {10});
  array(kTextGrown, 3, {2});
  array(kIns, 1, {4});
  array(kRem, 1, {4});
  array(kOut, 1, {4});
  // The operator works on the present size: 10 + 5 gives 15 here, and 2 * 2 gives 4 for
  // kTextGrown. A plain number, as for kShrunk, is the new size itself.
  convert(expr_ref(kResized), std::nullopt, {{"size", with_op(5, kAssignAdd)}});
  convert(expr_ref(kShrunk), std::nullopt, {{"size", 3}});
  convert(expr_ref(kTextGrown), std::nullopt, {{"size", with_op(2, kAssignMultiply)}});
  convert(expr_ref(kIns), std::nullopt, {{"insert", 2}});
  convert(expr_ref(kRem), std::nullopt, {{"remove", 1}});
  // Indices outside the array change nothing.
  convert(expr_ref(kOut), std::nullopt, {{"insert", -1}});
  // Index 4 is one past the end of an array of four. Insert does not treat it as an append.
  convert(expr_ref(kOut), std::nullopt, {{"insert", 4}});
  convert(expr_ref(kOut), std::nullopt, {{"remove", 4}});
  // An element reference works on its whole variable.
  convert(at(kTexts, 5), std::nullopt, {{"remove", 0}});
  start();
  for (int k = 0; k < 10; ++k) var_set_int(kResized, k, k + 1);
  for (int k = 0; k < 10; ++k) var_set_real(kShrunk, k, k + 0.5);
  var_set_string(kTextGrown, 0, "x");
  var_set_string(kTextGrown, 1, "y");
  set_ints(kIns, {1, 2, 3, 4});
  set_ints(kRem, {1, 2, 3, 4});
  set_ints(kOut, {1, 2, 3, 4});
  var_set_string(kTexts, 0, "first");
  var_set_string(kTexts, 1, "second");
  // The last element is filled so that the checks at 30 and 31 show the shift running through to
  // the end of the array.
  var_set_string(kTexts, 31, "last");
  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(var_record(kResized)->dimension_sizes[0], 15);
  // Growing keeps the old values and fills the new elements with 0.
  EXPECT_EQ(ints(kResized, 15), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(var_record(kShrunk)->element_count, 3);
  EXPECT_EQ(real_var(kShrunk, 2), 2.5);
  EXPECT_EQ(real_var(kShrunk, 3), 0.0);  // gone
  EXPECT_EQ(var_record(kTextGrown)->element_count, 4);
  EXPECT_EQ(text_var(kTextGrown, 1), "y");
  EXPECT_EQ(text_var(kTextGrown, 3), "");
  // Insert and remove keep the size at 4. Insert at 2 puts an empty element there and pushes the
  // last value out; remove at 1 closes the gap and leaves an empty element at the end.
  EXPECT_EQ(ints(kIns, 4), (std::vector<int64_t>{1, 2, 0, 3}));
  EXPECT_EQ(ints(kRem, 4), (std::vector<int64_t>{1, 3, 4, 0}));
  EXPECT_EQ(ints(kOut, 4), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(text_var(kTexts, 0), "second");
  EXPECT_EQ(text_var(kTexts, 30), "last");
  EXPECT_EQ(text_var(kTexts, 31), "");
}

TEST_F(Conversion, ResizeRefusalsShowABoxOrTheElementMessage) {
  // 16 - 16 asks for a size of 0, which is refused with the box for a bad size.
  convert(expr_ref(kInts), std::nullopt, {{"size", with_op(16, kAssignSubtract)}});
  convert(expr_ref(kGrid), std::nullopt, {{"insert", 0}});
  convert(expr_ref(kInts), std::nullopt, {{"size", 4000001}});
  start();
  // A refusal ends the turn but not the task, so each pass runs one of the three commands. The box
  // list adds up across the passes, which is why the second check expects both texts.
  pass();
  EXPECT_EQ(box_texts(), kBoxBadSize + "|");
  EXPECT_EQ(quit_requested, 0);
  pass();
  EXPECT_EQ(box_texts(), kBoxBadSize + "|" + kBoxInsert + "|");
  EXPECT_EQ(quit_requested, 0);
  pass();
  EXPECT_EQ(last_message(), 101100);
  // The refused size of 4000001 must leave the array as it was.
  EXPECT_EQ(var_record(kInts)->element_count, 16);
}

// ---- query ----

TEST_F(Conversion, QueryAnswers) {
  int k = 0;
  // k is the element of the next answer and, at the end, the number of answers. The expected list
  // follows the order of these calls, so a question added in the middle needs its answer at the
  // same place. The 21 answers fit into the 32 elements of kAnswers.
  auto ask = [&](const ExprCode& source, std::vector<NamedArg> args) { query(source, at(kAnswers, k++), args); };
  ask(expr_ref(kInt), {{"type", 1}});
  ask(expr_ref(kReal), {{"type", 1}});
  ask(expr_ref(kTexts), {{"type", 1}});
  ask(expr_ref(kText), {{"char_class", 1}});   // "あ..."
  ask(expr_ref(kText2), {{"char_class", 1}});  // "A"
  // For the 3 by 4 grid, dims answers 2, the first two sizes 3 and 4, and the third dimension,
  // which it does not have, 0.
  ask(expr_ref(kGrid), {{"dims", 1}});
  ask(expr_ref(kGrid), {{"dim1", 1}});
  ask(expr_ref(kGrid), {{"dim2", 1}});
  ask(expr_ref(kGrid), {{"dim3", 1}});
  ask(expr_ref(kText), {{"length", 1}});
  ask(at(kTexts, 3), {{"length", 1}});  // lone lead byte at the end
  // The array starts with 5, 7, 7, so the search finds element 1, and from 2 it finds element 2.
  // From 3 on there is no match, and a start outside the array, -1 or 16, answers -1 as well
  // without a message.
  ask(expr_ref(kInts), {{"find", 1}, {"int_value", 7}});
  ask(expr_ref(kInts), {{"find", 1}, {"int_value", 7}, {"from", 2}});
  ask(expr_ref(kInts), {{"find", 1}, {"int_value", 7}, {"from", 3}});
  ask(expr_ref(kInts), {{"find", 1}, {"int_value", 7}, {"from", -1}});
  ask(expr_ref(kInts), {{"find", 1}, {"int_value", 7}, {"from", 16}});
  ask(expr_ref(kReals), {{"find", 1}, {"real_value", 2}});
  ask(expr_ref(kTexts), {{"find", 1}, {"text_value", "b"}});
  ask(expr_ref(kTexts), {{"find", 1}, {"text_value", "zz"}});
  // The first answer in the order type, class, dimensions, sizes, length, find.
  ask(expr_ref(kText), {{"find", 1}, {"length", 1}, {"dim1", 1}});
  // The class is answered before the length, so the result is 2 for the double-byte first
  // character and not the length 3. In the question before it, dim1 wins, and a single value
  // answers 0 there.
  ask(expr_ref(kText), {{"length", 1}, {"char_class", 1}});
  start();
  var_set_string(kText, 0, (kA_hira + kA_kata + "x").c_str());
  var_set_string(kText2, 0, "A");
  set_ints(kInts, {5, 7, 7});
  var_set_real(kReals, 1, 2.0);
  var_set_string(kTexts, 1, "b");
  var_set_string(kTexts, 2, "b");
  var_set_string(kTexts, 3, "A\x82");
  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(ints(kAnswers, k),
            (std::vector<int64_t>{1, 2, 3, 2, 1, 2, 3, 4, 0, 3, 2, 1, 2, -1, -1, -1, 1, 1, -1, 0, 2}));
}

struct QueryFailure {
  const char* name;
  uint16_t source;
  const char* selector;
  int32_t message;
};

void PrintTo(const QueryFailure& c, std::ostream* os) { *os << c.name; }

class QueryFailures : public Conversion, public ::testing::WithParamInterface<QueryFailure> {};

TEST_P(QueryFailures, AreFatal) {
  const QueryFailure& c = GetParam();
  // Gives the message a text with two places, so that the names filled in can be read back below.
  message_text(101450, "%s %s");
  query(expr_ref(c.source), expr_ref(kInt2), {{c.selector, 1}});
  // No values are set in between, so kText is still empty, which the first case relies on.
  start();
  pass();
  EXPECT_EQ(last_message(), c.message);
  EXPECT_NE(quit_requested, 0);
  // The empty-text message names the command and the argument.
  if (c.message == 101450) {
    // "var_query char_class" has 20 characters, so the end of the message is compared and whatever
    // stands in front of it does not matter.
    const std::string text = last_message_text();
    EXPECT_EQ(text.substr(text.size() - 20), "var_query char_class");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryFailures,
                         ::testing::Values(QueryFailure{"ClassOfAnEmptyText", kText, "char_class", 101450},
                                           QueryFailure{"ClassOfANumber", kInt, "char_class", 108220},
                                           QueryFailure{"LengthOfANumber", kReal, "length", 108220}));

}  // namespace
