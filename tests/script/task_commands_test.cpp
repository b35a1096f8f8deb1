// Task commands: starting, restarting, ending and querying named tasks, and
// the script query.
#include "script/task_state_text.h"
#include "tests/script/interpreter_fixture.h"

namespace {

// One script variable of each type, so a query can be aimed at an integer, a real or a text
// result.
constexpr uint16_t kInt = 1000, kReal = 1001, kText = 1002;

class TaskCommands : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The start value -99 is a result no case expects, so a stored 0 can be told from a command
    // that stored nothing.
    int_variable(kInt, -99);
    real_variable(kReal);
    text_variable(kText);
    // The templates decide the text that Refusals searches: with two fields, 101400 for an unknown
    // name reads "task nobody", the command followed by the task name.
    message_text(101293, "%s %s");
    message_text(101400, "%s %s");
    message_text(101420, "%s");
    message_text(108180, "%s");
  }
  // A task that logs each turn and waits a pass.
  void add_probe_label(const char* label) { main().label(label).command(kProbeSlot).wait(1).goto_(label); }
};

TEST_F(TaskCommands, StartMakesATaskWithKeyOneThatRunsFromTheNextPass) {
  // The very long wait parks SYSTEM. Without it the turn would run on into the commands of the
  // labels added below.
  main().label("SYSTEM_START").cmd("task", {{"name", "t"}, {"label", "T"}}).wait(1000000);
  add_probe_label("T");
  load();
  pass();
  ASSERT_NE(task_node("t"), nullptr);
  EXPECT_EQ(task_node("t")->order_key, 1);
  EXPECT_EQ(task_node("t")->parent, task_tree_root);
  EXPECT_EQ(task("t")->main_task, 0);
  // The task is made during pass 1 but gets no turn in it, so its first probe entry carries pass
  // number 2.
  EXPECT_TRUE(probe_log.empty());
  pass();
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"t", 2}}));
}

// SYSTEM starts t in pass 1 and its wait of 3 lets passes 2 and 3 go by, so the restart at B
// happens in pass 4. By then t has opened the loop at A and is inside its wait of 10.
TEST_F(TaskCommands, RestartAtAnotherLabelKeepsWaitsAndDepths) {
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "A"}})
      .wait(3)
      .cmd("task", {{"name", "t"}, {"label", "B"}})
      .wait(1000000);
  main().label("A").loop(-1).wait(10).loop_end();
  main().label("B").command(kProbeSlot).wait(1000000);
  load();
  passes(4);
  const ScriptTask* t = task("t");
  ASSERT_NE(t, nullptr);
  // Labels are indexed in the order they were added: SYSTEM_START is 0, A is 1, B is 2. The
  // restart moves the position at once, even though t is still waiting.
  EXPECT_EQ(t->next_command, static_cast<int32_t>(main().labels()[2].position));
  // The loop opened at A was never closed. The restart does not unwind it, so the depth of 1
  // carries over to B.
  EXPECT_EQ(t->loop_depth, 1);
  // Set to 10 in pass 2, counted down in passes 3 and 4.
  EXPECT_EQ(t->wait_frames, 8);
  // The probe at B stays silent because the wait left over from A still holds the task.
  EXPECT_TRUE(probe_log.empty());
}

// One case of changing a key: a first command starts the task with the initial key, then a second
// command applies the operator and operand to it.
struct KeyCase {
  const char* name;
  int64_t initial;  // key the task is started with (= operator)
  uint8_t op;
  int64_t operand;
  int64_t expected;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class StartKeys : public TaskCommands, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StartKeys, OperatorAppliesToTheLowBitsOfTheKey) {
  const KeyCase& c = GetParam();
  // The second command gives no label, so it addresses the existing task and changes its key
  // without restarting it. No wait stands between the two commands, so one pass runs both.
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"key", ArgValue(expr_integer(c.initial))}})
      .cmd("task", {{"name", "t"}, {"key", ArgValue(expr_integer(c.operand), kValueInt, c.op)}})
      .wait(1000000);
  main().label("T").wait(1000000);
  load();
  pass();
  // Dividing by zero is covered here too: it keeps the key at 5 and raises no message.
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  ASSERT_NE(task_node("t"), nullptr);
  EXPECT_EQ(task_node("t")->order_key, c.expected);
}

