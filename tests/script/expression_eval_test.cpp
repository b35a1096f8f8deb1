/*
 * Builds expression bytecode by hand with ExprCode and checks what the evaluator returns, which
 * globals it leaves behind and which message numbers it raises. The code is postfix: operands are
 * appended first and the operator last. Table tests run their rows through eval_int, eval_real or
 * eval_text and call msg_reset_run first, so that one row's messages do not show up in the next.
 * Other tests call the entry tables, expr_run, expr_fold_text and expr_push_text directly to see
 * the raw return codes. The declaration switch and the opcode table are shared state, so the tests
 * that change them set them back.
 */
#include "script/expression_eval.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "script/variables.h"
#include "tests/script/values_fixture.h"

namespace {

// The ends of the 64-bit range, where wrapping and saturation show. kMin is also the integer that
// NaN, infinity and out-of-range reals turn into.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Left operand, right operand, then operator, so bin(5, 7, '-') computes 5 - 7 = -2. The operands
// are whole codes, which lets calls nest and lets a text be paired with a number.
ExprCode bin(const ExprCode& a, const ExprCode& b, char op) { return ExprCode().append(a).append(b).op(op); }
// The literals are integers, but the evaluation decides the arithmetic: bin(7, 2, '/') gives 3
// under eval_int and 3.5 under eval_real.
ExprCode bin(int64_t a, int64_t b, char op) { return bin(expr_integer(a), expr_integer(b), op); }
ExprCode rbin(double a, double b, char op) { return bin(expr_real(a), expr_real(b), op); }
ExprCode tbin(const char* a, const char* b, char op) { return bin(expr_text(a), expr_text(b), op); }
// The conversion happens when the code is evaluated, so a malformed text still builds here and
// fails only in the run.
ExprCode to_number(const char* text) { return ExprCode().text(text).op('i'); }
ExprCode to_number(const std::string& text) { return ExprCode().text(text).op('i'); }

// Decimal texts beyond the range of a double: one far below its smallest
// value, one far above its largest.
const std::string kTinyFraction = "0." + std::string(400, '0') + "1";
// About 1e400, against a largest double near 1.8e308; the tiny fraction is 1e-401, against a
// smallest double near 4.9e-324.
const std::string kHugeNumber = "1" + std::string(400, '0') + ".5";

// One row: code run through eval_int must give expected and raise no message. The name serves only
// the failure trace.
struct IntCase {
  const char* name;
  ExprCode code;
  int64_t expected;
};

// Adds nothing to ValuesTest; it gives the tests below their suite name.
class ExpressionTest : public ValuesTest {};

// Many rows pin results where plain C++ arithmetic would be undefined: signed overflow wraps, a
// zero divisor gives 0, and INT64_MIN divided by -1 gives INT64_MIN with remainder 0.
TEST_F(ExpressionTest, IntegerArithmeticOfEveryOpcode) {
  // Some rows traced: -7 / 2 is -3, not the floor -4, and the remainder is -1 because -3 * 2 - 1 =
  // -7. A, O and ^ work on bits (1100 and 1010 give 1000), while & and | are logical: 2 & 5 gives
  // 1, where a bitwise and would give 0. Sixteen hex digits F fill all 64 bits and so read as -1,
  // but a decimal text that is too large saturates.
  const IntCase cases[] = {
      {"B sign-extends", ExprCode().i8(-1), -1},
      {"W sign-extends", ExprCode().i16(-32768), -32768},
      {"I sign-extends", ExprCode().i32(-2147483647 - 1), -2147483648LL},
      {"L", ExprCode().i64(kMin), kMin},
      {"F truncates toward zero", ExprCode().real(2.9), 2},
      {"F negative truncates toward zero", ExprCode().real(-2.9), -2},
      {"R negates", ExprCode().integer(5).op('R'), -5},
      {"R of INT64_MIN wraps", ExprCode().i64(kMin).op('R'), kMin},
      {"+", bin(40, 2, '+'), 42},
      {"+ wraps", bin(expr_integer(kMax), expr_integer(1), '+'), kMin},
      {"-", bin(5, 7, '-'), -2},
      {"- wraps", bin(expr_integer(kMin), expr_integer(1), '-'), kMax},
      {"*", bin(6, 7, '*'), 42},
      {"* keeps the low 64 bits", bin(expr_integer(kMin), expr_integer(-1), '*'), kMin},
      {"/ truncates", bin(-7, 2, '/'), -3},
      {"/ by 0 gives 0", bin(7, 0, '/'), 0},
      {"INT64_MIN / -1", bin(expr_integer(kMin), expr_integer(-1), '/'), kMin},
      {"% has the dividend's sign", bin(-7, 2, '%'), -1},
      {"% by 0 gives 0", bin(7, 0, '%'), 0},
      {"INT64_MIN % -1", bin(expr_integer(kMin), expr_integer(-1), '%'), 0},
      {"= true", bin(3, 3, '='), 1},
      {"= false", bin(3, 4, '='), 0},
      {"! true", bin(3, 4, '!'), 1},
      {"> signed", bin(-1, 1, '>'), 0},
      {"<", bin(-1, 1, '<'), 1},
      {"Z (>=) equal", bin(2, 2, 'Z'), 1},
      {"S (<=) greater", bin(3, 2, 'S'), 0},
      {"A", bin(0xC, 0xA, 'A'), 0x8},
      {"O", bin(0xC, 0xA, 'O'), 0xE},
      {"^", bin(0xC, 0xA, '^'), 0x6},
      {"& both non-zero", bin(2, 5, '&'), 1},
      {"& one zero", bin(2, 0, '&'), 0},
      {"| one non-zero", bin(0, -3, '|'), 1},
      {"| both zero", bin(0, 0, '|'), 0},
      {", has no effect", ExprCode().integer(9).op(','), 9},
      {"texts equal", tbin("abc", "abc", '='), 1},
      {"texts differ", tbin("abc", "abd", '='), 0},
      {"texts of other lengths differ", tbin("ab", "abc", '!'), 1},
      {"text compare is unsigned bytes", tbin("\x81\x40", "\x81\x40", '='), 1},
      {"i decimal", to_number("-42"), -42},
      {"i with a point truncates", to_number("12.7"), 12},
      {"i hexadecimal", to_number("0xff"), 255},
      {"i sixteen hex digits", to_number("0xFFFFFFFFFFFFFFFF"), -1},
      {"i ignores after the hex digits", to_number("0x1fz"), 31},
      {"i of an empty text", to_number(""), 0},
      {"i saturates", to_number("99999999999999999999"), kMax},
      {"i saturates negative", to_number("-99999999999999999999"), kMin},
      {"i of a number leaves it", ExprCode().integer(8).op('i'), 8},
      {"s then i round trip", ExprCode().integer(-123).op('s').op('i'), -123},
      {"i of a fraction below the smallest double", to_number(kTinyFraction), 0},
      {"NaN to integer", ExprCode().real(std::nan("")), kMin},
      {"infinity to integer", ExprCode().real(HUGE_VAL), kMin},
      {"out of range to integer", ExprCode().real(1e19), kMin},
      {"largest double below 2^63", ExprCode().real(9223372036854774784.0), 9223372036854774784LL},
      {"empty expression", ExprCode(), 0},
  };
  for (const IntCase& c : cases) {
    // Puts the row's name into a failure report; the line number alone would be the same for every
    // row.
    SCOPED_TRACE(c.name);
    // Messages pile up over evaluations, so the list has to be empty before each row for the check
    // below to speak of this row alone.
    msg_reset_run();
    EXPECT_EQ(eval_int(c.code), c.expected);
    // Division by zero, NaN and saturating texts are defined results and have to stay silent.
    EXPECT_TRUE(messages().empty());
  }
}

// Like IntCase, but the code runs through eval_real, so integer literals are converted to double
// as well.
struct RealCase {
  const char* name;
  ExprCode code;
  double expected;
};

// Comparisons and logic give 1.0 or 0.0 here, and a zero divisor gives 0.0 instead of infinity.
// The operators %, A, O and ^ leave the left operand as the result: 7.5 % 2 stays 7.5.
TEST_F(ExpressionTest, RealArithmetic) {
  const RealCase cases[] = {
      {"B converts", ExprCode().i8(-3), -3.0},
      {"F", ExprCode().real(2.25), 2.25},
      {"R", ExprCode().real(2.5).op('R'), -2.5},
      {"+", rbin(1.5, 2.25, '+'), 3.75},
      {"-", rbin(1.5, 2.25, '-'), -0.75},
      {"*", rbin(1.5, 2.0, '*'), 3.0},
      {"/", rbin(7.5, 2.0, '/'), 3.75},
      {"/ by 0.0 gives 0.0", rbin(7.5, 0.0, '/'), 0.0},
      {"% keeps the left operand", bin(expr_real(7.5), expr_integer(2), '%'), 7.5},
      {"A keeps the left operand", rbin(7.5, 3.0, 'A'), 7.5},
      {"O keeps the left operand", rbin(7.5, 3.0, 'O'), 7.5},
      {"^ keeps the left operand", rbin(7.5, 3.0, '^'), 7.5},
      {"> gives 1.0", rbin(2.5, 2.25, '>'), 1.0},
      {"< gives 0.0", rbin(2.5, 2.25, '<'), 0.0},
      {"= compares reals", rbin(0.1, 0.1, '='), 1.0},
      {"& of reals", rbin(0.5, 0.25, '&'), 1.0},
      {"text comparison is a number in real arithmetic", tbin("abc", "abc", '='), 1.0},
      {"i with a point", to_number("12.7"), 12.7},
      {"i without a point", to_number("12"), 12.0},
      {"i negative fraction", to_number("-.5"), -0.5},
      {"i of a fraction below the smallest double", to_number(kTinyFraction), 0.0},
      {"i of a negative fraction below the smallest double", to_number("-" + kTinyFraction), 0.0},
      {"i of a number above the largest double", to_number(kHugeNumber), HUGE_VAL},
      {"i of a negative number above the largest double", to_number("-" + kHugeNumber), -HUGE_VAL},
      {"integer division in real is exact", bin(7, 2, '/'), 3.5},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    msg_reset_run();
    // The comparison allows a few units in the last place and takes -0.0 as equal to 0.0, so the
    // row with the negative tiny fraction does not fix the sign of its zero.
    EXPECT_DOUBLE_EQ(eval_real(c.code), c.expected);
    EXPECT_TRUE(messages().empty());
  }
}

// The value type index k picks the arithmetic of the whole expression, and the table picks the
// type of the final result. In the integer and real tables, 1 and 3 compute in integers and 2 and
// 4 in reals.
TEST_F(ExpressionTest, EntryTablesSelectTheArithmeticByValueTypeIndex) {
  // 7 / 2 * 2 is 6 in integer arithmetic and 7 in real arithmetic.
  ExprCode code = bin(bin(7, 2, '/'), expr_integer(2), '*');
  // Entry k - 1 belongs to index k. Integers give 7 / 2 = 3 and 3 * 2 = 6; reals give 3.5 * 2 = 7.
  // The integer table also returns 7 for real arithmetic, since only the end result is converted.
  const int64_t ints[] = {6, 7, 6, 7};
  const double reals[] = {6.0, 7.0, 6.0, 7.0};
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expr_int_entries[k](code.data(), code.size()), ints[k - 1]);
    EXPECT_DOUBLE_EQ(expr_real_entries[k](code.data(), code.size()), reals[k - 1]);
    // The forced table computes in reals at all four indices, so integer truncation never enters.
    EXPECT_DOUBLE_EQ(expr_real_forced_entries[k](code.data(), code.size()), 7.0);
  }
  // The text table divides differently: only index 4 uses real arithmetic, so s formats 3.5 with
  // six decimals there and the truncated 3 elsewhere.
  ExprCode text = bin(7, 2, '/').op('s');
  const char* texts[] = {"3", "3", "3", "3.500000"};
  for (int k = 1; k <= 4; ++k) {
    char buffer[kExprTextSize];
    int32_t n = expr_string_entries[k](buffer, text.data(), text.size());
    // Building the string from the returned length checks the length and the bytes together.
    EXPECT_EQ(std::string(buffer, n), texts[k - 1]) << k;
  }
  EXPECT_TRUE(messages().empty());
}

