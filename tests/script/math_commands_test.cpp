// Math commands: every function against the C library, the selector order,
// random ranges, CRC-32, the absolute value by value-type index, and the
// placement formula by hand.
#include "script/math_commands.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "core/utilities.h"
#include "script/value_arith.h"
#include "tests/script/interpreter_fixture.h"

namespace {

constexpr uint16_t kInts = 1000, kReals = 1001, kText = 1002, kTmp = 1003, kHist = 1004;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A reference to element k, usable both as the target a command writes and, wrapped in an
// ArgValue, as a value it reads.
ExprCode at(uint16_t n, int64_t k) { return ExprCode().element(n, {expr_integer(k)}); }

// Both NaN, or the same double bit for bit.
bool same(double a, double b) {
  // A plain == would reject two NaNs and accept 0.0 for -0.0. The NaN clause comes first because
  // NaNs may differ in sign or payload bits, as sqrt(-1) may from one library to the next.
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

class MathCommands : public InterpreterTest {
 protected:
  // Variables have to be declared and the label placed before a test adds commands: SYSTEM starts
  // at the first label, and load() hands over the game as it stands by then.
  void SetUp() override {
    InterpreterTest::SetUp();
    array(kInts, 1, 64);
    array(kReals, 2, 64);
    text_variable(kText);
    int_variable(kTmp);
    // Eleven elements, indices 0 to 10, so that a drawn number can serve directly as an index.
    array(kHist, 1, 11);
    main().label("SYSTEM_START");
  }
  // Type 1 is integer, 2 real and 3 text; valid indices run from 0 to size - 1.
  void array(uint16_t n, uint8_t type, int32_t size) {
    VariableDefSpec v;
    v.number = n;
    v.type = type;
    v.dims = {size};
    game.variables.push_back(v);
  }
  // cmd_math into element k of an array.
  ScriptBuilder& math(const ExprCode& result, std::vector<NamedArg> args) {
    // args is the function's own copy, so a caller can go on using its list. The other arguments
    // keep the order they were given in, which the selector order test relies on.
    args.insert(args.begin(), {"result", ArgValue(result)});
    return main().cmd("math", args);
  }
  // Ends the script and runs it once, so call it after the last command has been added. The long
  // wait parks the task instead of letting it run off the end of the script.
  void run() {
    main().wait(1000000);
    load();
    pass();
  }
};

// The value type makes the expression evaluate in real arithmetic.
ArgValue real_arg(double v) { return ArgValue(expr_real(v), kValueReal); }
// An integer expression: computed in integer arithmetic before the function.
ArgValue int_quotient(int64_t a, int64_t b) { return ArgValue(ExprCode().integer(a).integer(b).op('/'), kValueInt); }

// One call and its result. b is passed even to functions of one operand, where it is 0.
struct FunctionCase {
  const char* selector;
  ArgValue a;
  ArgValue b;
  double expected;
};

// Case k is written to element k of both arrays, so one table checks the real result and its
// conversion to an integer. The commands all run in a single pass, and the second loop walks the
// table again in the same order.
TEST_F(MathCommands, EachFunctionGivesTheCLibraryResultIntoRealAndIntegerVariables) {
  const FunctionCase cases[] = {
      {"sin", real_arg(0.5), 0, std::sin(0.5)},
      // sin and cos work in real arithmetic even for an integer expression.
      {"sin", int_quotient(7, 2), 0, std::sin(3.5)},
      {"cos", real_arg(2.25), 0, std::cos(2.25)},
      {"cos", int_quotient(7, 2), 0, std::cos(3.5)},
      {"tan", real_arg(1.0), 0, std::tan(1.0)},
      // The others evaluate an integer expression in integers first.
      {"tan", int_quotient(7, 2), 0, std::tan(3.0)},
      {"asin", real_arg(0.3), 0, std::asin(0.3)},
      {"asin", real_arg(2.0), 0, std::asin(2.0)},
      {"acos", real_arg(-0.7), 0, std::acos(-0.7)},
      {"sinh", real_arg(1.5), 0, std::sinh(1.5)},
      {"cosh", real_arg(-1.5), 0, std::cosh(-1.5)},
      {"tanh", real_arg(0.25), 0, std::tanh(0.25)},
      {"atan", real_arg(3.0), 0, std::atan(3.0)},
      {"atan2", real_arg(1.0), real_arg(-2.0), std::atan2(1.0, -2.0)},
      {"atan2", real_arg(-1.0), real_arg(0.0), std::atan2(-1.0, 0.0)},
      {"sqrt", real_arg(2.0), 0, 1.4142135623730951},
      {"sqrt", int_quotient(7, 2), 0, std::sqrt(3.0)},
      {"sqrt", real_arg(-1.0), 0, std::sqrt(-1.0)},
      {"exp", real_arg(1.25), 0, std::exp(1.25)},
      {"exp", real_arg(1000.0), 0, std::exp(1000.0)},
      {"log", real_arg(10.0), 0, std::log(10.0)},
      {"log", real_arg(0.0), 0, std::log(0.0)},
      {"log10", real_arg(1234.5), 0, std::log10(1234.5)},
      {"pow", real_arg(2.0), real_arg(0.5), std::pow(2.0, 0.5)},
      {"pow", int_quotient(9, 2), real_arg(2.0), 16.0},
      {"pow", real_arg(-8.0), real_arg(1.0 / 3.0), std::pow(-8.0, 1.0 / 3.0)},
  };
  int k = 0;
  for (const FunctionCase& c : cases) {
    math(at(kReals, k), {{"a", c.a}, {"b", c.b}, {c.selector, 1}});
    math(at(kInts, k), {{"a", c.a}, {"b", c.b}, {c.selector, 1}});
    ++k;
  }
  run();
  EXPECT_EQ(message_list(), "");
  k = 0;
  for (const FunctionCase& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " case " + std::to_string(k));
    EXPECT_TRUE(same(real_var(kReals, k), c.expected)) << real_var(kReals, k) << " " << c.expected;
    // NaN and the infinities become INT64_MIN, the rest truncates.
    EXPECT_EQ(int_var(kInts, k), expr_real_to_int(c.expected));
    ++k;
  }
  // These three are literal values, independent of expr_real_to_int. The indices are positions in
  // the table (1.414 truncates to 1 at index 15), so inserting a case above them means
  // renumbering.
  EXPECT_EQ(int_var(kInts, 15), 1);     // sqrt 2
  EXPECT_EQ(int_var(kInts, 17), kMin);  // sqrt -1
  EXPECT_EQ(int_var(kInts, 21), kMin);  // log 0
}

// Command i carries the selectors from i to the last, with order[i] as the final argument. Were
// the first argument to decide, each of them would compute crc. For i = 16 the list ends in crc,
// random, and random has to win.
TEST_F(MathCommands, TheFirstSelectorInTableOrderWins) {
  const char* const order[] = {"sin",   "cos",  "tan", "asin", "acos", "sinh",  "cosh", "tanh",   "atan",
                               "atan2", "sqrt", "abs", "exp",  "log",  "log10", "pow",  "random", "crc"};
  // 0.5 lies in the domain of every function here: within [-1, 1] for asin and acos, above 0 for
  // the logarithms.
  const double x = 0.5, y = 0.25;
  const double expected[] = {std::sin(x),  std::cos(x),  std::tan(x),   std::asin(x),     std::acos(x), std::sinh(x),
                             std::cosh(x), std::tanh(x), std::atan(x),  std::atan2(x, y), std::sqrt(x), std::fabs(x),
                             std::exp(x),  std::log(x),  std::log10(x), std::pow(x, y)};
  // The number of entries in order. expected holds only the first 16, since random and crc are
  // checked on their own below.
  constexpr int kCount = 18;
  for (int i = 0; i < kCount; ++i) {
    std::vector<NamedArg> args = {{"a", real_arg(x)}, {"b", real_arg(y)}, {"text", "abc"}};
    // Every selector from i on, given in reverse order.
    for (int j = kCount - 1; j >= i; --j) args.push_back({order[j], 1});
    math(at(kReals, i), args);
  }
  run();
  EXPECT_EQ(message_list(), "");
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(same(real_var(kReals, i), expected[i])) << order[i];
  // random over 0.5 and 0.25 read as integers: both 0.
  EXPECT_EQ(real_var(kReals, 16), 0.0);
  EXPECT_EQ(real_var(kReals, 17), static_cast<double>(util_crc32("abc", 3)));
}

TEST_F(MathCommands, NoSelectorLeavesTheResultAlone) {
  // A value other than the initial 0, so that a result overwritten with 0 would show.
  main().assign(at(kInts, 0), 42);
  math(at(kInts, 0), {{"a", real_arg(2.0)}});
  run();
  EXPECT_EQ(int_var(kInts, 0), 42);
  EXPECT_EQ(message_list(), "");
}

TEST_F(MathCommands, RandomTakesTheGeneratorsNextNumberModuloTheRange) {
  struct Range {
    int64_t a, b;
  };
  // Covers bounds in either order, a range of one value, a range across zero, and spans too wide
  // for a signed difference.
  const Range ranges[] = {{10, 1}, {1, 10}, {5, 5}, {-5, 5}, {kMin, kMax}, {kMax, kMin}, {kMin, kMax - 1}, {0, kMax}};
  for (size_t k = 0; k < std::size(ranges); ++k)
    math(at(kInts, static_cast<int64_t>(k)),
         {{"a", ArgValue(expr_integer(ranges[k].a))}, {"b", ArgValue(expr_integer(ranges[k].b))}, {"random", 1}});
  main().wait(1000000);
  load();
  // Seeded after load() and right before the pass, so that the script's first draw is the first
  // number of the sequence. This is why run() is not used here.
  util_mt_seed(20240601);
  pass();
  EXPECT_EQ(message_list(), "");
  std::mt19937 mt(20240601);
  for (size_t k = 0; k < std::size(ranges); ++k) {
    const int64_t lo = std::min(ranges[k].a, ranges[k].b), hi = std::max(ranges[k].a, ranges[k].b);
    // Unsigned, because hi - lo can overflow int64_t. For 10 and 1 the range is 10; for the whole
    // int64_t span, 2^64 wraps to 0, which would be a division by zero below and so takes r as it
    // is.
    const uint64_t range = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    // One draw per command, even for 5 and 5 where the result is fixed; skipping it would shift
    // every later expectation.
    const uint64_t r = mt();
    // Adding lo wraps as intended: with lo = -5 and a remainder of 7 the unsigned sum comes round
    // to 2.
    const int64_t expected = static_cast<int64_t>(static_cast<uint64_t>(lo) + (range == 0 ? r : r % range));
    SCOPED_TRACE(k);
    EXPECT_EQ(int_var(kInts, static_cast<int32_t>(k)), expected);
    EXPECT_GE(int_var(kInts, static_cast<int32_t>(k)), lo);
    EXPECT_LE(int_var(kInts, static_cast<int32_t>(k)), hi);
  }
}

TEST_F(MathCommands, RandomTenToOneCoversOneToTenAndFiveFiveIsAlwaysFive) {
  // hist[random(10, 1)] += 1, ten thousand times; hist[11] has no room for
  // a value outside 0..10, which would end the game with an index message.
  main()
      .loop(10000)
      .cmd("math", {{"result", ArgValue(expr_ref(kTmp))}, {"a", 10}, {"b", 1}, {"random", 1}})
      .assign(ExprCode().element(kHist, {expr_var(kTmp)}), 1, kAssignAdd)
      .cmd("math", {{"result", ArgValue(at(kInts, 0))}, {"a", 5}, {"b", 5}, {"random", 1}})
      .assign(at(kInts, 1), ArgValue(at(kInts, 0)), kAssignAdd)
      .loop_end();
  run();
  EXPECT_EQ(message_list(), "");
  EXPECT_EQ(int_var(kHist, 0), 0);
  int64_t sum = 0;
  for (int v = 1; v <= 10; ++v) {
    // Each value is expected about 1000 times with a standard deviation of 30, so 800 lies more
    // than six deviations below the mean.
    EXPECT_GT(int_var(kHist, v), 800) << v;
    sum += int_var(kHist, v);
  }
  // With nothing in hist[0], this total shows that every draw fell within 1 to 10.
  EXPECT_EQ(sum, 10000);
  EXPECT_EQ(int_var(kInts, 1), 50000);
}

// "123456789" is the customary check input for CRC-32. Its result is above the largest signed
// 32-bit number, so a sign-extended store would come out negative.
TEST_F(MathCommands, Crc32OfTheTextOperand) {
  math(at(kInts, 0), {{"text", ""}, {"crc", 1}});
  math(at(kInts, 1), {{"text", "123456789"}, {"crc", 1}});
  math(at(kReals, 0), {{"text", "123456789"}, {"crc", 1}});
  run();
  EXPECT_EQ(int_var(kInts, 0), 0);
  // Stored unsigned.
  EXPECT_EQ(int_var(kInts, 1), 0xCBF43926);
  // 0xCBF43926 in decimal; a double holds any 32-bit integer exactly.
  EXPECT_EQ(real_var(kReals, 0), 3421780262.0);
}

TEST_F(MathCommands, AbsoluteValueByValueTypeIndex) {
  // (-15) / 2 is -7 in integer arithmetic and -7.5 in real arithmetic.
  const ExprCode quotient = ExprCode().integer(-15).integer(2).op('/');
  const struct {
    uint8_t value_type;
    double expected;
  } cases[] = {{kValueInt, 7.0}, {kValueReal, 7.5}, {kValueTextInt, 7.0}, {kValueTextReal, 7.5}};
  int k = 0;
  for (const auto& c : cases) {
    math(at(kReals, k), {{"a", ArgValue(quotient, c.value_type)}, {"abs", 1}});
    math(at(kInts, k), {{"a", ArgValue(quotient, c.value_type)}, {"abs", 1}});
    ++k;
  }
  run();
  EXPECT_EQ(message_list(), "");
  for (int i = 0; i < k; ++i) {
    EXPECT_EQ(real_var(kReals, i), cases[i].expected) << i;
    // 7.5 truncates to 7 as well, so only the real array tells the two kinds of arithmetic apart.
    EXPECT_EQ(int_var(kInts, i), 7) << i;
  }
}

TEST_F(MathCommands, ResultIntoATextVariableIsReported) {
  math(ExprCode().var(kText), {{"a", real_arg(2.0)}, {"sqrt", 1}});
  run();
  EXPECT_EQ(last_message(), 101140);
}

// The place command reads an integer array (I) and a real array (R), and writes X, Y, W and H back
// into R at 31 to 34. A full array therefore needs 35 elements; kR33 and kR32 are cut short on
// purpose.
class PlaceCalc : public MathCommands {
 protected:
  static constexpr uint16_t kI = 1010, kR = 1011, kR33 = 1012, kR32 = 1013, kIntAsReal = 1014, kTextAsReal = 1015;
  void SetUp() override {
    MathCommands::SetUp();
    array(kI, 1, 8);
    array(kR, 2, 35);
    array(kR33, 2, 33);
    array(kR32, 2, 32);
    array(kIntAsReal, 1, 35);
    VariableDefSpec t;
    t.number = kTextAsReal;
    t.type = 3;
    t.dims = {35};
    game.variables.push_back(t);
  }
  void place(uint16_t ints, uint16_t reals) {
    main().cmd("place", {{"ints", ArgValue(expr_ref(ints))}, {"reals", ArgValue(expr_ref(reals))}});
  }
  // Writes straight into the loaded variables, so the setters belong between load() and pass().
  static void set_ints(std::initializer_list<std::pair<int, int64_t>> values) {
    for (auto [k, v] : values) var_set_int(kI, k, v);
  }
  static void set_reals(uint16_t n, std::initializer_list<std::pair<int, double>> values) {
    for (auto [k, v] : values) var_set_real(n, k, v);
  }
  // Compares within a few units in the last place, as hand-worked results such as 47.8 have no
  // exact binary form.
  static void expect_result(uint16_t n, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(real_var(n, 31), x);
    EXPECT_DOUBLE_EQ(real_var(n, 32), y);
    EXPECT_DOUBLE_EQ(real_var(n, 33), w);
    EXPECT_DOUBLE_EQ(real_var(n, 34), h);
  }
  // The values of the two I4 branches (worked by hand in the tests).
  static void branch_values() {
    // Elements not listed stay 0, among them I4 and R22 to R26, which the second zoom test sets on
    // top of these.
    set_ints({{1, 1}, {2, 2}, {5, 8}, {6, 10}});
    set_reals(kR, {{27, 100}, {15, 100}, {20, 100}, {21, 50}, {6, 10}, {9, 4},  {3, 1},  {28, 1},  {11, 3}, {13, 10},
                   {18, 2},   {16, 50},  {7, 20},   {10, 6},  {4, 2},  {29, 2}, {12, 4}, {14, 10}, {19, 1}, {17, 20}});
  }
};

TEST_F(PlaceCalc, CentreOfTheScreenWhenEverythingIsZero) {
  place(kI, kR);
  main().wait(1000000);
  load();
  // I5 and I6 are the screen's width and height: 640 / 2 = 320 and 480 / 2 = 240.
  set_ints({{5, 640}, {6, 480}});
  pass();
  expect_result(kR, 320, 240, 0, 0);
}

TEST_F(PlaceCalc, FixedPlacementWhenI7IsSet) {
  place(kI, kR);
  main().wait(1000000);
  load();
  // I5 is set to show that it is ignored: half of 640 would move X by 320.
  set_ints({{7, 1}, {5, 640}});
  set_reals(kR, {{13, 50}, {18, 20}, {16, 200}, {14, 30}, {19, 10}, {17, 50}, {27, 400}});
  pass();
  // X = 50 - 20 * 200 / 100, Y = 30 - 10 * 50 / 100; the zoom plays no part.
  expect_result(kR, 10, 25, 200, 50);
}

TEST_F(PlaceCalc, ParentOffsetWithoutAndWithTheSecondZoom) {
  place(kI, kR);
  main().wait(1000000);
  load();
  branch_values();
  pass();
  // P = 2, Q = 1, a = 1, b = 0.5:
  // X = ((10 - 4) - 2) * 2 + 3 + 4 = 15; + 4 * 2 = 23; + (10 - 2) = 31; + 2 * 50 / 100 = 32.
  // Y = ((20 - 6) - 4 * 0.5) * 2 + 2 + 5 = 31; + 12 = 43; + (5 - 1) = 47; + 80 / 100 = 47.8.
  expect_result(kR, 32, 47.8, 50, 20);
}

TEST_F(PlaceCalc, SecondZoomWhenI4IsSet) {
  place(kI, kR);
  main().wait(1000000);
  load();
  branch_values();
  // Applied over branch_values(). The 23 and 43 the sums below start from are the partial sums of
  // the previous test, before its last two terms.
  set_ints({{4, 1}});
  set_reals(kR, {{24, 0}, {22, 2}, {25, 1}, {23, 4}, {26, 1}});
  pass();
  // Q = 2: X = 23 + ((10 + 2) - 2 - 1) * 2 = 41; + 2 * 50 * 2 / 100 = 43; W = 100.
  // Y = 43 + ((10 + 4) * 0.5 - 1 - 1) * 2 = 53; + 80 * 2 / 100 = 54.6; H = 40.
  expect_result(kR, 43, 54.6, 100, 40);
}

// kR33 ends at index 32, so it has room for X and Y but not W and H; kR32 ends at 31 and takes X
// alone. The results that do not fit are dropped without a message.
TEST_F(PlaceCalc, ResultsLandOnlyWhereTheArrayHasRoomAndByItsType) {
  place(kI, kR33);
  place(kI, kR32);
  place(kI, kIntAsReal);
  main().wait(1000000);
  load();
  // With I7 set and R18 and R19 at 0, X and Y are simply R13 and R14, and W and H are R16 and R17.
  set_ints({{7, 1}});
  set_reals(kR33, {{13, 1.5}, {14, 2.5}, {16, 7}, {17, 9}});
  set_reals(kR32, {{13, 1.5}, {14, 2.5}});
  // An integer array read as the real one: its elements are integers.
  var_set_int(kIntAsReal, 13, 3);
  var_set_int(kIntAsReal, 16, 8);
  pass();
  EXPECT_EQ(message_list(), "");
  EXPECT_DOUBLE_EQ(real_var(kR33, 31), 1.5);
  EXPECT_DOUBLE_EQ(real_var(kR33, 32), 2.5);
  EXPECT_DOUBLE_EQ(real_var(kR32, 31), 1.5);
  EXPECT_EQ(int_var(kIntAsReal, 31), 3);
  EXPECT_EQ(int_var(kIntAsReal, 33), 8);
}

// The first command lacks its reals argument and the second has a text array for it. Only the last
// message is compared, the same number as for a math result into a text variable.
TEST_F(PlaceCalc, TextResultArrayAndMissingArguments) {
  main().cmd("place", {{"ints", ArgValue(expr_ref(kI))}});
  place(kI, kTextAsReal);
  main().wait(1000000);
  load();
  pass();
  EXPECT_EQ(last_message(), 101140);
}

}  // namespace