// Subtracting and multiplying stop at 1: 5 - 10 gives -5 and 5 * 0 gives 0, and both become 1.
// Adding and setting have no such floor, so 5 + -10 stays -5. Division drops the fraction, 5 / 2
// being 2. The low 32 bits of 0x100000005 are 5, so adding 1 gives 6.
INSTANTIATE_TEST_SUITE_P(Cases, StartKeys,
                         ::testing::Values(KeyCase{"minus_floor", 5, kAssignSubtract, 10, 1},
                                           KeyCase{"plus", 5, kAssignAdd, 3, 8},
                                           KeyCase{"plus_not_limited", 5, kAssignAdd, -10, -5},
                                           KeyCase{"set_not_limited", 5, kAssignSet, -7, -7},
                                           KeyCase{"times_floor", 5, kAssignMultiply, 0, 1},
                                           KeyCase{"divide", 5, kAssignDivide, 2, 2},
                                           KeyCase{"divide_by_zero_keeps", 5, kAssignDivide, 0, 5},
                                           KeyCase{"low_bits_of_the_key", 0x100000005LL, kAssignAdd, 1, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A new task has key 1 before the operator is applied: 1 + 4 gives 5, while 1 - 10 gives -9 and is
// raised to the floor of 1.
TEST_F(TaskCommands, NewTaskKeyCountsFromOne) {
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"key", with_op(4, kAssignAdd)}})
      .cmd("task", {{"name", "u"}, {"label", "T"}, {"key", with_op(10, kAssignSubtract)}})
      .wait(1000000);
  main().label("T").wait(1000000);
  load();
  pass();
  EXPECT_EQ(task_node("t")->order_key, 5);
  EXPECT_EQ(task_node("u")->order_key, 1);
}

// The second command adds its operand twice, 5 to 10 to 15, yet the request counter goes up by
// one.
TEST_F(TaskCommands, AnotherPassAppliesTheKeyOnceMore) {
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"key", 5}})
      .cmd("task", {{"name", "t"}, {"key", with_op(5, kAssignAdd)}, {"another_pass", 1}})
      .wait(1000000);
  main().label("T").wait(1000000);
  load();
  pass();
  EXPECT_EQ(task_node("t")->order_key, 15);
  EXPECT_EQ(another_pass_requested, 1u);
}

// The clearing must come before the new parameters are stored. In the other order the 9 given for
// i2 by the second start would be lost as well.
TEST_F(TaskCommands, AStartAtALabelClearsTheParametersFirst) {
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"i1", 5}, {"r1", 3}})
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"i2", 9}})
      .wait(1000000);
  main().label("T").wait(1000000);
  load();
  task("SYSTEM")->text_params[1] = "kept";  // another task's parameters are not touched
  pass();
  const ScriptTask* t = task("t");
  ASSERT_NE(t, nullptr);
  // Only the first start gave i1 and r1, so the zeros here show that the second start wiped them.
  EXPECT_EQ(t->int_params[1], 0);
  EXPECT_EQ(t->int_params[2], 9);
  EXPECT_EQ(t->real_params[1], 0.0);
  EXPECT_EQ(system_task()->text_params[1], "kept");
}

// The number in the argument name is the index in the array, so i10 lands in element 10 and not in
// element 1. Integer arguments are converted for the real parameters, 3 becoming 3.0.
TEST_F(TaskCommands, IntegerAndRealParametersOfAStart) {
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"i1", 5}, {"i10", 7}, {"r1", 3}, {"r10", -2}})
      .wait(1000000);
  main().label("T").wait(1000000);
  load();
  pass();
  const ScriptTask* t = task("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->int_params[1], 5);
  EXPECT_EQ(t->int_params[10], 7);
  EXPECT_EQ(t->real_params[1], 3.0);
  EXPECT_EQ(t->real_params[10], -2.0);
  EXPECT_EQ(t->int_params[11], 0);
}

// Each wait of 2 resumes two passes later, so SYSTEM's commands run in passes 1, 3 and 5. The task
// is first disabled, then enabled but stopped, and can run only once both bytes are set.
TEST_F(TaskCommands, EnabledAndRunningBytes) {
  main()
      .label("SYSTEM_START")
      .cmd("task", {{"name", "t"}, {"label", "T"}, {"enabled", 0}})
      .wait(2)
      .cmd("task", {{"name", "t"}, {"enabled", 0x101}, {"running", 0}})
      .wait(2)
      .cmd("task", {{"name", "t"}, {"running", 1}})
      .wait(1000000);
  add_probe_label("T");
  load();
  passes(3);
  EXPECT_TRUE(probe_log.empty());
  // 0x101 has the low byte 0x01, so 1 is stored and the higher bits are dropped.
  EXPECT_EQ(task("t")->enabled, 1);  // the low byte
  EXPECT_EQ(task("t")->running, 0);
  passes(2);
  // The task already exists when SYSTEM sets it running in pass 5, and its turn comes after
  // SYSTEM's, so it runs in that same pass.
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"t", 5}}));
}