// The sampled positions outside 1 to 4 hold a callable entry that raises 900030 and gives zero, so
// an odd index ends in a message and not in a jump through a null pointer.
TEST_F(ExpressionTest, UnfilledValueTypeIndicesRaiseAnInternalMessage) {
  ExprCode code = expr_integer(5);
  for (int k : {0, 5, 6, 200, 255}) {
    SCOPED_TRACE(k);
    msg_reset_run();
    // An assertion, because calling a null entry would bring down the whole test program instead
    // of failing this test.
    ASSERT_NE(expr_int_entries[k], nullptr);
    EXPECT_EQ(expr_int_entries[k](code.data(), code.size()), 0);
    EXPECT_DOUBLE_EQ(expr_real_entries[k](code.data(), code.size()), 0.0);
    EXPECT_DOUBLE_EQ(expr_real_forced_entries[k](code.data(), code.size()), 0.0);
    // The text entry returns length 0 without writing, which the marker text shows by surviving.
    char buffer[kExprTextSize] = "kept";
    EXPECT_EQ(expr_string_entries[k](buffer, code.data(), code.size()), 0);
    EXPECT_STREQ(buffer, "kept");
    // One message for each of the four calls above, as nothing resets the list between them.
    EXPECT_EQ(messages(), std::vector<int32_t>(4, 900030));
    EXPECT_EQ(quit_requested.load(), 1);
  }
}

