// Shared set-up of the evaluator, variable and system-variable tests: a
// fresh variable table, an empty message log and helpers that evaluate
// encoded expressions and fill the argument record of a command.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "script/command_args.h"
#include "script/expression_eval.h"
#include "script/variables.h"
#include "tests/support/expr_encoder.h"

class ValuesTest : public ::testing::Test {
 protected:
  static constexpr size_t kVariables = 1100;

  void SetUp() override {
    msg_reset_run();
    ASSERT_EQ(var_table_allocate(kVariables), 0);
    expr_install_opcodes(true);
    expr_declaring = 0;
    command_args = CommandArgs();
  }
  void TearDown() override { msg_reset_run(); }

  static int64_t eval_int(const ExprCode& c) { return expr_eval_int(c.data(), c.size()); }
  static double eval_real(const ExprCode& c) { return expr_eval_real(c.data(), c.size()); }
  // Text result of the integer-arithmetic text entry; "<number>" when the
  // result is a number (the buffer stays untouched).
  static std::string eval_text(const ExprCode& c, bool real_arithmetic = false) {
    char buffer[kExprTextSize];
    std::strcpy(buffer, "<number>");
    int32_t n = real_arithmetic ? expr_eval_string_real(buffer, c.data(), c.size())
                                : expr_eval_string(buffer, c.data(), c.size());
    std::string text(buffer);
    if (text != "<number>") {
      EXPECT_EQ(static_cast<size_t>(n), text.size());
    }
    return text;
  }

  // Numbers of the messages raised since the last reset, in order.
  static std::vector<int32_t> messages() {
    std::vector<int32_t> numbers;
    for (const MsgRecord& r : msg_raised_log()) numbers.push_back(r.number);
    return numbers;
  }

  // Declares variable n with the given sizes (none: a single value).
  static void declare_int(int32_t n, std::initializer_list<int32_t> sizes, int64_t value = 0) {
    std::vector<int32_t> s(sizes);
    ASSERT_EQ(var_set_dimensions(n, static_cast<int>(s.size()), s.data()), 0);
    ASSERT_EQ(var_alloc_ints(n, value), 0);
  }
  static void declare_real(int32_t n, std::initializer_list<int32_t> sizes, double value = 0.0) {
    std::vector<int32_t> s(sizes);
    ASSERT_EQ(var_set_dimensions(n, static_cast<int>(s.size()), s.data()), 0);
    ASSERT_EQ(var_alloc_reals(n, value), 0);
  }
  static void declare_text(int32_t n, std::initializer_list<int32_t> sizes, const std::string& value = "") {
    std::vector<int32_t> s(sizes);
    ASSERT_EQ(var_set_dimensions(n, static_cast<int>(s.size()), s.data()), 0);
    ASSERT_EQ(var_alloc_strings(n, value.data(), value.size()), 0);
  }

  // One argument of a command record, as the record loader leaves it.
  struct Arg {
    uint8_t id;
    ExprCode code;
    uint8_t value_type = 1;
    uint8_t op = 0;
  };
  // Fills command_args with the arguments in order (positions 1..n). The
  // expressions stay alive in `held_`.
  void set_args(std::vector<Arg> args) {
    command_args = CommandArgs();
    held_ = std::move(args);
    command_args.count = static_cast<uint8_t>(held_.size());
    for (size_t k = 0; k < held_.size(); ++k) {
      int p = static_cast<int>(k) + 1;
      const Arg& a = held_[k];
      command_args.presence[a.id] = static_cast<uint8_t>(p);
      command_args.id[p] = a.id;
      command_args.value_type[p] = a.value_type;
      command_args.op[p] = a.op;
      command_args.expr_length[p] = a.code.size();
      command_args.expr[p] = a.code.data();
      command_args.raw[p] = a.code.data();
    }
  }

 private:
  std::vector<Arg> held_;
};