struct RefusalCase {
  const char* name;
  std::vector<NamedArg> args;
  int32_t message;
  // Looked for as a part of the last message, so it need not be the whole text.
  const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs the command name with its case, which lets one test body serve the three
// commands.
class Refusals : public TaskCommands, public ::testing::WithParamInterface<std::pair<const char*, RefusalCase>> {};

TEST_P(Refusals, GiveTheirMessageAndEndTheTurn) {
  const auto& [command, c] = GetParam();
  // The probe directly after the command would log if the refusal let the turn go on.
  main().label("SYSTEM_START").cmd(command, c.args).command(kProbeSlot).wait(1000000);
  // T has to exist so that start_group_name is refused because of the group and not because of a
  // missing label.
  main().label("T").wait(1000000);
  load();
  ObjectNode* g = obj_create_node(task_tree_root, "g", 5, 1);
  obj_attach_task(g);
  // A second task with the main flag set shows that task_end goes by the flag, not by the name
  // SYSTEM.
  add_task("m", 3, "T")->main_task = 1;
  pass();
  EXPECT_EQ(last_message(), c.message) << message_list();
  EXPECT_NE(last_message_text().find(c.text), std::string::npos) << last_message_text();
  EXPECT_TRUE(probe_log.empty());
  EXPECT_NE(task_node("SYSTEM"), nullptr);
  EXPECT_NE(task_node("m"), nullptr);
}

// SYSTEM is refused however it is reached: by name, from the root, by a dot path, or with no name
// at all, which means the running task. Ending an unknown task raises a message, unlike querying
// one, which TaskQuery expects to pass quietly.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        std::pair{"task", RefusalCase{"start_unknown_without_label", {{"name", "nobody"}}, 101400, "task nobody"}},
        std::pair{"task", RefusalCase{"start_group_name", {{"name", "g/"}, {"label", "T"}}, 101293, "task g"}},
        std::pair{"task", RefusalCase{"start_missing_label", {{"name", "t"}, {"label", "NOWHERE"}}, 108180, "NOWHERE"}},
        std::pair{"task_end", RefusalCase{"end_main", {{"name", "SYSTEM"}}, 101420, "task_end"}},
        std::pair{"task_end", RefusalCase{"end_main_by_root_path", {{"name", ":SYSTEM"}}, 101420, "task_end"}},
        std::pair{"task_end", RefusalCase{"end_main_by_dot_path", {{"name", "./SYSTEM"}}, 101420, "task_end"}},
        std::pair{"task_end", RefusalCase{"end_other_main_flag", {{"name", "m"}}, 101420, "task_end"}},
        std::pair{"task_end", RefusalCase{"end_self_main", {}, 101420, "task_end"}},
        std::pair{"task_end", RefusalCase{"end_unknown", {{"name", "nobody"}}, 101400, "task_end nobody"}},
        std::pair{"task_end", RefusalCase{"end_group", {{"name", "g/"}}, 101293, "task_end g"}},
        std::pair{"task_query", RefusalCase{"query_group", {{"name", "g/"}}, 101293, "task_query g"}}),
    [](const auto& info) { return std::string(info.param.second.name); });

TEST_F(TaskCommands, EndingAnotherTaskGoesOnAndSkipsIt) {
  // The probe after task_end shows that ending a different task does not cost SYSTEM the rest of
  // its own turn.
  main().label("SYSTEM_START").cmd("task_end", {{"name", "u"}}).command(kProbeSlot).wait(1000000);
  add_probe_label("T");
  load();
  ASSERT_NE(add_task("u", 1, "T"), nullptr);
  pass();
  // u was among the tasks of this pass when it ended: it does not run.
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"SYSTEM", 1}}));
  EXPECT_EQ(task_node("u"), nullptr);
}