TEST_F(ExpressionTest, TextOperations) {
  struct TextCase {
    const char* name;
    ExprCode code;
    std::string expected;
    // Handed to eval_text to choose the arithmetic; true means real.
    bool real;
  };
  // Literals are scanned by character, not by byte. A lead byte such as 0x83 takes the next byte
  // with it, so a following 0x22 neither closes the literal nor does a following 0x5C start an
  // escape. A backslash gives no such cover: a delimiter after it still ends the literal, and the
  // backslash itself is dropped.
  const TextCase cases[] = {
      {"concatenation", tbin("abc", "def", '+'), "abcdef", false},
      {"three texts", ExprCode().text("a").text("b").op('+').text("c").op('+'), "abc", false},
      {"integer to text", ExprCode().integer(-5).op('s'), "-5", false},
      {"INT64_MIN to text", ExprCode().i64(kMin).op('s'), "-9223372036854775808", false},
      {"real to text with six decimals", ExprCode().real(1.5).op('s'), "1.500000", true},
      {"rounding of %f", ExprCode().real(2.0000005).op('s'), "2.000001", true},
      {"negative real", ExprCode().real(-0.25).op('s'), "-0.250000", true},
      {"real literal in integer arithmetic", ExprCode().real(1.5).op('s'), "1", false},
      {"s of a text leaves it", ExprCode().text("x").op('s'), "x", false},
      {"escapes", ExprCode().text_literal("a\\\\b\\nc\\td"), "a\\b\nc\td", false},
      {"other escaped characters drop the backslash", ExprCode().text_literal("\\q\\'"), "q'", false},
      {"an escaped delimiter still ends the literal", ExprCode().instruction('M', "\"ab\\\"c\""), "ab", false},
      {"trail byte equal to the delimiter", ExprCode().text_literal("\x83\x22x", '"'), "\x83\x22x", false},
      {"trail byte equal to a backslash", ExprCode().text_literal("\x83\x5Cn"), "\x83\x5Cn", false},
      {"a number result leaves the buffer", ExprCode().integer(3), "<number>", false},
      {"empty expression gives an empty text", ExprCode(), "", false},
      {"- keeps the left text", bin(expr_text("abc"), expr_integer(1), '-'), "abc", false},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    msg_reset_run();
    EXPECT_EQ(eval_text(c.code, c.real), c.expected);
    EXPECT_TRUE(messages().empty());
  }
}

