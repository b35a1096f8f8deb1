// The task state text: its exact form, the round trip, restoring through the
// task-start command, and malformed texts refused without touching the task.
#include "script/task_state_text.h"

#include "tests/script/interpreter_fixture.h"

namespace {

class StateText : public InterpreterTest {
 protected:
  // The scripts are built here but not loaded, so a test can still add to them before load(). The
  // 40 extra waits make main.txt long enough for positions such as 0x1F.
  void SetUp() override {
    InterpreterTest::SetUp();
    main().label("SYSTEM_START").wait(1000000);
    for (int k = 0; k < 40; ++k) main().wait(1);
    game.script(1, "Second.TXT").label("S2").wait(1000000);
  }
  // A task of its own, not in the tree.
  std::unique_ptr<ScriptTask> fresh_task() {
    // The accessor calls ask for frame 0 of each stack; the deeper frames, such as block frame 2
    // in the round trip, are left for the restore to provide. The caller owns the task.
    auto t = std::make_unique<ScriptTask>();
    vm_block_frame(t.get(), 0);
    vm_call_frame(t.get(), 0);
    vm_loop_frame(t.get(), 0);
    return t;
  }
};

// Writes the low 4 * count bits of value, highest four bits first, with 'a' for 0 up to 'p' for
// 15. letters(0x1F, 8) gives "aaaaaabp" and letters(64, 2) gives "ea". A negative number goes
// through its unsigned form, so -1 in eight letters is "pppppppp".
std::string letters(uint32_t value, int count) {
  std::string s;
  for (int k = count - 1; k >= 0; --k) s.push_back(static_cast<char>('a' + ((value >> (4 * k)) & 15)));
  return s;
}

const std::string kHeader("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

TEST_F(StateText, ATaskWithoutFramesIsHeaderCountsValuePositionAndName) {
  load();
  ScriptTask* t = system_task();
  t->next_command = 0x1F;
  t->text_position_values[0] = 0x12345678;
  t->text_position_values[1] = 99;  // not part of the text
  std::string text;
  // The length is 46: 8 header bytes, three two-letter frame counts, three eight-letter numbers
  // and the 8 bytes of "main.txt".
  ASSERT_EQ(vm_task_state_to_text(&text, t), 8 + 6 + 24 + 8);
  EXPECT_EQ(text, kHeader + "aaaaaa" + "bcdefghi" + "aaaaaabp" + "aaaaaaai" + "main.txt");
  EXPECT_EQ(vm_task_state_to_text(nullptr, t), -1);
  EXPECT_EQ(vm_task_state_to_text(&text, nullptr), -1);
}

TEST_F(StateText, FramesAreWrittenOutermostFirst) {
  load();
  ScriptTask* t = system_task();
  t->block_depth = 1;
  *vm_block_frame(t, 0) = {2, 0x10, 0x20};
  t->call_depth = 1;
  CallFrame* c = vm_call_frame(t, 0);
  c->block_depth = 1;
  c->loop_depth = 3;
  c->return_position = 0xAB;
  c->script = 1;
  // The counter 0x100000002 does not fit in 32 bits. The text keeps its low half, so letters(2, 8)
  // is expected for it, while the endless count -1 becomes "pppppppp".
  t->loop_depth = 1;
  *vm_loop_frame(t, 0) = {1, 5, 9, 0x100000002LL, -1};
  t->next_command = 4;
  std::string text;
  vm_task_state_to_text(&text, t);
  // A block takes 18 letters (saved loop depth in two, two positions in eight each), a call 20
  // (two depths, return position, script) and a loop 34 (saved block depth, start, end, counter,
  // count), each list behind its two-letter count. The name at the end is plain text behind its
  // length.
  const std::string expected = kHeader + "ab" + "ac" + letters(0x10, 8) + letters(0x20, 8) + "ab" + "ab" + "ad" +
                               letters(0xAB, 8) + "aaaa" + "aaab" + "ab" + "ab" + letters(5, 8) + letters(9, 8) +
                               letters(2, 8) + "pppppppp" + letters(0, 8) + letters(4, 8) + letters(8, 8) + "main.txt";
  EXPECT_EQ(text, expected);
}

TEST_F(StateText, RoundTripRestoresFramesPositionAndScript) {
  load();
  ScriptTask* t = system_task();
  t->block_depth = 3;
  for (int k = 0; k < 3; ++k) *vm_block_frame(t, k) = {static_cast<uint8_t>(k), 10 + k, 20 + k};
  t->call_depth = 2;
  for (int k = 0; k < 2; ++k) {
    CallFrame* c = vm_call_frame(t, k);
    c->block_depth = static_cast<uint8_t>(k + 1);
    c->loop_depth = static_cast<uint8_t>(k);
    c->return_position = 30 + k;
    c->script = static_cast<uint16_t>(k);
  }
  t->loop_depth = 2;
  *vm_loop_frame(t, 0) = {1, 3, 8, 4, 10};
  *vm_loop_frame(t, 1) = {2, 4, 7, 123456, -1};  // endless
  t->text_position_values[0] = -5;
  // The task changes to script 1 while its call frames keep their own script numbers 0 and 1.
  // Position 0 is used because the second file holds little more than one wait, and a position
  // past the script's end would be refused on restore.
  ASSERT_EQ(vm_task_set_script(t, 1), 1);
  t->next_command = 0;
  std::string text;
  const int32_t length = vm_task_state_to_text(&text, t);

  auto copy = fresh_task();
  ASSERT_EQ(vm_task_state_from_text(text.data(), text.size(), copy.get()), length) << message_list();
  EXPECT_EQ(copy->block_depth, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(copy->block_frames[k]->saved_loop_depth, k);
    EXPECT_EQ(copy->block_frames[k]->if_position, 10 + k);
    EXPECT_EQ(copy->block_frames[k]->end_position, 20 + k);
  }
  EXPECT_EQ(copy->call_depth, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(copy->call_frames[k]->block_depth, k + 1);
    EXPECT_EQ(copy->call_frames[k]->loop_depth, k);
    EXPECT_EQ(copy->call_frames[k]->return_position, 30 + k);
    EXPECT_EQ(copy->call_frames[k]->script, k);
  }
  EXPECT_EQ(copy->loop_depth, 2);
  EXPECT_EQ(copy->loop_frames[0]->counter, 4);
  EXPECT_EQ(copy->loop_frames[0]->count, 10);
  EXPECT_EQ(copy->loop_frames[1]->saved_block_depth, 2);
  EXPECT_EQ(copy->loop_frames[1]->start_position, 4);
  EXPECT_EQ(copy->loop_frames[1]->end_position, 7);
  EXPECT_EQ(copy->loop_frames[1]->counter, 123456);
  EXPECT_EQ(copy->loop_frames[1]->count, -1);  // still endless
  EXPECT_EQ(copy->text_position_values[0], -5);
  EXPECT_EQ(copy->script, 1);
  // The handler arrays and the command count are not in the text. The restore has to take them
  // from the script it found by name, or the task would run with another script's tables.
  EXPECT_EQ(copy->handler_arrays, script_table[1]->handler_arrays);
  EXPECT_EQ(copy->command_count, script_table[1]->command_count);
  EXPECT_EQ(copy->next_command, 0);
  // Written again, the copy gives the same text.
  std::string again;
  vm_task_state_to_text(&again, copy.get());
  EXPECT_EQ(again, text);
}

TEST_F(StateText, ScriptNamesCompareWithoutCase) {
  load();
  const std::string text = kHeader + "aaaaaa" + letters(0, 8) + letters(0, 8) + letters(10, 8) + "second.txt";
  auto t = fresh_task();
  EXPECT_EQ(vm_task_state_from_text(text.data(), text.size(), t.get()), static_cast<int32_t>(text.size()));
  EXPECT_EQ(t->script, 1);
}

struct Malformed {
  const char* name;
  std::string text;
  int32_t message;
};

// GoogleTest calls this to show a parameter, so a failure prints the case's name and not the bytes
// of the struct.
void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

// A good text to break: one block, one call, one loop, script 0 at 3.
std::string good_text() {
  // The block ends at offset 28, the call at 50, the loop at 86, the three numbers at 110 and the
  // name at 118. The offsets and cuts in malformed_cases() rest on this layout.
  return kHeader + "ab" + "aa" + letters(1, 8) + letters(2, 8) + "ab" + "aa" + "aa" + letters(3, 8) + "aaaaaaaa" +
         "ab" + "aa" + letters(1, 8) + letters(2, 8) + letters(1, 8) + letters(3, 8) + letters(0, 8) + letters(3, 8) +
         letters(8, 8) + "main.txt";
}

// Where a count is at fault, the padding is long enough that the length cannot be the reason: 64
// blocks need 1152 letters and 2000 follow, 255 calls need 5100 and 6000 follow. "ea" is 64, one
// above the deepest accepted depth of 63. Message 900000 reports a broken text, 102130 a script
// name that is not found.
std::vector<Malformed> malformed_cases() {
  std::vector<Malformed> cases = {
      {"empty", "", 900000},
      {"short_header", kHeader.substr(0, 5), 900000},
      {"wrong_header", std::string("\x01\x02\x03\x04\x05\x06\x07\x09", 8) + "aaaaaa" + std::string(24, 'a'), 900000},
      {"block_count_64", kHeader + "ea" + std::string(2000, 'a'), 900000},
      {"call_count_255", kHeader + "aa" + "pp" + std::string(6000, 'a'), 900000},
      {"letter_past_p", kHeader + "aq" + std::string(40, 'a'), 900000},
      {"upper_case_letter", kHeader + "aA" + std::string(40, 'a'), 900000},
      {"saved_depth_over_63", kHeader + "ab" + "ea" + std::string(100, 'a'), 900000},
      {"name_longer_than_the_text", kHeader + "aaaaaa" + std::string(16, 'a') + letters(100, 8) + "main.txt", 900000},
      {"unknown_script", kHeader + "aaaaaa" + std::string(16, 'a') + letters(5, 8) + "other", 102130},
      // Only 262 bytes of a name are taken, so a longer one names no script.
      {"name_over_262", kHeader + "aaaaaa" + std::string(16, 'a') + letters(300, 8) + std::string(300, 'x'), 102130},
      {"position_past_the_script", kHeader + "aaaaaa" + letters(0, 8) + letters(1000, 8) + letters(8, 8) + "main.txt",
       900000},
      {"negative_position", kHeader + "aaaaaa" + letters(0, 8) + "pppppppp" + letters(8, 8) + "main.txt", 900000},
  };
  // The caller's script must exist.
  std::string bad_call = good_text();
  // The sum leads to the call's script number at offset 42: header, block count, block, call
  // count, two depths, return position.
  bad_call.replace(8 + 2 + 18 + 2 + 2 + 2 + 8, 8, letters(7, 8));
  cases.push_back({"call_into_no_script", bad_call, 900000});
  // Every cut of a good text is refused.
  const std::string good = good_text();
  // The cuts fall inside fields and between them: 9 splits the block count, 28 comes right after
  // the block. size() - 9 loses the last letter of the name's length, and size() - 1 leaves 7
  // bytes of a name said to have 8.
  for (size_t cut : {9ul, 10ul, 20ul, 28ul, 30ul, 45ul, 50ul, 70ul, 100ul, good.size() - 9, good.size() - 1}) {
    cases.push_back({"cut", good.substr(0, cut), 900000});
  }
  return cases;
}

class MalformedState : public StateText, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedState, IsRefusedAndLeavesTheTaskAsItWas) {
  const Malformed& c = GetParam();
  load();
  auto t = fresh_task();
  ASSERT_EQ(vm_task_set_script(t.get(), 0), 1);
  // These values differ from what the cases hold in the same fields, so a partial write would
  // show. The whole text has to be checked before anything is stored: in the last cut, frames and
  // position read well and just the name fails.
  t->next_command = 7;
  t->block_depth = 1;
  t->text_position_values[0] = 42;
  EXPECT_EQ(vm_task_state_from_text(c.text.data(), c.text.size(), t.get()), 0);
  EXPECT_EQ(last_message(), c.message) << message_list();
  EXPECT_EQ(t->next_command, 7);
  EXPECT_EQ(t->block_depth, 1);
  EXPECT_EQ(t->call_depth, 0);
  EXPECT_EQ(t->loop_depth, 0);
  EXPECT_EQ(t->text_position_values[0], 42);
  EXPECT_EQ(t->script, 0);
}

// The index is added because eleven cases share the name "cut", and GoogleTest needs distinct test
// names.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedState, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name) + std::to_string(info.index); });

// Shows that the cases built from this text fail for the part they break and not for a flaw in the
// text itself.
TEST_F(StateText, TheGoodTextIsAccepted) {
  load();
  auto t = fresh_task();
  const std::string text = good_text();
  EXPECT_EQ(vm_task_state_from_text(text.data(), text.size(), t.get()), static_cast<int32_t>(text.size()))
      << message_list();
  EXPECT_EQ(t->next_command, 3);
  EXPECT_EQ(vm_task_state_from_text(nullptr, 0, t.get()), -1);
  EXPECT_EQ(vm_task_state_from_text(text.data(), text.size(), nullptr), -1);
}

// SYSTEM starts task a at "A", two passes later keeps a's state text in
// text variable 1002 and starts task b at "B" with it.
class StateTextRestore : public InterpreterTest {
 protected:
  // expr_ref hands over variable 1002 itself for the query to write into, while expr_var with
  // kValueTextInt hands over its text. The wait of 2 lets a take its turn before its state is
  // read.
  void keep_a_state_for_b() {
    text_variable(1002);
    main()
        .label("SYSTEM_START")
        .cmd("task", {{"name", "a"}, {"label", "A"}})
        .wait(2)
        .cmd("task_query", {{"name", "a"}, {"result", ArgValue(expr_ref(1002))}, {"state", 1}})
        .cmd("task", {{"name", "b"}, {"label", "B"}, {"state", ArgValue(expr_var(1002), kValueTextInt)}})
        .wait(1000000);
  }
};

// A game keeps a task's place in a text variable and gives it to another
// task through the task-start command.
TEST_F(StateTextRestore, TaskStartRestoresAStateTextKeptInAVariable) {
  keep_a_state_for_b();
  // a stops inside a loop and a block, in a subroutine of another script.
  main().label("A").loop(-1).if_(1).call("SUB").end_if().loop_end();
  // The first wait stops a with the second probe as its next command, so that probe shows whether
  // b goes on from there.
  game.script(1, "sub.txt").label("SUB").command(kProbeSlot).wait(1000000).command(kProbeSlot).wait(1000000);
  main().label("B").wait(1000000);
  load();
  // Pass 1 starts a, pass 2 brings it to the wait in SUB, and pass 3 keeps its state and starts b,
  // which has not had a turn yet.
  passes(3);
  const ScriptTask* a = task("a");
  const ScriptTask* b = task("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(b->script, 1);
  EXPECT_EQ(b->next_command, a->next_command);
  EXPECT_EQ(b->block_depth, 1);
  EXPECT_EQ(b->loop_depth, 1);
  EXPECT_EQ(b->call_depth, 1);
  EXPECT_EQ(b->call_frames[0]->return_position, a->call_frames[0]->return_position);
  EXPECT_EQ(b->loop_frames[0]->count, -1);
  // b goes on from a's place in its first turn.
  pass();
  // The time left of a's wait is not part of the text, so b runs the second probe at once while a
  // is still waiting.
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"a", 2}, {"b", 4}}));
}