TEST_F(TaskCommands, ATaskThatEndsItselfEndsItsTurn) {
  main().label("SYSTEM_START").wait(1000000);
  // T ends itself by leaving the name out and U by giving its own name. In both, the second probe
  // must not be reached.
  main().label("T").command(kProbeSlot).cmd("task_end").command(kProbeSlot);
  main().label("U").command(kProbeSlot).cmd("task_end", {{"name", "u"}}).command(kProbeSlot);
  load();
  add_task("t", 1, "T");
  add_task("u", 2, "U");
  pass();
  // u has the higher key and so runs before t. Each logs once, from the probe ahead of its
  // task_end.
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"u", 1}, {"t", 1}}));
  EXPECT_EQ(task_node("t"), nullptr);
  EXPECT_EQ(task_node("u"), nullptr);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

// Task query: the selectors into a variable of each type.
struct QueryCase {
  const char* name;
  const char* task;  // null: the querying task itself
  std::vector<const char*> selectors;
  char type;  // 'i', 'r' or 't': the result variable's type
  // Compared for integer and real results; text results use the next field.
  int64_t number;
  const char* text;
  // When this is not 0, the test checks the message and leaves the result variable alone.
  int32_t message = 0;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class TaskQuery : public TaskCommands, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(TaskQuery, Selector) {
  const QueryCase& c = GetParam();
  const uint16_t variable = c.type == 'i' ? kInt : (c.type == 'r' ? kReal : kText);
  std::vector<NamedArg> args = {{"result", ArgValue(expr_ref(variable))}};
  if (c.task) args.push_back({"name", c.task});
  for (const char* selector : c.selectors) args.push_back({selector, 1});
  // The wait puts the query into pass 2. By then t has had its first turn, and the test has set
  // its fields between the passes.
  main().label("SYSTEM_START").wait(1).cmd("task_query", args).wait(1000000);
  // "t" runs script 1, called from script 2 at line 70.
  game.script(1, "one.txt").line(50).label("T1").wait(1000000);
  game.script(2, "two.txt").line(70).label("T2").call("T1");
  load();
  ScriptTask* t = add_task("t", 7, "T2");
  ASSERT_NE(t, nullptr);
  pass();
  // Set by hand because the script of t would not produce these values. The two text values
  // differ, so mixing them up would show, and t only waits from here on.
  t->text_position_values[0] = 11;
  t->text_position_values[1] = 22;
  t->block_depth = 2;
  t->loop_depth = 1;
  t->enabled = 1;
  pass();
  if (c.message != 0) {
    EXPECT_EQ(last_message(), c.message);
    return;
  }
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  if (c.type == 'i') {
    EXPECT_EQ(int_var(kInt), c.number);
  }
  if (c.type == 'r') {
    EXPECT_EQ(real_var(kReal), static_cast<double>(c.number));
  }
  if (c.type == 't') {
    std::string expected = c.text;
    // The expected text is built from t by the state function itself, so the case checks that the
    // query stores that text and does not fix its wording.
    if (expected == "<state>") vm_task_state_to_text(&expected, t);
    EXPECT_EQ(text_var(kText), expected);
  }
}

// Selectors are passed in the order listed, so call_source winning although line comes first shows
// that argument order does not matter. Without a call, the call selectors fall back to the running
// command. For a missing task the result is overwritten with 0 or empty text and no message is
// raised, even for exists into a text, which is refused when the task is there.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskQuery,
    ::testing::Values(
        QueryCase{"exists", "t", {"exists"}, 'i', 1, ""}, QueryCase{"exists_real", "t", {"exists"}, 'r', 1, ""},
        QueryCase{"exists_text_refused", "t", {"exists"}, 't', 0, "", 101140},
        QueryCase{"enabled", "t", {"enabled"}, 'i', 1, ""}, QueryCase{"running", "t", {"running"}, 'i', 1, ""},
        QueryCase{"key", "t", {"key"}, 'i', 7, ""}, QueryCase{"key_real", "t", {"key"}, 'r', 7, ""},
        QueryCase{"source", "t", {"source"}, 't', 0, "one.txt"}, QueryCase{"script", "t", {"script"}, 'i', 1, ""},
        QueryCase{"line_of_the_last_command", "t", {"line"}, 'i', 50, ""},
        QueryCase{"call_source", "t", {"call_source"}, 't', 0, "two.txt"},
        QueryCase{"call_script", "t", {"call_script"}, 'i', 2, ""},
        QueryCase{"call_line", "t", {"call_line"}, 'i', 70, ""},
        QueryCase{"text_value1", "t", {"text_value1"}, 'i', 11, ""},
        QueryCase{"text_value2", "t", {"text_value2"}, 'i', 22, ""},
        QueryCase{"block_depth", "t", {"block_depth"}, 'i', 2, ""},
        QueryCase{"call_depth", "t", {"call_depth"}, 'i', 1, ""},
        QueryCase{"loop_depth", "t", {"loop_depth"}, 'i', 1, ""}, QueryCase{"state", "t", {"state"}, 't', 0, "<state>"},
        // The first present selector in the fixed order decides.
        QueryCase{"exists_before_enabled", "t", {"enabled", "exists"}, 'i', 1, ""},
        QueryCase{"call_source_before_line", "t", {"line", "call_source"}, 't', 0, "two.txt"},
        QueryCase{"depths_before_script", "t", {"script", "loop_depth"}, 'i', 1, ""},
        // The querying task: the command being run, no call.
        QueryCase{"self_line", nullptr, {"line"}, 'i', 2, ""},
        QueryCase{"self_call_line", nullptr, {"call_line"}, 'i', 2, ""},
        QueryCase{"self_call_source", nullptr, {"call_source"}, 't', 0, "main.txt"},
        QueryCase{"self_call_script", nullptr, {"call_script"}, 'i', 0, ""},
        QueryCase{"self_exists", nullptr, {"exists"}, 'i', 1, ""},
        // A task that does not exist: nothing, whatever the selector.
        QueryCase{"missing_int", "nobody", {"exists"}, 'i', 0, ""},
        QueryCase{"missing_real", "nobody", {"key"}, 'r', 0, ""},
        QueryCase{"missing_text", "nobody", {"exists"}, 't', 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskCommands, QueryWithoutAResultVariableStoresNothing) {
  main().label("SYSTEM_START").cmd("task_query", {{"exists", 1}}).command(kProbeSlot).wait(1000000);
  load();
  pass();
  // Still the start value, so the query did not fall back to some variable of its own choice.
  EXPECT_EQ(int_var(kInt), -99);
  EXPECT_EQ(probe_log.size(), 1u);
}

TEST_F(TaskCommands, ScriptQueryReadsNamesByNumberAndValuesByEntry) {
  struct Case {
    std::vector<NamedArg> args;
    char type;
    int64_t number;
    const char* text;
  };
  // With the list written below, entry 1 is script 1 with value 20 and entry 2 is script 0 with
  // value 10. Value n=1 therefore gives 20, while name n=1 gives script 0, main.txt. An n outside
  // the list gives 0 or empty text, and n without a selector gives 0.
  const Case cases[] = {
      {{{"count", 1}}, 'i', 2, ""},
      {{{"value", 1}, {"n", 1}}, 'i', 20, ""},
      {{{"value", 1}, {"n", 2}}, 'i', 10, ""},
      {{{"value", 1}, {"n", 3}}, 'i', 0, ""},
      {{{"name", 1}, {"n", 1}}, 't', 0, "main.txt"},
      {{{"name", 1}, {"n", 2}}, 't', 0, "b.txt"},
      {{{"name", 1}, {"n", 0}}, 't', 0, ""},
      {{{"n", 1}}, 'i', 0, ""},
      // The count comes first, the value before the name.
      {{{"name", 1}, {"count", 1}, {"n", 1}}, 'i', 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // The new program replaces the one SetUp filled, so the variables are declared again, and a
    // result left by the previous case cannot pass for a new one.
    game = GameProgram();
    int_variable(kInt, -99);
    text_variable(kText);
    std::vector<NamedArg> args = c.args;
    args.push_back({"result", ArgValue(expr_ref(c.type == 'i' ? kInt : kText))});
    main().label("SYSTEM_START").cmd("script_query", args).wait(1000000);
    // The list names script 1 first: values are by entry, names by number.
    game.replace["qnbin\\qnt_list.qbn"] = script_list_file({{1, "b.txt", 20}, {0, "main.txt", 10}});
    // The task tree and the loaded program of the previous case are dropped before loading, so its
    // SYSTEM task does not take part in this pass.
    vm_free_task_tree();
    ASSERT_EQ(vm_create_task_tree(), 0);
    qbn_reset_program();
    load();
    pass();
    EXPECT_TRUE(msg_raised_log().empty()) << message_list();
    if (c.type == 'i') {
      EXPECT_EQ(int_var(kInt), c.number);
    }
    if (c.type == 't') {
      EXPECT_EQ(text_var(kText), c.text);
    }
  }
}

}  // namespace