// Both operand orders are tried for each operator, since a check of only the left or only the
// right operand's type would pass one of them. The value returned by eval_int is not looked at.
TEST_F(ExpressionTest, TextAndNumberMixedRaise160010) {
  for (char op : {'+', '=', '!'}) {
    SCOPED_TRACE(op);
    msg_reset_run();
    eval_int(bin(expr_text("abc"), expr_integer(1), op));
    EXPECT_EQ(messages(), std::vector<int32_t>({160010}));
    EXPECT_EQ(quit_requested.load(), 1);
    // Without this reset the list would hold two messages after the second order.
    msg_reset_run();
    eval_int(bin(expr_integer(1), expr_text("abc"), op));
    EXPECT_EQ(messages(), std::vector<int32_t>({160010}));
  }
}

// A failed conversion ends the whole run. Malformed decimal texts raise 108210, while the two
// hexadecimal failures are silent and show only in the status.
TEST_F(ExpressionTest, TextToNumberFailures) {
  struct Case {
    const char* text;
    std::vector<int32_t> expected;
  };
  // Seventeen hex digits need 68 bits, one digit more than a 64-bit integer can take; sixteen are
  // accepted in the integer table above.
  const Case cases[] = {
      {"12a", {108210}},
      {"1 2", {108210}},
      {"\x82\xA0", {108210}},       // a double-byte character
      {"0x", {}},                   // no hex digit: stops without a message
      {"0x12345678901234567", {}},  // 17 digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    msg_reset_run();
    // More code follows the conversion, so the failure happens in the middle of a run and not on
    // its last instruction.
    ExprCode code = to_number(c.text).integer(1).op('+');
    eval_int(code);
    // The status of the run, not its value. For the rows without a message it is the only sign of
    // failure.
    EXPECT_EQ(expr_last_result, -1);
    EXPECT_EQ(messages(), c.expected);
  }
}

