// The compiled form of expressions against the byte-code evaluator, its
// reference: on the sample expressions (with system variables read from the
// engine's state) and on every expression of the interpreter fuzz target's
// seed corpus as the link compiles it. (Every expression the tests build
// is checked too, at the end of each test program.)
#include <cstring>
#include <limits>
#include <string>

#include "script/command_args.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "tests/script/program_fixture.h"
#include "tests/support/expr_crosscheck.h"
#include "tests/support/expr_samples.h"
#include "tests/support/interpreter_seeds.h"

namespace {

class CompiledExpressions : public ProgramTest {};

TEST_F(CompiledExpressions, SamplesGiveWhatTheByteCodeGives) {
  std::vector<std::vector<uint8_t>> corpus;
  for (const ExprCode& c : expr_samples()) corpus.push_back(c.code());
  ExprCrossCheckOptions options;
  options.typed_system_variables = true;
  size_t checked = 0;
  EXPECT_EQ(expr_crosscheck(corpus, options, &checked), "");
  EXPECT_GT(checked, corpus.size());
}

TEST_F(CompiledExpressions, FuzzSeedCorpusGivesWhatTheByteCodeGives) {
  script_count = 3;
  ASSERT_EQ(qbn_alloc_script_table(), 0);
  ASSERT_EQ(var_table_allocate(1100), 0);
  qbn_fill_handler_table();
  // The fuzz target's bodies come unscrambled: a zero key leaves them so.
  std::memset(script_body_key, 0, sizeof script_body_key);
  std::vector<std::vector<uint8_t>> corpus;
  for (std::vector<uint8_t>& body : interpreter_seed_bodies()) {
    script_table[0].reset();
    ASSERT_EQ(vm_link_script_image(0, std::move(body), "seed"), 1);
    const ScriptRecord& s = *script_table[0];
    // Each record's expression as the link compiled it: its code, empty when
    // it does not lie inside the section.
    for (const ScriptArg& a : s.args) corpus.emplace_back(a.expr.code, a.expr.code + a.expr.length);
  }
  ASSERT_FALSE(corpus.empty());
  EXPECT_EQ(expr_crosscheck(corpus), "");
}

// Every assignment a linked script runs (its records read and compiled
// once, a plain reference as the target left in place, = and += run in
// place) against the same records filled into the argument record and run
// as byte code: targets of every kind of variable, elements in and out of
// range, targets that name no variable, values of every kind and operators
// 0 to 9, with and without a value.
TEST_F(CompiledExpressions, LinkedAssignmentsGiveWhatTheirRecordsGiveAsByteCode) {
  script_count = 1;
  ASSERT_EQ(qbn_alloc_script_table(), 0);
  ASSERT_EQ(var_table_allocate(1100), 0);
  qbn_fill_handler_table();
  var_bind_handlers();
  std::memset(script_body_key, 0, sizeof script_body_key);
  // 1000 integer, 1001 real, 1002 text, 1003 integers (5), 1004 reals (3, 4),
  // 1005 texts (5), 1006 the largest integer, 1007 never declared.
  const auto world = [] {
    variable_table.assign(1100, ScriptVariable());
    const int32_t one[1] = {5}, two[2] = {3, 4};
    var_set_dimensions(1000, 0, nullptr);
    var_alloc_ints(1000, 7);
    var_set_dimensions(1001, 0, nullptr);
    var_alloc_reals(1001, 2.5);
    var_set_dimensions(1002, 0, nullptr);
    var_alloc_strings(1002, "ab", 2);
    var_set_dimensions(1003, 1, one);
    var_alloc_ints(1003, 3);
    var_set_dimensions(1004, 2, two);
    var_alloc_reals(1004, -1.5);
    var_set_dimensions(1005, 1, one);
    var_alloc_strings(1005, "xy", 2);
    var_set_dimensions(1006, 0, nullptr);
    var_alloc_ints(1006, std::numeric_limits<int64_t>::max());
  };
  const auto outcome = [](int result) {
    std::string o = std::to_string(result);
    for (int n = 1000; n < 1008; ++n) {
      const ScriptVariable& v = variable_table[static_cast<size_t>(n)];
      o += " | " + std::to_string(v.type) + ":";
      for (int64_t x : v.int_elements) o += std::to_string(x) + ",";
      for (double x : v.real_elements) o += std::to_string(x) + ",";
      for (const std::string& x : v.text_elements) o += x + ",";
    }
    for (const MsgRecord& r : msg_raised_log()) o += " message " + std::to_string(r.number);
    return o + " variable " + std::to_string(expr_last_variable) + " element " + std::to_string(expr_last_element) +
           " reference " + std::to_string(expr_reference_seen) + " result " + std::to_string(expr_last_result);
  };
  const std::vector<ExprCode> targets = {
      expr_ref(1000),
      expr_ref(1001),
      expr_ref(1002),
      expr_ref(1003),
      expr_ref(1005),
      expr_ref(1006),
      expr_ref(1007),
      expr_ref(5000),  // beyond the table
      expr_ref(10),    // system variables without a type
      expr_ref(999),
      expr_var(1000),
      expr_var(1002),
      expr_var(1007),
      expr_integer(1),
      ExprCode(),
      ExprCode().element(1003, {expr_integer(4)}),
      ExprCode().element(1003, {expr_integer(5)}),
      ExprCode().element(1003, {expr_integer(-1)}),
      ExprCode().element(1004, {expr_integer(2), expr_integer(3)}),
      ExprCode().element(1005, {expr_integer(1)}),
      ExprCode().element(1002, {expr_integer(0)}),
      ExprCode().ref(1000).ref(1001),
      ExprCode().ref(1000).integer(1).op('+'),
  };
  const std::vector<std::pair<ExprCode, uint8_t>> values = {
      {expr_integer(3), 1},
      {expr_integer(0), 1},
      {expr_real(2.75), 2},
      {expr_real(-0.5), 4},
      {expr_text("12"), 3},
      {expr_text("q"), 3},
      {expr_var(1006), 1},
      {expr_var(1002), 3},
      {expr_var(1001), 2},
      {ExprCode(), 1},
      {ExprCode().text("a").integer(1).op('+'), 1},
  };
  struct Case {
    size_t target;
    size_t value;  // values.size(): no value record
    uint8_t op;
  };
  std::vector<Case> cases;
  std::vector<CommandRecord> commands;
  for (size_t t = 0; t < targets.size(); ++t)
    for (uint8_t op = 0; op <= 9; ++op)
      for (size_t v = 0; v <= values.size(); ++v) {
        cases.push_back({t, v, op});
        CommandRecord command;
        command.code = 43;
        ArgRecord target;
        target.op = op;
        target.expr = targets[t];
        command.args.push_back(target);
        if (v < values.size()) {
          ArgRecord value;
          value.id = 1;
          value.value_type = values[v].second;
          value.expr = values[v].first;
          command.args.push_back(value);
        }
        commands.push_back(command);
      }
  ASSERT_EQ(vm_link_script_image(0, script_body_file(commands, {0, 0, 0, 0}), "assignments"), 1);
  ScriptTask task;
  ASSERT_EQ(vm_task_set_script(&task, 0), 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("target " + std::to_string(cases[i].target) + ", value " + std::to_string(cases[i].value) +
                 ", operator " + std::to_string(cases[i].op));
    world();
    msg_reset_run();
    current_task = &task;
    current_command_index = static_cast<int32_t>(i);
    const std::string linked = outcome(cmd_assign());

    world();
    msg_reset_run();
    current_task = nullptr;
    command_args = CommandArgs();
    command_args.count = task.argument_counts[i];
    for (int p = 1; p <= command_args.count; ++p) {
      const ScriptArg& a = task.argument_lists[i][p - 1];
      command_args.presence[a.id] = static_cast<uint8_t>(p);
      command_args.id[p] = a.id;
      command_args.value_type[p] = a.value_type;
      command_args.op[p] = a.op;
      command_args.expr_length[p] = a.length;
      command_args.expr[p] = a.code;
    }
    EXPECT_EQ(linked, outcome(cmd_assign()));
  }
  command_args = CommandArgs();
}

}  // namespace
