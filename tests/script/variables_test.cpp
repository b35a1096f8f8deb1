#include "script/variables.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/messages.h"
#include "script/program_files.h"
#include "script/system_variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/script/values_fixture.h"

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class VariablesTest : public ValuesTest {
 protected:
  // Runs a declaration command: variable (with an index list of sizes when
  // given) and an initial value.
  int declare_command(int (*handler)(), uint16_t n, std::vector<int64_t> sizes, ExprCode value,
                      uint8_t value_type = 1) {
    ExprCode target;
    if (sizes.empty()) {
      target.var(n);
    } else {
      target.open_index(n);
      for (int64_t s : sizes) target.integer(s);
      target.close_index();
    }
    set_args({{1, target}, {2, value, value_type}});
    return handler();
  }
  // Runs the assignment: target, operator, value.
  int assign(ExprCode target, uint8_t op, ExprCode value, uint8_t value_type = 1) {
    set_args({{0, target, 1, op}, {1, value, value_type}});
    return cmd_assign();
  }
};

TEST_F(VariablesTest, ElementLimits) {
  struct Case {
    std::vector<int64_t> sizes;
    int result;
    std::vector<int32_t> messages;
  };
  const Case cases[] = {
      {{2000, 2000}, 0, {}},
      {{4000000}, 0, {}},
      {{2000, 2001}, -1, {101100}},
      {{4000001}, -1, {101100}},
      {{0}, -1, {101110}},
      {{5, -1}, -1, {101110}},
      // A size of 0 anywhere gives 101110, even behind sizes whose product
      // is already above the limit; a negative size is refused, also when
      // two of them multiply to a positive count.
      {{3000, 3000, 0}, -1, {101110}},
      {{3000, 3000, -1}, -1, {101110}},
      {{-1, -1}, -1, {101110}},
      {{-2000, -2000}, -1, {101110}},
      // A product that would wrap in 64 bits is still refused.
      {{65536, 65536, 65536, 65536, 2}, -1, {101100}},
      {{1, 1, 1, 1, 1, 1, 1, 7}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sizes));
    msg_reset_run();
    EXPECT_EQ(declare_command(cmd_declare_int, 1000, c.sizes, expr_integer(0)), c.result);
    EXPECT_EQ(messages(), c.messages);
  }
  // The count message names the limit.
  msg_reset_run();
  declare_command(cmd_declare_int, 1000, {2000, 2001}, expr_integer(0));
  const char* text = msg_lookup_text(101100);
  if (text != nullptr && std::strchr(text, '%') != nullptr) {
    EXPECT_NE(msg_raised_log().at(0).text.find("4000000"), std::string::npos);
  }
}

