// Control flow: program shapes run on the interpreter, their results in a
// variable, their depths at the end, and the messages of broken shapes.
#include <functional>

#include "tests/script/interpreter_fixture.h"

namespace {

constexpr uint16_t kResult = 1000;  // what the program computed
constexpr uint16_t kCounter = 1001;
constexpr uint16_t kLabelText = 1002;  // a text variable holding a label name
constexpr uint16_t kRealResult = 1003;

// The shapes add 1, 10, 100 and 1000 at different places, so the sum tells which parts ran and how
// often: 1010 is the second branch plus the code after the chain. Returning the builder lets the
// next command follow in the same statement.
ScriptBuilder& add(ScriptBuilder& s, int64_t k) { return s.assign(expr_ref(kResult), k, kAssignAdd); }
// kResult == k
ArgValue result_is(int64_t k) { return ArgValue(ExprCode().var(kResult).integer(k).op('=')); }
// A condition as code, not as a fixed value, so it is computed anew each time the if runs; the
// block_continue shape ends only because of that.
ArgValue result_below(int64_t k) { return ArgValue(ExprCode().var(kResult).integer(k).op('<')); }

// One program and its outcome. With message 0 it has to reach the depth probe silently; otherwise
// it has to stop before the probe with that message as the last one.
struct FlowCase {
  const char* name;
  // Writes the program after the SYSTEM_START label (script 0), and any
  // other script it needs.
  std::function<void(ScriptBuilder& s, GameProgram& game)> build;
  int64_t result;
  int32_t message;                // the message raised, 0 for none
  const char* message_text;       // its text, when it has one
  // The order is blocks, calls, loops: one call deep is {0, 1, 0}. The default demands that
  // everything opened was closed again.
  Depths end_depths = {0, 0, 0};  // depths when the program parks
};

// GoogleTest finds this through the argument's namespace and prints the name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

// Joins the interpreter fixture with a row as parameter, so that each shape runs as a test of its
// own with a fresh setup.
class FlowShapes : public InterpreterTest, public ::testing::WithParamInterface<FlowCase> {};

// Frames the row's program with the start label before it and a depth probe and long wait after
// it, loads it and runs one pass.
TEST_P(FlowShapes, Run) {
  const FlowCase& c = GetParam();
  int_variable(kResult);
  int_variable(kCounter);
  text_variable(kLabelText);
  // Templates for the raised messages. The values filled in are what the rows compare: "%s %s %d"
  // becomes "if if 64".
  message_text(101300, "%s %s %s");
  message_text(101600, "%s %s %d");
  message_text(108180, "%s");
  ScriptBuilder& s = main();
  s.label("SYSTEM_START");
  c.build(s, game);
  // The probe logs the depths once the shape is through, and the wait then parks the task so that
  // it does not run on into scripts or labels behind it.
  s.command(kDepthProbeSlot).wait(1000000);
  load();
  pass();
  // Checked for failing shapes too: sixty_fourth_call must have counted to 64 before its message.
  EXPECT_EQ(int_var(kResult), c.result);
  if (c.message == 0) {
    EXPECT_TRUE(msg_raised_log().empty()) << message_list();
    // Stops here on an empty log, since the next line reads its first entry. A single entry also
    // shows that the end was passed just once.
    ASSERT_EQ(depth_log.size(), 1u);
    EXPECT_EQ(depth_log[0], c.end_depths);
  } else {
    EXPECT_EQ(last_message(), c.message);
    const std::string text = last_message_text();
    EXPECT_NE(text.find(c.message_text), std::string::npos) << text;
    // No entry means the task stopped at the message and did not carry on to the probe.
    EXPECT_TRUE(depth_log.empty());
    EXPECT_NE(quit_requested.load(), 0);
  }
}

// if c1 { +1 } else if c2 { +10 } else { +100 }, then +1000.
FlowCase chain(const char* name, int c1, int c2, int64_t result) {
  // c1 and c2 are captured by value because the function runs later, when Run builds the program
  // and chain has long returned.
  return {name,
          [=](ScriptBuilder& s, GameProgram&) {
            s.if_(c1);
            add(s, 1).else_if(c2);
            add(s, 10).else_();
            add(s, 100).end_if();
            add(s, 1000);
          },
          result, 0, ""};
}

// The rows up to goto_inside_a_call_counts_from_the_caller run silently to the end; those from
// else_without_if on must raise a message.
const FlowCase kShapes[] = {
    chain("chain_first", 1, 0, 1001),
    chain("chain_second", 0, 1, 1010),
    chain("chain_else", 0, 0, 1100),
    chain("chain_both_true", 1, 1, 1001),
    {"if_false_without_else",
     [](ScriptBuilder& s, GameProgram&) {
       s.if_(0);
       add(s, 1).end_if();
       add(s, 10);
     },
     10, 0, ""},
    {"else_if_false_without_else",
     [](ScriptBuilder& s, GameProgram&) {
       s.if_(0);
       add(s, 1).else_if(0);
       add(s, 10).end_if();
       add(s, 100);
     },
     100, 0, ""},
    {"nested_if",
     [](ScriptBuilder& s, GameProgram&) {
       s.if_(1).if_(0);
       add(s, 1).else_();
       add(s, 10).end_if();
       add(s, 100).end_if();
     },
     110, 0, ""},
    {"loop_three",
     [](ScriptBuilder& s, GameProgram&) {
       s.loop(3);
       add(s, 1).loop_end();
     },
     3, 0, ""},
    {"loop_zero",
     [](ScriptBuilder& s, GameProgram&) {
       s.loop(0);
       add(s, 1).loop_end();
       add(s, 10);
     },
     10, 0, ""},
    {"loop_endless_until_break",
     [](ScriptBuilder& s, GameProgram&) {
       // A count of -1 repeats without limit, so only the break at 5 ends the loop. The break sits
       // inside an if, and that block has to be closed with the loop.
       s.loop(-1);
       add(s, 1).if_(result_is(5)).loop_break().end_if().loop_end();
     },
     5, 0, ""},
    {"loop_break_two",
     [](ScriptBuilder& s, GameProgram&) {
       // The second inner pass reaches 2 and leaves both loops, so the 100 after the inner loop is
       // never added.
       s.loop(3).loop(3);
       add(s, 1).if_(result_is(2)).loop_break(2).end_if().loop_end();
       add(s, 100).loop_end();
     },
     2, 0, ""},
    {"loop_continue",
     [](ScriptBuilder& s, GameProgram&) {
       s.loop(3);
       add(s, 1).loop_continue();
       add(s, 100).loop_end();
     },
     3, 0, ""},
    {"loop_continue_two",
     [](ScriptBuilder& s, GameProgram&) {
       // Continuing two levels up drops the inner loop and starts the next outer pass: 2 outer
       // passes with one addition each give 2, and neither 100 nor 1000 is added.
       s.loop(2).loop(5);
       add(s, 1).loop_continue(2);
       add(s, 100).loop_end();
       add(s, 1000).loop_end();
     },
     2, 0, ""},
    {"block_break",
     [](ScriptBuilder& s, GameProgram&) {
       s.if_(1);
       add(s, 1).block_break();
       add(s, 10).end_if();
       add(s, 100);
     },
     101, 0, ""},
    {"block_break_two",
     [](ScriptBuilder& s, GameProgram&) {
       s.if_(1).if_(1);
       add(s, 1).block_break(2);
       add(s, 10).end_if();
       add(s, 100).end_if();
       add(s, 1000);
     },
     1001, 0, ""},
    {"block_continue_tests_again",
     [](ScriptBuilder& s, GameProgram&) {
       // Goes back to the if and tests it again, so the block acts as a while loop: it is entered
       // at 0, 1 and 2 and passed over at 3.
       s.if_(result_below(3));
       add(s, 1).block_continue().end_if();
     },
     3, 0, ""},
    {"block_break_zero_does_nothing",
     [](ScriptBuilder& s, GameProgram&) {
       s.if_(1).block_break(0);
       add(s, 1).end_if();
     },
     1, 0, ""},
    {"loop_break_out_of_a_block",
     [](ScriptBuilder& s, GameProgram&) {
       s.loop(3).if_(1);
       add(s, 1).loop_break().end_if().loop_end();
     },
     1, 0, ""},
    {"block_break_inside_a_loop_restores_the_loop",
     [](ScriptBuilder& s, GameProgram&) {
       // The break leaves the if around the loop without reaching loop_end, so the loop depth has
       // to be put back as well.
       s.if_(1).loop(2);
       add(s, 1).block_break();
       add(s, 10).loop_end().end_if();
       add(s, 100);
     },
     101, 0, ""},
    {"goto_into_a_loop",
     [](ScriptBuilder& s, GameProgram&) {
       // The jump passes over the loop command, so the body runs once and loop_end falls through:
       // 1 + 100.
       s.goto_("IN").loop(3).label("IN");
       add(s, 1).loop_end();
       add(s, 100);
     },
     101, 0, ""},
    {"goto_other_script",
     [](ScriptBuilder& s, GameProgram& g) {
       // Labels are found across scripts: far.txt adds 5, then jumps back for the 100.
       s.goto_("FAR").label("BACK");
       add(s, 100);
       ScriptBuilder& far = g.script(1, "far.txt");
       far.label("FAR");
       add(far, 5).goto_("BACK");
     },
     105, 0, ""},
    {"goto_by_variable_text",
     [](ScriptBuilder& s, GameProgram&) {
       s.assign(expr_ref(kLabelText), "THERE")
           .goto_expr(ArgValue(expr_var(kLabelText), kValueTextInt))
           .label("NOT_THERE");
       add(s, 1).label("THERE");
       add(s, 10);
     },
     10, 0, ""},
    // Calls one after the other, with no loop or goto between them that
    // would put the depths back: a return from inside an open block or loop
    // must leave the caller as it was, every time.
    {"return_inside_if_repeated",
     [](ScriptBuilder& s, GameProgram&) {
       // Far more calls than the 63 that can be open together, so even one depth left over per
       // call would raise a message.
       for (int k = 0; k < 1000; ++k) s.call("F");
       // Jumps over the body of F; running into it from above would reach a return with no call
       // open.
       s.goto_("DONE").label("F").if_(1);
       add(s, 1).ret().end_if().ret().label("DONE");
     },
     1000, 0, ""},
    {"return_inside_loop_repeated",
     [](ScriptBuilder& s, GameProgram&) {
       for (int k = 0; k < 100; ++k) s.call("F");
       // The loop has no end of its own, so the return is the only way out, and it leaves with the
       // loop still open.
       s.goto_("DONE").label("F").loop(-1);
       add(s, 1).ret().loop_end().label("DONE");
     },
     100, 0, ""},
    {"goto_inside_a_call_counts_from_the_caller",
     [](ScriptBuilder& s, GameProgram& g) {
       s.if_(1).call("G").end_if();
       add(s, 100);
       ScriptBuilder& sub = g.script(1, "sub.txt");
       // G2 has no block around it in its own script, but the task is one block deep through the
       // caller. The goto has to keep that block for the end_if after the return.
       sub.label("G").goto_("G2").label("G2");
       add(sub, 1).ret();
     },
     101, 0, ""},
    {"else_without_if", [](ScriptBuilder& s, GameProgram&) { s.command(35); }, 0, 101300, "else else if"},
    {"end_without_if", [](ScriptBuilder& s, GameProgram&) { s.command(38); }, 0, 101300, "endif endif if"},
    {"elseif_without_if", [](ScriptBuilder& s, GameProgram&) { s.command(11); }, 0, 101300, "elseif elseif if"},
    {"break_more_blocks_than_open", [](ScriptBuilder& s, GameProgram&) { s.if_(1).block_break(2).end_if(); }, 0, 101300,
     "break break if"},
    {"loop_break_without_loop", [](ScriptBuilder& s, GameProgram&) { s.loop_break(); }, 0, 101300,
     "loop_break loop_break loop"},
    {"loop_continue_without_loop", [](ScriptBuilder& s, GameProgram&) { s.loop_continue(); }, 0, 101300,
     "loop_continue loop_continue loop"},
    {"loop_end_without_loop", [](ScriptBuilder& s, GameProgram&) { s.command(48); }, 0, 108120, ""},
    {"return_without_call_in_the_main_task", [](ScriptBuilder& s, GameProgram&) { s.ret(); }, 0, 101300,
     "return return call"},
    {"goto_missing_label",
     [](ScriptBuilder& s, GameProgram&) {
       // The name comes out of a variable, so the lookup happens, and fails, when the goto runs.
       s.assign(expr_ref(kLabelText), "NOWHERE").goto_expr(ArgValue(expr_var(kLabelText), kValueTextInt));
     },
     0, 108180, "NOWHERE"},
    {"call_missing_label",
     [](ScriptBuilder& s, GameProgram&) {
       s.assign(expr_ref(kLabelText), "NOBODY").call_expr(ArgValue(expr_var(kLabelText), kValueTextInt));
     },
     0, 108180, "NOBODY"},
    {"goto_deeper_than_the_frames",
     [](ScriptBuilder& s, GameProgram& g) {
       s.if_(1).if_(1).if_(1).if_(1).call("C").end_if().end_if().end_if().end_if();
       s.label("C").goto_("DEEP");
       // A label 60 blocks deep: from inside a call four blocks deep it is 64.
       g.extra_labels.push_back({"DEEP", 0, 0, 60, 0, {}});
     },
     0, 101600, "if if 64"},
    {"sixty_fourth_if",
     [](ScriptBuilder& s, GameProgram&) {
       // 63 blocks can be open; the 64th if reports the depth it would have reached.
       for (int k = 0; k < 64; ++k) s.if_(1);
       add(s, 1);
       for (int k = 0; k < 64; ++k) s.end_if();
     },
     0, 101600, "if if 64"},
    {"sixty_fourth_loop",
     [](ScriptBuilder& s, GameProgram&) {
       for (int k = 0; k < 64; ++k) s.loop(1);
       add(s, 1);
       for (int k = 0; k < 64; ++k) s.loop_end();
     },
     0, 101600, "loop loop 64"},
    {"sixty_fourth_call",
     [](ScriptBuilder& s, GameProgram&) {
       s.label("R");
       // Nothing returns, so each entry adds 1 and goes one call deeper. After 63 calls the 64th
       // addition still runs, and the call after it fails, which leaves 64.
       add(s, 1).call("R");
     },
     64, 101600, "call call 64"},
};

// The row names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, FlowShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// For programs whose task, frames or depths are looked at directly after the run.
class Flow : public InterpreterTest {
 protected:
  void SetUp() override {
    // The override replaces the base version, so without this call the interpreter's own setup
    // would be skipped.
    InterpreterTest::SetUp();
    int_variable(kResult);
    // Starts at 5, so that a 0 stored by label_exists differs from a variable left alone.
    int_variable(kCounter, 5);
    real_variable(kRealResult);
    text_variable(kLabelText);
  }
};

TEST_F(Flow, GotoIntoALoopTakesTheLabelsLoopDepth) {
  main().label("SYSTEM_START").goto_("IN").loop(3).label("IN").command(kDepthProbeSlot).loop_end().wait(1000000);
  load();
  pass();
  ASSERT_EQ(depth_log.size(), 1u);
  // The loop command itself never ran; the loop depth of 1 comes from where the label stands.
  EXPECT_EQ(depth_log[0], (Depths{0, 0, 1}));
}

TEST_F(Flow, GotoInsideACallAddsTheDepthsAtTheCall) {
  main().label("SYSTEM_START").loop(1).if_(1).call("G").end_if().loop_end().wait(1000000);
  main().label("G").goto_("G2").label("G2").command(kDepthProbeSlot).ret();
  load();
  pass();
  ASSERT_EQ(depth_log.size(), 1u);
  // G2 stands outside any block or loop. The block and the loop are those open at the call, and
  // the call adds the third 1.
  EXPECT_EQ(depth_log[0], (Depths{1, 1, 1}));
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
}

TEST_F(Flow, TheSixtyFourthIfLeavesTheTaskAsItWas) {
  ScriptBuilder& s = main().label("SYSTEM_START");
  for (int k = 0; k < 64; ++k) s.if_(1);
  for (int k = 0; k < 64; ++k) s.end_if();
  s.wait(1000000);
  load();
  pass();
  EXPECT_EQ(last_message(), 101600);
  EXPECT_EQ(system_task()->block_depth, 63);
  EXPECT_EQ(system_task()->call_depth, 0);
  // Labels take no position, so the ifs are commands 0 to 63. The failing one is number 63, and
  // the task already points past it, while the block depth stays at 63.
  EXPECT_EQ(system_task()->next_command, 64);
}

// Parameters end up in the callee's frame and results in the caller's, each in the slot of its own
// position, counted from 1. Both can still be read after the return.
TEST_F(Flow, CallAndReturnCarryParametersAndResultsAcrossScripts) {
  main().label("SYSTEM_START").call("SUB", {5, 2.5, "txt"}).command(kDepthProbeSlot);
  add(main(), 100).wait(1000000);
  ScriptBuilder& sub = game.script(1, "sub.txt");
  sub.label("SUB").command(kDepthProbeSlot).ret({7, 1.5, "out"});
  load();
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  const ScriptTask* t = system_task();
  // Inside the callee: one call deep.
  ASSERT_EQ(depth_log.size(), 2u);
  EXPECT_EQ(depth_log[0], (Depths{0, 1, 0}));
  EXPECT_EQ(depth_log[1], (Depths{0, 0, 0}));
  // Back in the caller's script, after the call.
  EXPECT_EQ(t->script, 0);
  EXPECT_EQ(int_var(kResult), 100);
  const CallFrame& params = *t->call_frames[1];
  EXPECT_EQ(params.param_count, 3);
  EXPECT_EQ(params.int_params[1], 5);
  EXPECT_EQ(params.real_params[2], 2.5);
  EXPECT_EQ(params.text_params[3], "txt");
  EXPECT_EQ(params.param_given[1] + params.param_given[2] + params.param_given[3], 3);
  const CallFrame& caller = *t->call_frames[0];
  // The call is command 0, so execution resumes at 1.
  EXPECT_EQ(caller.return_position, 1);
  EXPECT_EQ(caller.script, 0);
  EXPECT_EQ(caller.result_count, 3);
  EXPECT_EQ(caller.int_results[1], 7);
  EXPECT_EQ(caller.real_results[2], 1.5);
  EXPECT_EQ(caller.text_results[3], "out");
}

TEST_F(Flow, OmittedParametersAndResultsAreClearedAndFlagged) {
  // A call of three parameters of which the second is left out, twice: the
  // second call must not see the first call's values.
  main()
      .label("SYSTEM_START")
      .call("SUB", {1, 2, 3})
      .command(33, {arg_record(0, "SUB"), arg_record(1, 5), arg_record(3, 7)}, 3)
      .wait(1000000);
  // A count of 2 with a single record leaves the second result out. A return's record 0 is result
  // 1, whereas a call's record 0 is the label and its parameters start at record 1.
  main().label("SUB").command(66, {arg_record(0, 9)}, 2);
  load();
  pass();
  const ScriptTask* t = system_task();
  const CallFrame& params = *t->call_frames[1];
  EXPECT_EQ(params.int_params[1], 5);
  // The first call had put 2 here.
  EXPECT_EQ(params.int_params[2], 0);
  EXPECT_EQ(params.int_params[3], 7);
  EXPECT_EQ(params.param_given[1], 1);
  EXPECT_EQ(params.param_given[2], 0);
  EXPECT_EQ(params.param_given[3], 1);
  const CallFrame& caller = *t->call_frames[0];
  EXPECT_EQ(caller.result_count, 2);
  EXPECT_EQ(caller.int_results[1], 9);
  EXPECT_EQ(caller.result_given[1], 1);
  EXPECT_EQ(caller.result_given[2], 0);
  EXPECT_EQ(caller.line, 2);
}

// In a task other than the main one, a return with no call open removes the task and raises no
// message; in the main task it gives 101300.
TEST_F(Flow, ReturnWithoutACallEndsATaskOtherThanTheMainOne) {
  main().label("SYSTEM_START").wait(1000000);
  main().label("T").command(kProbeSlot).ret().command(kProbeSlot);
  load();
  ASSERT_NE(add_task("t", 1, "T"), nullptr);
  pass();
  EXPECT_EQ(probe_log.size(), 1u);
  EXPECT_EQ(task_node("t"), nullptr);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  // A second pass makes sure that the task is gone for good and the probe behind the return never
  // runs.
  pass();
  EXPECT_EQ(probe_log.size(), 1u);
}

TEST_F(Flow, LabelExistsStoresOneOrZeroByTheVariablesType) {
  // L2 is asked for before the place where it stands, so all labels must be known before the first
  // command runs. The last command names no result variable and still has to pass silently.
  main()
      .label("SYSTEM_START")
      .cmd("label_exists", {{"label", "SYSTEM_START"}, {"result", ArgValue(expr_ref(kResult))}})
      .cmd("label_exists", {{"label", "NO_SUCH"}, {"result", ArgValue(expr_ref(kCounter))}})
      .cmd("label_exists", {{"label", "L2"}, {"result", ArgValue(expr_ref(kRealResult))}})
      .label("L2")
      .cmd("label_exists", {{"label", "SYSTEM_START"}})
      .wait(1000000);
  load();
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(int_var(kResult), 1);
  EXPECT_EQ(int_var(kCounter), 0);
  EXPECT_EQ(real_var(kRealResult), 1.0);
}

TEST_F(Flow, UnresolvedCallLabelIsLookedUpWhenTheCallRuns) {
  main()
      .label("SYSTEM_START")
      .assign(expr_ref(kLabelText), "F")
      .call_expr(ArgValue(expr_var(kLabelText), kValueTextInt), {4})
      .wait(1000000);
  // F stands after the call that names it through a variable. The probe shows that the late lookup
  // opens one call, just as a fixed label does.
  main().label("F").command(kDepthProbeSlot).ret();
  load();
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(depth_log, (std::vector<Depths>{{0, 1, 0}}));
  EXPECT_EQ(system_task()->call_frames[1]->int_params[1], 4);
}

}  // namespace