// The limit counts bytes, but the cut falls between characters, so a text can end up shorter than
// 4095 bytes.
TEST_F(ExpressionTest, TextsAreCutOnACharacterBoundaryAt4095Bytes) {
  // A long literal keeps 4095 bytes.
  std::string long_text(5000, 'a');
  EXPECT_EQ(eval_text(expr_text(long_text)).size(), 4095u);
  // A double-byte character that would straddle the limit is left out.
  std::string left(4094, 'a');
  std::string joined = eval_text(ExprCode().text(left).text("\x82\xA0").op('+'));
  // 4094 + 2 is 4096, one byte over, so the pair goes as a whole and 4094 bytes remain; cutting at
  // 4095 would leave half a character.
  EXPECT_EQ(joined, left);
  // A lone lead byte at the end of a text counts as one character.
  declare_text(1000, {}, left + "\x81");
  // 4094 + 1 is exactly 4095, so the lone byte still fits.
  EXPECT_EQ(eval_text(ExprCode().var(1000)), left + "\x81");
  // ... but followed by a byte it pairs with it, and the pair does not fit.
  ASSERT_EQ(var_set_string(1000, 0,
                           (left + "\x81"
                                   "a")
                               .c_str()),
            0);
  // The stored text had 4096 bytes, and its last two form one character, so both are gone. The
  // letter stands in a literal of its own because "\x81a" would be read as a single hex escape.
  EXPECT_EQ(eval_text(ExprCode().var(1000)), left);
  EXPECT_TRUE(messages().empty());
}

// Covers scalars of each type, arrays with full, short and nested index lists, and the conversion
// of a variable's value to the arithmetic in use.
TEST_F(ExpressionTest, VariablesAndIndexLists) {
  declare_int(1000, {}, 42);
  declare_real(1001, {}, 2.75);
  declare_text(1002, {}, "hello");
  declare_int(1003, {3, 4});
  // Each element holds 100 plus its flat position, so the value read back tells which element was
  // chosen.
  for (int k = 0; k < 12; ++k) ASSERT_EQ(var_set_int(1003, k, 100 + k), 0);

  EXPECT_EQ(eval_int(expr_var(1000)), 42);
  EXPECT_DOUBLE_EQ(eval_real(expr_var(1000)), 42.0);
  EXPECT_EQ(eval_int(expr_var(1001)), 2);  // truncated in integer arithmetic
  EXPECT_DOUBLE_EQ(eval_real(expr_var(1001)), 2.75);
  EXPECT_EQ(eval_text(ExprCode().var(1002).text(" world").op('+')), "hello world");
  EXPECT_EQ(eval_int(expr_var(1050)), 0);  // declared nowhere: the integer 0

  // Element (2, 1) of a (3, 4) array is element 9; the last index varies fastest.
  EXPECT_EQ(eval_int(ExprCode().element(1003, {expr_integer(2), expr_integer(1)})), 109);
  // The evaluator leaves the variable and the flat element behind in globals: 2 * 4 + 1 = 9.
  EXPECT_EQ(expr_last_variable, 1003);
  EXPECT_EQ(expr_last_element, 9);
  // Indices left out count as 0.
  EXPECT_EQ(eval_int(ExprCode().element(1003, {expr_integer(1)})), 104);
  // An index inside a real expression is integer arithmetic: 2.9 is 2.
  EXPECT_DOUBLE_EQ(eval_real(ExprCode().element(1003, {expr_real(2.9), expr_real(1.5)}).real(0.5).op('+')), 109.5);
  // Nested lists and arithmetic inside an index.
  declare_int(1004, {4}, 0);
  // With element 3 set to 2, the inner list computes 1 + 2 = 3 and yields 2. The outer list is
  // then (2, 3), element 2 * 4 + 3 = 11, value 111.
  ASSERT_EQ(var_set_int(1004, 3, 2), 0);
  EXPECT_EQ(eval_int(ExprCode().element(1003, {ExprCode().element(1004, {bin(1, 2, '+')}), expr_integer(3)})), 111);
  EXPECT_TRUE(messages().empty());
}