TEST_F(VariablesTest, DeclarationsGiveTypeShapeAndValue) {
  ASSERT_EQ(declare_command(cmd_declare_int, 1000, {3, 4}, expr_integer(7)), 0);
  const ScriptVariable& a = *var_record(1000);
  EXPECT_EQ(a.type, kVarInt);
  EXPECT_EQ(a.dimension_count, 2);
  EXPECT_EQ(a.dimension_sizes[0], 3);
  EXPECT_EQ(a.dimension_sizes[1], 4);
  EXPECT_EQ(a.element_count, 12);
  EXPECT_EQ(var_get_int(1000, 11), 7);

  ASSERT_EQ(declare_command(cmd_declare_real, 1001, {}, expr_real(2.5), 2), 0);
  EXPECT_EQ(var_record(1001)->element_count, 1);
  EXPECT_DOUBLE_EQ(var_get_real(1001, 0), 2.5);
  // An integer value type for a real variable is converted.
  ASSERT_EQ(declare_command(cmd_declare_real, 1001, {}, ExprCode().integer(7).integer(2).op('/'), 1), 0);
  EXPECT_DOUBLE_EQ(var_get_real(1001, 0), 3.0);

  ASSERT_EQ(declare_command(cmd_declare_string, 1002, {2}, ExprCode().text("ab").text("c").op('+'), 3), 0);
  EXPECT_STREQ(var_get_string(1002, 1), "abc");
  // A value that is a number gives the empty text.
  ASSERT_EQ(declare_command(cmd_declare_string, 1002, {2}, expr_integer(5), 3), 0);
  EXPECT_STREQ(var_get_string(1002, 0), "");
  // No initial value: 0.
  set_args({{1, expr_var(1003)}});
  ASSERT_EQ(cmd_declare_int(), 0);
  EXPECT_EQ(var_get_int(1003, 0), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(VariablesTest, RedeclarationReplacesShapeTypeAndElements) {
  // Text to integer to text with growing and shrinking counts: every step
  // leaves only the storage of the new type (the sanitizer build shows no
  // leak and no stale element).
  ASSERT_EQ(declare_command(cmd_declare_string, 1000, {3}, expr_text("abc"), 3), 0);
  ASSERT_EQ(declare_command(cmd_declare_int, 1000, {10, 10}, expr_integer(1)), 0);
  const ScriptVariable& v = *var_record(1000);
  EXPECT_TRUE(v.text_elements.empty());
  EXPECT_EQ(v.int_elements.size(), 100u);
  EXPECT_EQ(var_get_string(1000, 0), nullptr);
  ASSERT_EQ(declare_command(cmd_declare_string, 1000, {2}, expr_text("x"), 3), 0);
  EXPECT_TRUE(v.int_elements.empty());
  EXPECT_STREQ(var_get_string(1000, 1), "x");
  EXPECT_EQ(var_get_string(1000, 2), nullptr);
  ASSERT_EQ(declare_command(cmd_declare_real, 1000, {}, expr_real(1.25), 2), 0);
  EXPECT_EQ(v.element_count, 1);
  EXPECT_EQ(v.dimension_count, 0);

  // A refused shape keeps the variable as it was.
  ASSERT_EQ(declare_command(cmd_declare_int, 1000, {0}, expr_integer(9)), -1);
  EXPECT_EQ(v.type, kVarReal);
  EXPECT_EQ(v.dimension_count, 0);
  EXPECT_DOUBLE_EQ(var_get_real(1000, 0), 1.25);
  EXPECT_EQ(messages(), std::vector<int32_t>({101110}));
}

// The declarations read their arguments by id after evaluating them: the
// variable is argument 1 and the initial value argument 2, whatever their
// positions; ids 0 and 3 are not theirs.
TEST_F(VariablesTest, DeclarationsTakeTheVariableFromId1AndTheValueFromId2) {
  ExprCode sizes;
  sizes.open_index(1000).integer(2).close_index();
  set_args({{2, expr_integer(9)}, {1, sizes}});
  ASSERT_EQ(cmd_declare_int(), 0) << testing::PrintToString(messages());
  EXPECT_EQ(var_record(1000)->element_count, 2);
  EXPECT_EQ(var_get_int(1000, 1), 9);
  set_args({{1, expr_var(1001)}, {0, expr_real(5.5), 2}, {3, expr_real(6.5), 2}});
  ASSERT_EQ(cmd_declare_real(), 0);
  EXPECT_DOUBLE_EQ(var_get_real(1001, 0), 0.0) << "ids 0 and 3 are not the value";
  set_args({{0, expr_var(1002)}, {2, expr_text("t"), 3}});
  EXPECT_EQ(cmd_declare_string(), -1) << "id 0 is not the variable";
  EXPECT_EQ(messages(), std::vector<int32_t>({108010}));
}

// A declaration whose initial value fails changes nothing: the variable
// keeps its type, dimensions, count and elements.
TEST_F(VariablesTest, FailedInitialValueLeavesTheVariableAsItWas) {
  ASSERT_EQ(declare_command(cmd_declare_int, 1000, {3, 4}, expr_integer(7)), 0);
  ExprCode broken;
  broken.instruction(0xFF, "");  // an opcode the evaluator does not know
  struct Case {
    int (*handler)();
    uint8_t value_type;
  } cases[] = {{cmd_declare_int, 1}, {cmd_declare_real, 2}, {cmd_declare_string, 3}};
  const ScriptVariable before = *var_record(1000);
  for (const Case& c : cases) {
    msg_reset_run();
    EXPECT_EQ(declare_command(c.handler, 1000, {5}, broken, c.value_type), -1);
    EXPECT_FALSE(messages().empty());
    const ScriptVariable& v = *var_record(1000);
    EXPECT_EQ(v.type, before.type);
    EXPECT_EQ(v.dimension_count, before.dimension_count);
    EXPECT_TRUE(std::equal(std::begin(v.dimension_sizes), std::end(v.dimension_sizes), before.dimension_sizes));
    EXPECT_EQ(v.element_count, before.element_count);
    EXPECT_EQ(v.int_elements, before.int_elements);
    EXPECT_TRUE(v.real_elements.empty() && v.text_elements.empty());
  }
  EXPECT_EQ(before.int_elements, std::vector<int64_t>(12, 7));
}

TEST_F(VariablesTest, DeclarationTargetMustNameAVariable) {
  set_args({{1, expr_integer(3)}, {2, expr_integer(1)}});
  EXPECT_EQ(cmd_declare_int(), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>({108010}));
  msg_reset_run();
  // A variable number outside the table.
  EXPECT_EQ(declare_command(cmd_declare_int, 5000, {}, expr_integer(1)), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>({108010}));
}

TEST_F(VariablesTest, IntegerAssignmentOperators) {
  struct Case {
    uint8_t op;
    int64_t start, operand, expected;
  };
  const Case cases[] = {
      {0, 7, 3, 3},        {1, 7, 3, 10},       {2, 7, 3, 4},     {3, 7, 3, 21},
      {4, 7, 3, 2},        {4, -7, 2, -3},      {4, 7, 0, 7},     {5, 7, 3, 1},
      {5, -7, 2, -1},      {5, 7, 0, 7},        {6, 12, 10, 8},   {7, 12, 10, 14},
      {8, 12, 10, 6},      {4, kMin, -1, kMin}, {5, kMin, -1, 0}, {1, std::numeric_limits<int64_t>::max(), 1, kMin},
      {3, kMin, -1, kMin},
  };
  declare_int(1000, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " " << c.start << ", " << c.operand);
    ASSERT_EQ(var_set_int(1000, 0, c.start), 0);
    EXPECT_EQ(assign(expr_var(1000), c.op, expr_integer(c.operand)), 0);
    EXPECT_EQ(var_get_int(1000, 0), c.expected);
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(VariablesTest, RealAssignmentOperators) {
  struct Case {
    uint8_t op;
    double start, operand, expected;
  };
  const Case cases[] = {
      {0, 7.5, 2.0, 2.0},   {1, 7.5, 2.0, 9.5}, {2, 7.5, 2.0, 5.5}, {3, 7.5, 2.0, 15.0},
      {4, 7.5, 2.0, 3.75},  {4, 7.5, 0.0, 7.5}, {5, 7.5, 0.5, 7.5}, {5, 7.5, 2.0, 1.0},
      {5, -7.5, 2.0, -1.0}, {6, 7.5, 3.0, 3.0}, {7, 4.5, 3.0, 7.0}, {8, 7.5, 3.0, 4.0},
  };
  declare_real(1000, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " " << c.start << ", " << c.operand);
    ASSERT_EQ(var_set_real(1000, 0, c.start), 0);
    EXPECT_EQ(assign(expr_var(1000), c.op, expr_real(c.operand), 2), 0);
    EXPECT_DOUBLE_EQ(var_get_real(1000, 0), c.expected);
  }
  // The value of a real assignment is always real arithmetic, whatever its
  // value-type index.
  ASSERT_EQ(var_set_real(1000, 0, 0.0), 0);
  EXPECT_EQ(assign(expr_var(1000), 0, ExprCode().integer(7).integer(2).op('/'), 1), 0);
  EXPECT_DOUBLE_EQ(var_get_real(1000, 0), 3.5);
  EXPECT_TRUE(messages().empty());
}

TEST_F(VariablesTest, TextAssignment) {
  declare_text(1000, {2}, "abc");
  EXPECT_EQ(assign(ExprCode().element(1000, {expr_integer(1)}), 0, expr_text("xyz"), 3), 0);
  EXPECT_STREQ(var_get_string(1000, 1), "xyz");
  EXPECT_EQ(assign(expr_var(1000), 1, ExprCode().text("d").text("ef").op('+'), 3), 0);
  EXPECT_STREQ(var_get_string(1000, 0), "abcdef");
  EXPECT_EQ(assign(expr_var(1000), 1, ExprCode().real(1.5).op('s'), 4), 0);
  EXPECT_STREQ(var_get_string(1000, 0), "abcdef1.500000");
  EXPECT_TRUE(messages().empty());
  for (uint8_t op : {2, 3, 8, 9, 200}) {
    msg_reset_run();
    EXPECT_EQ(assign(expr_var(1000), op, expr_text("q"), 3), -1);
    EXPECT_EQ(messages(), std::vector<int32_t>({101140}));
  }
  EXPECT_STREQ(var_get_string(1000, 0), "abcdef1.500000");
}

TEST_F(VariablesTest, TextAppendStopsAt4095Bytes) {
  std::string long_text(4000, 'a');
  declare_text(1000, {}, long_text);
  EXPECT_EQ(assign(expr_var(1000), 1, expr_text(std::string(200, 'b')), 3), 0);
  std::string result = var_get_string(1000, 0);
  EXPECT_EQ(result.size(), 4095u);
  EXPECT_EQ(result.substr(0, 4000), long_text);
  // An element holding more than a value can (written by a command) is cut
  // before the append.
  ASSERT_EQ(var_set_string(1000, 0, std::string(10000, 'c').c_str()), 0);
  EXPECT_EQ(std::strlen(var_get_string(1000, 0)), 10000u);
  EXPECT_EQ(assign(expr_var(1000), 1, expr_text("d"), 3), 0);
  EXPECT_EQ(std::string(var_get_string(1000, 0)), std::string(4095, 'c'));
  EXPECT_TRUE(messages().empty());
}

TEST_F(VariablesTest, AssignmentRefusals) {
  declare_int(1000, {});
  struct Case {
    const char* name;
    ExprCode target;
    uint8_t op;
    int32_t message;
  };
  const Case cases[] = {
      {"operator 9 on an integer", expr_var(1000), 9, 101140},
      {"operator 255 on an integer", expr_var(1000), 255, 101140},
      {"target without a variable", expr_integer(1), 0, 108010},
      {"target of an undeclared variable", expr_var(1050), 0, 101140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msg_reset_run();
    ASSERT_EQ(var_set_int(1000, 0, 5), 0);
    EXPECT_EQ(assign(c.target, c.op, expr_integer(1)), -1);
    EXPECT_EQ(messages(), std::vector<int32_t>({c.message}));
    EXPECT_EQ(var_get_int(1000, 0), 5);
  }
  // A value whose evaluation failed is not stored.
  msg_reset_run();
  EXPECT_EQ(assign(expr_var(1000), 0, ExprCode().text("a").integer(1).op('+')), -1);
  EXPECT_EQ(var_get_int(1000, 0), 5);
  EXPECT_EQ(messages(), std::vector<int32_t>({160010}));
}

TEST_F(VariablesTest, ArrayElementsAtTheLimits) {
  declare_int(1000, {3, 4});
  EXPECT_EQ(assign(ExprCode().element(1000, {expr_integer(2), expr_integer(3)}), 0, expr_integer(77)), 0);
  EXPECT_EQ(var_get_int(1000, 11), 77);
  EXPECT_EQ(assign(ExprCode().element(1000, {expr_integer(0), expr_integer(0)}), 1, expr_integer(5)), 0);
  EXPECT_EQ(var_get_int(1000, 0), 5);
  EXPECT_TRUE(messages().empty());
  // One past the last element is an index error of the evaluator.
  EXPECT_EQ(assign(ExprCode().element(1000, {expr_integer(3), expr_integer(0)}), 0, expr_integer(1)), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>({107010}));
}

TEST_F(VariablesTest, GettersAndSetters) {
  declare_int(1000, {10});
  declare_real(1001, {10});
  declare_text(1002, {10}, "t");
  // Conversions of the setters.
  struct Conversion {
    double value;
    int64_t stored;
  };
  for (Conversion c : {Conversion{2.9, 2}, Conversion{-2.9, -2}, Conversion{1e300, kMin}}) {
    ASSERT_EQ(var_set_real(1000, 0, c.value), 0);
    EXPECT_EQ(var_get_int(1000, 0), c.stored);
  }
  ASSERT_EQ(var_set_int(1001, 9, 3), 0);
  EXPECT_DOUBLE_EQ(var_get_real(1001, 9), 3.0);
  ASSERT_EQ(var_set_string_bytes(1002, 9, "abcdef", 3), 0);
  EXPECT_STREQ(var_get_string(1002, 9), "abc");
  // The getters convert between the numeric kinds.
  EXPECT_EQ(var_get_int(1001, 9), 3);
  EXPECT_DOUBLE_EQ(var_get_real(1000, 0), static_cast<double>(kMin));
  EXPECT_TRUE(messages().empty());

  // Invalid indices are silent.
  for (int32_t i : {-1, 10, 1 << 30}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(var_get_int(1000, i), 0);
    EXPECT_DOUBLE_EQ(var_get_real(1001, i), 0.0);
    EXPECT_EQ(var_get_string(1002, i), nullptr);
    EXPECT_EQ(var_set_int(1000, i, 1), -1);
    EXPECT_EQ(var_set_real(1001, i, 1.0), -1);
    EXPECT_EQ(var_set_string(1002, i, "x"), -1);
    EXPECT_EQ(var_set_string(1000, i, "x"), -1);  // the index is tested first
  }
  EXPECT_EQ(var_get_int(9999, 0), 0);
  EXPECT_EQ(var_set_int(9999, 0, 1), -1);
  EXPECT_TRUE(messages().empty());

  // A value of the wrong kind.
  const std::vector<int32_t> wrong_kind = {101140};
  EXPECT_EQ(var_set_int(1002, 0, 1), -1);
  EXPECT_EQ(messages(), wrong_kind);
  msg_reset_run();
  EXPECT_EQ(var_set_real(1002, 0, 1.0), -1);
  EXPECT_EQ(messages(), wrong_kind);
  msg_reset_run();
  EXPECT_EQ(var_set_string(1000, 0, "x"), -1);
  EXPECT_EQ(messages(), wrong_kind);
  msg_reset_run();
  EXPECT_EQ(var_set_int(1050, 0, 1), -1);  // never declared: no storage at all
  EXPECT_EQ(messages(), std::vector<int32_t>({}));
  EXPECT_EQ(var_get_string(1000, 0), nullptr);
}

TEST_F(VariablesTest, TextElementsHoldAtMost65534Bytes) {
  declare_text(1000, {});
  std::string text(70000, 'x');
  text[65533] = '\x82';  // a double-byte character across the limit is left out
  ASSERT_EQ(var_set_string_bytes(1000, 0, text.data(), text.size()), 0);
  EXPECT_EQ(std::strlen(var_get_string(1000, 0)), 65533u);
}

TEST_F(VariablesTest, ElementOpsIgnoreInvalidIndicesAndOtherTypes) {
  declare_int(1000, {2}, 4);
  declare_real(1001, {2}, 4.0);
  for (int op = 0; op < 2 * kVarOperatorCount; ++op) {
    array_element_ops[op](1000, 2, 1, 1.0);
    array_element_ops[op](1000, -1, 1, 1.0);
    array_element_ops[op](1001, 5, 1, 1.0);
    array_element_ops[op](9999, 0, 1, 1.0);
  }
  // Each half works only on its own kind.
  array_element_ops[kVarOperatorCount + 1](1000, 0, 1, 1.0);
  array_element_ops[1](1001, 0, 1, 1.0);
  EXPECT_EQ(var_get_int(1000, 0), 4);
  EXPECT_DOUBLE_EQ(var_get_real(1001, 0), 4.0);
}

TEST_F(VariablesTest, HandlersAreBound) {
  var_bind_handlers();
  qbn_fill_handler_table();
  EXPECT_EQ(command_handler_table[24], cmd_declare_real);
  EXPECT_EQ(command_handler_table[40], cmd_declare_int);
  EXPECT_EQ(command_handler_table[43], cmd_assign);
  EXPECT_EQ(command_handler_table[79], cmd_declare_string);
}

}  // namespace

namespace {

using DeclarationProgram = InterpreterTest;

// A compiled program's declarations, written with the command list's ids
// (variable 1, value 2), run through the interpreter.
TEST_F(DeclarationProgram, CompiledDeclarationsRun) {
  main()
      .label("SYSTEM_START")
      .declare_int(ExprCode().open_index(1000).integer(3).close_index(), 5)
      .declare_real(expr_var(1001), 2.5)
      .declare_string(ExprCode().open_index(1002).integer(2).integer(2).close_index(), "abc")
      .wait(1000000);
  load();
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(var_record(1000)->element_count, 3);
  EXPECT_EQ(int_var(1000, 2), 5);
  EXPECT_DOUBLE_EQ(real_var(1001), 2.5);
  EXPECT_EQ(var_record(1002)->element_count, 4);
  EXPECT_EQ(text_var(1002, 3), "abc");
}

}  // namespace