// The deepest state text (63 blocks, 40 calls, 63 loops) is longer than an
// argument's text can be; kept in a text variable, it is restored whole.
TEST_F(StateTextRestore, TaskStartTakesAStateTextLongerThanAnArgumentText) {
  keep_a_state_for_b();
  main().label("A").wait(1000000);
  main().label("B").wait(1000000);
  for (int k = 0; k < 40; ++k) main().wait(1);
  load();
  pass();
  ScriptTask* a = task("a");
  ASSERT_NE(a, nullptr);
  // The frames are written straight into a between its turns. The text grows to 8 + 6 + 63 * 18 +
  // 40 * 20 + 63 * 34 + 24 + 8 = 4122 bytes. The remainders vary the saved depths, so frames
  // restored in the wrong order would show.
  a->block_depth = 63;
  for (int k = 0; k < 63; ++k) *vm_block_frame(a, k) = {static_cast<uint8_t>(k % 7), k, k + 1};
  a->call_depth = 40;
  for (int k = 0; k < 40; ++k) {
    CallFrame* c = vm_call_frame(a, k);
    c->block_depth = static_cast<uint8_t>(k % 5);
    c->loop_depth = static_cast<uint8_t>(k % 3);
    c->return_position = k;
    c->script = 0;
  }
  a->loop_depth = 63;
  for (int k = 0; k < 63; ++k) *vm_loop_frame(a, k) = {static_cast<uint8_t>(k % 9), k, k + 2, k, -1};
  passes(2);
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  ASSERT_GT(text_var(1002).size(), static_cast<size_t>(kExprTextMax));
  const ScriptTask* b = task("b");
  ASSERT_NE(b, nullptr);
  std::string restored;
  // b has not run since its start, so its state written again must equal the kept text.
  vm_task_state_to_text(&restored, b);
  EXPECT_EQ(restored, text_var(1002));
  EXPECT_EQ(b->block_depth, 63);
  EXPECT_EQ(b->call_depth, 40);
  EXPECT_EQ(b->loop_depth, 63);
}

// Label B exists, so the state text alone is at fault. It fails at the header, hence 900000 and
// not the message for an unknown name.
TEST_F(InterpreterTest, TaskStartStopsOnABadStateText) {
  text_variable(1002);
  main()
      .label("SYSTEM_START")
      .assign(expr_ref(1002), "not a state")
      .cmd("task", {{"name", "b"}, {"label", "B"}, {"state", ArgValue(expr_var(1002), kValueTextInt)}})
      .command(kProbeSlot)
      .wait(1000000);
  main().label("B").wait(1000000);
  load();
  pass();
  EXPECT_EQ(last_message(), 900000);
  EXPECT_TRUE(probe_log.empty());
}

}  // namespace