// Each bad reference has to fail the run, raise exactly one message and request the quit.
TEST_F(ExpressionTest, IndexErrors) {
  declare_int(1003, {3, 4});
  struct Case {
    const char* name;
    ExprCode code;
    int32_t message;
  };
  // Sizes 3 and 4 allow indices 0 to 2 and 0 to 3, so an index of 4 is already outside. Too many
  // indices come in two kinds: three on this two-dimensional array give 107010, but nine give
  // 900030.
  const Case cases[] = {
      {"index at the dimension size", ExprCode().element(1003, {expr_integer(0), expr_integer(4)}), 107010},
      {"negative index", ExprCode().element(1003, {expr_integer(-1), expr_integer(0)}), 107010},
      {"more indices than dimensions", ExprCode().element(1003, {expr_integer(0), expr_integer(0), expr_integer(0)}),
       107010},
      {"a text as index", ExprCode().element(1003, {expr_text("1"), expr_integer(0)}), 160010},
      {"nine indices",
       ExprCode()
           .open_index(1003)
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .append(expr_integer(0))
           .close_index(),
       900030},
      {"variable without a record", expr_var(2000), 108010},
      {"index list of a variable without a record", ExprCode().element(2000, {expr_integer(0)}), 108010},
      {"reference without a record", expr_ref(2000), 108010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msg_reset_run();
    eval_int(c.code);
    EXPECT_EQ(expr_last_result, -1);
    EXPECT_EQ(messages(), std::vector<int32_t>({c.message}));
    EXPECT_EQ(quit_requested.load(), 1);
  }
}

// Variable 49 reads as 0 without a message, with or without an index list, whereas variable 2000
// in the same position raises 108010 in the test above.
TEST_F(ExpressionTest, SystemVariableWithoutARecordReadsZero) {
  ASSERT_EQ(var_table_allocate(10), 0);  // records for 0..9 only
  EXPECT_EQ(eval_int(expr_var(49)), 0);
  EXPECT_EQ(eval_int(ExprCode().element(49, {expr_integer(3)})), 0);
  EXPECT_TRUE(messages().empty());
}

// Follows three globals from one evaluation to the next. The order of the evaluations is part of
// the test, because some checks rely on what the one before left.
TEST_F(ExpressionTest, ReferencesAndTheLastVariable) {
  declare_int(1000, {}, 5);
  declare_int(1001, {10}, 0);
  eval_int(expr_ref(1000));
  EXPECT_EQ(expr_reference_seen, 1);
  EXPECT_EQ(expr_last_variable, 1000);
  EXPECT_EQ(expr_last_element, 0);
  eval_int(ExprCode().element(1001, {expr_integer(7)}));
  // Reading an element is not a reference, so the 1 left by the evaluation before is gone.
  EXPECT_EQ(expr_reference_seen, 0);
  EXPECT_EQ(expr_last_element, 7);
  // An expression without a variable leaves the last reference as it was.
  EXPECT_EQ(eval_int(expr_integer(3)), 3);
  EXPECT_EQ(expr_last_variable, 1001);
  EXPECT_EQ(expr_last_element, 7);
  // H records the variable with element 0.
  eval_int(expr_var(1000));
  EXPECT_EQ(expr_last_variable, 1000);
  EXPECT_EQ(expr_last_element, 0);
  // Every evaluation clears the reference flag, an empty text one as well.
  for (bool real_arithmetic : {false, true}) {
    // Sets the flag anew for each arithmetic; otherwise the second pass would start from 0 and
    // show nothing.
    eval_int(expr_ref(1000));
    ASSERT_EQ(expr_reference_seen, 1);
    EXPECT_EQ(eval_text(ExprCode(), real_arithmetic), "");
    EXPECT_EQ(expr_reference_seen, 0) << real_arithmetic;
  }
}

// With expr_declaring set, an index list is collected as dimension sizes instead of picking an
// element, which is why variables never declared here raise no message.
TEST_F(ExpressionTest, DeclarationModeCollectsDimensionSizes) {
  expr_declaring = 1;
  // The sizes are expressions and are computed before they are collected: 2 * 2 arrives as 4.
  eval_int(ExprCode().element(1005, {expr_integer(3), bin(2, 2, '*')}));
  EXPECT_EQ(expr_last_variable, 1005);
  EXPECT_EQ(expr_index_count, 2);
  EXPECT_EQ(expr_index_values[0], 3);
  EXPECT_EQ(expr_index_values[1], 4);
  // A bare variable: no list, nothing pushed.
  eval_int(expr_var(1006));
  EXPECT_EQ(expr_last_variable, 1006);
  // Back from 2 to 0, so the sizes of the previous list do not carry over.
  EXPECT_EQ(expr_index_count, 0);
  // Sizes may come from variables, which are read normally.
  expr_declaring = 0;
  declare_int(1000, {}, 6);
  expr_declaring = 1;
  eval_int(ExprCode().element(1007, {expr_var(1000)}));
  expr_declaring = 0;
  // The list's own variable is reported, not variable 1000, which was read later to get the size.
  EXPECT_EQ(expr_last_variable, 1007);
  EXPECT_EQ(expr_index_values[0], 6);
  EXPECT_TRUE(messages().empty());
}

// Folding returns the length of a constant text, and -1 without a message when the code reads a
// variable or yields a number. It changes the opcode table while it runs, so the test also checks
// that variables work again afterwards.
TEST_F(ExpressionTest, FoldingModeTellsConstantsFromVariables) {
  declare_text(1000, {}, "LABEL");
  char buffer[kExprTextSize];
  ExprCode constant = ExprCode().text("SYS").text("TEM").op('+');
  // Two three-byte texts joined give length 6; the closing zero is not counted.
  EXPECT_EQ(expr_fold_text(buffer, constant.data(), constant.size()), 6);
  EXPECT_STREQ(buffer, "SYSTEM");
  ExprCode variable = ExprCode().text("A").var(1000).op('+');
  EXPECT_EQ(expr_fold_text(buffer, variable.data(), variable.size()), -1);
  ExprCode number = expr_integer(4);
  EXPECT_EQ(expr_fold_text(buffer, number.data(), number.size()), -1);
  EXPECT_STREQ(buffer, "");  // cleared, not the previous text
  EXPECT_TRUE(messages().empty());
  // The normal table is back.
  EXPECT_EQ(eval_text(variable), "ALABEL");

  // The raw switch: every variable opcode only marks and fails.
  expr_install_opcodes(false);
  for (const ExprCode& code : {expr_var(1000), expr_ref(1000), ExprCode().element(1000, {expr_integer(0)})}) {
    // Cleared by hand, so that a 1 afterwards can only come from this run.
    expr_variable_seen = 0;
    EXPECT_EQ(expr_run(code.data(), code.size()), -1);
    EXPECT_EQ(expr_variable_seen, 1);
  }
  expr_variable_seen = 0;
  // A constant does not use the variable opcodes, so it runs normally with them switched out:
  // status 0 and the flag still clear.
  EXPECT_EQ(expr_run(constant.data(), constant.size()), 0);
  EXPECT_EQ(expr_variable_seen, 0);
  // The table stays as installed until it is changed, so leaving this out would make every later
  // variable read fail.
  expr_install_opcodes(true);
  EXPECT_TRUE(messages().empty());
}

// Each row has to end in status -1, one 900030 and a quit request, and must leave nothing behind
// that disturbs the next evaluation.
TEST_F(ExpressionTest, MalformedCodeFailsCleanly) {
  struct Case {
    const char* name;
    ExprCode code;
    int32_t message;
  };
  ExprCode deep;
  for (int k = 0; k < 129; ++k) deep.open_index(1000);
  ExprCode tall;
  // No operator ever takes a value off, so the stack grows by one position for each literal.
  for (int k = 0; k < 1025; ++k) tall.i8(1);
  ExprCode many_texts;
  // The comma consumes nothing, so all the texts stay on the stack, each with its own slot.
  for (int k = 0; k < 1024; ++k) many_texts.text("t").op(',');
  ExprCode many_joined = ExprCode().text("x");
  // Each + joins at once, so the stack never holds more than two texts, and the 1101 bytes are
  // well below 4095. What fails here is the number of texts made, not depth or length.
  for (int k = 0; k < 1100; ++k) many_joined.text("y").op('+');
  // An instruction is an opcode, a two-byte length and the payload. {'B', 1} stops inside the
  // header, and {'B', 4, 0, 1} announces more payload than the one byte that follows. In the lead
  // byte row, 0x81 pairs with the closing quote, so no delimiter is left.
  const Case cases[] = {
      {"truncated header", ExprCode().bytes({'B', 1}), 900030},
      {"payload past the end", ExprCode().bytes({'B', 4, 0, 1}), 900030},
      {"literal payload too short", ExprCode().instruction('L', "abc"), 900030},
      {"real payload too short", ExprCode().instruction('F', "abcd"), 900030},
      {"variable operand too short", ExprCode().instruction('H', "`\x01"), 900030},
      {"text without a closing delimiter", ExprCode().instruction('M', "\"abc"), 900030},
      {"empty text payload", ExprCode().instruction('M', ""), 900030},
      {"lone lead byte eats the delimiter", ExprCode().instruction('M', "\"ab\x81\""), 900030},
      {"backslash at the end", ExprCode().instruction('M', "\"ab\\"), 900030},
      {"operator on an empty stack", ExprCode().op('+'), 900030},
      {"operator with one operand", ExprCode().i8(1).op('*'), 900030},
      {"unary operator on an empty stack", ExprCode().op('R'), 900030},
      {"text to number on an empty stack", ExprCode().op('i'), 900030},
      {"number to text on an empty stack", ExprCode().op('s'), 900030},
      {"close without an open list", ExprCode().i8(1).close_index(), 900030},
      {"unknown opcode", ExprCode().op('x'), 900030},
      {"zero opcode", ExprCode().bytes({0, 0, 0}), 900030},
      {"129 nested index lists", deep, 900030},
      {"1025 positions", tall, 900030},
      {"1024 texts", many_texts, 900030},
      {"1100 concatenations", many_joined, 900030},
  };
  // Gives the nested lists a variable with a record, so that they fail on nesting and not with
  // 108010.
  declare_int(1000, {4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msg_reset_run();
    EXPECT_EQ(expr_run(c.code.data(), c.code.size()), -1);
    EXPECT_EQ(messages(), std::vector<int32_t>({c.message}));
    EXPECT_EQ(quit_requested.load(), 1);
    // The entries still give a value and the next evaluation is clean.
    char buffer[kExprTextSize];
    expr_eval_string(buffer, c.code.data(), c.code.size());
    // The entry call above ran the broken code once more and raised its message again, which must
    // not count against the check that follows.
    msg_reset_run();
    EXPECT_EQ(eval_int(bin(1, 2, '+')), 3);
    EXPECT_TRUE(messages().empty());
  }
}

TEST_F(ExpressionTest, PushTextUsesTheNextSlot) {
  // An empty expression may have a null pointer, since no byte of it is read.
  expr_run(nullptr, 0);
  ASSERT_EQ(expr_push_text(0, "abc", 3), 0);
  EXPECT_NE(expr_stack[0].text_slot, 0);
  // The stack entry carries a slot number, and the bytes lie in expr_string_slots under that
  // number.
  EXPECT_STREQ(expr_string_slots[expr_stack[0].text_slot], "abc");
  // Positions run from 0 to kExprStackSize - 1, so the size itself is the first one refused.
  EXPECT_EQ(expr_push_text(kExprStackSize, "x", 1), -1);
}

}  // namespace

namespace {

// Random code and mutated valid expressions through every entry: each run
// ends with a value or a message, never a read outside the code or the
// buffers (the sanitizer build checks that).
TEST_F(ExpressionTest, ArbitraryBytesNeverOverrun) {
  // Arrays, a text and a real exist so that variable opcodes which survive the mutation reach
  // actual elements instead of ending at a missing record.
  declare_int(1000, {3, 4}, 1);
  declare_text(1001, {2}, "abc");
  declare_real(1002, {}, 0.5);
  const ExprCode seeds[] = {
      ExprCode().element(1000, {expr_integer(2), expr_integer(1)}).integer(3).op('+'),
      ExprCode().text("a\\n\x83\x5C").var(1001).op('+').op('s'),
      ExprCode().var(1002).real(2.5).op('*').op('i'),
      ExprCode().text("0x1F").op('i').ref(1000).op('='),
  };
  // Opcodes used to salt the random bytes. The final x is one the evaluator does not know.
  const char opcodes[] = "MHVv)BWILFRsi+-*/%=!><ZSAO^&|,x";
  // A fixed seed gives the same codes in each run, so a failure can be repeated.
  uint32_t state = 12345;
  auto next = [&state] {
    // A linear congruential step; unsigned arithmetic wraps by definition. The low eight bits are
    // dropped on return because they repeat in short cycles, the lowest one simply alternating.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  char buffer[kExprTextSize];
  for (int round = 0; round < 6000; ++round) {
    std::vector<uint8_t> code;
    if (round % 2 == 0) {
      const ExprCode& seed = seeds[next() % 4];
      code = seed.code();
      // Starting at 0 to 3 and running down to 0, this overwrites one to four bytes; the same
      // position may be hit twice.
      for (int k = next() % 4; k >= 0 && !code.empty(); --k) code[next() % code.size()] = static_cast<uint8_t>(next());
      // One time in three the code is cut to a length from 0 up to its full size. The + 1 makes
      // the full size possible and avoids a modulo by zero.
      if (next() % 3 == 0) code.resize(next() % (code.size() + 1));
    } else {
      size_t n = next() % 40;
      for (size_t k = 0; k < n; ++k) {
        uint32_t r = next();
        // About a quarter of the bytes are opcodes, so that more codes get past their first
        // instruction. r is a multiple of 4 here, but the 31 opcodes are an odd number, so each
        // can still be picked. The - 1 leaves out the closing zero of the array.
        code.push_back(r % 4 == 0 ? static_cast<uint8_t>(opcodes[r % (sizeof opcodes - 1)])
                                  : static_cast<uint8_t>(r >> 4));
      }
    }
    // The code lives in a block of exactly its size, so any overrun is seen.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[code.size() + 1]);
    // An empty vector may return a null data pointer, which memcpy does not allow even for zero
    // bytes.
    if (!code.empty()) std::memcpy(exact.get(), code.data(), code.size());
    uint32_t length = static_cast<uint32_t>(code.size());
    for (int k = 1; k <= 4; ++k) {
      expr_int_entries[k](exact.get(), length);
      expr_real_entries[k](exact.get(), length);
      expr_string_entries[k](buffer, exact.get(), length);
    }
    // The same bytes once more, with index lists collected as dimension sizes.
    expr_declaring = 1;
    expr_eval_int(exact.get(), length);
    expr_declaring = 0;
    // Keeps the messages of 6000 rounds from piling up.
    msg_reset_run();
  }
  // The evaluator still works after all of it.
  EXPECT_EQ(eval_int(ExprCode().element(1000, {expr_integer(2), expr_integer(1)})), 1);
}

}  // namespace
