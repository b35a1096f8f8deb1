// The interpreter pass over the task tree: order of turns, pass stamps,
// waits on the virtual clock, the paused step, the debug exit, the guards
// against unbound commands and scripts that run off their end, and freeing
// of ended tasks.
#include <malloc.h>

#include "tests/script/interpreter_fixture.h"

namespace {

using TaskPass = InterpreterTest;

// Every task of these games runs the probe once a pass: label, probe, wait
// one pass, again.
void add_probe_loop(ScriptBuilder& s, const std::string& label) {
  s.label(label).command(kProbeSlot).wait(1).goto_(label);
}

std::vector<ProbeEntry> log_of_pass(uint64_t pass) {
  std::vector<ProbeEntry> out;
  for (const ProbeEntry& e : probe_log)
    if (e.pass == pass) out.push_back(e);
  return out;
}

TEST_F(TaskPass, SiblingsRunLastKeyFirstAndGroupsInPlace) {
  add_probe_loop(main(), "SYSTEM_START");
  add_probe_loop(main(), "T");
  load();
  ASSERT_NE(add_task("t1", 1, "T"), nullptr);
  ASSERT_NE(add_task("t3", 3, "T"), nullptr);
  ASSERT_NE(add_task("t2", 2, "T"), nullptr);
  ObjectNode* g = obj_create_node(task_tree_root, "g", 50, 1);
  ASSERT_NE(obj_attach_task(g), nullptr);
  ASSERT_NE(add_task("g/a", 1, "T"), nullptr);
  ASSERT_NE(add_task("g/b", 2, "T"), nullptr);
  pass();
  const std::vector<ProbeEntry> expected = {{"SYSTEM", 1}, {"b", 1}, {"a", 1}, {"t3", 1}, {"t2", 1}, {"t1", 1}};
  EXPECT_EQ(probe_log, expected);
}

TEST_F(TaskPass, DisabledOrStoppedTasksAndGroupsAreSkipped) {
  add_probe_loop(main(), "SYSTEM_START");
  add_probe_loop(main(), "T");
  load();
  add_task("off", 1, "T")->enabled = 0;
  add_task("stopped", 2, "T")->running = 0;
  ObjectNode* g = obj_create_node(task_tree_root, "g", 3, 1);
  obj_attach_task(g)->enabled = 0;
  add_task("g/inside", 1, "T");
  // A node without a task is passed over, not read.
  obj_create_node(task_tree_root, "bare", 4, 0);
  pass();
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"SYSTEM", 1}}));
}

TEST_F(TaskPass, ATaskRunsOncePerPassCounter) {
  add_probe_loop(main(), "SYSTEM_START");
  load();
  pass();
  // Another pass of the same frame without a new counter value: no turn.
  vm_run_tasks(task_tree_root);
  EXPECT_EQ(probe_log.size(), 1u);
  pass();
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"SYSTEM", 1}, {"SYSTEM", 2}}));
}

TEST_F(TaskPass, TaskStartedDuringAPassRunsFromTheNextPass) {
  main().label("SYSTEM_START").cmd("task", {{"name", "t"}, {"label", "T"}}).goto_("L");
  add_probe_loop(main(), "L");
  add_probe_loop(main(), "T");
  load();
  // An existing sibling below the new task's place is not passed over.
  ASSERT_NE(add_task("u", 0, "T"), nullptr);
  pass();
  EXPECT_EQ(log_of_pass(1), (std::vector<ProbeEntry>{{"SYSTEM", 1}, {"u", 1}}));
  pass();
  EXPECT_EQ(log_of_pass(2), (std::vector<ProbeEntry>{{"SYSTEM", 2}, {"t", 2}, {"u", 2}}));
}

TEST_F(TaskPass, PassWaitsCountDownOncePerPass) {
  main()
      .label("SYSTEM_START")
      .command(kProbeSlot)
      .wait(1)
      .command(kProbeSlot)
      .wait(0)
      .command(kProbeSlot)
      .wait(3)
      .command(kProbeSlot)
      .wait(-5)
      .command(kProbeSlot)
      .wait(1000000);
  load();
  passes(7);
  std::vector<uint64_t> runs;
  for (const ProbeEntry& e : probe_log) runs.push_back(e.pass);
  // A wait of 1 resumes in the next pass, 0 does not wait, 3 lets two passes
  // go by, and a negative count only ends the turn.
  EXPECT_EQ(runs, (std::vector<uint64_t>{1, 2, 2, 5, 6}));
}

struct ClockWaitCase {
  const char* name;
  uint32_t start;
  int64_t ms;
  std::vector<std::pair<uint32_t, bool>> checks;  // clock at a pass, resumed by then
};

void PrintTo(const ClockWaitCase& c, std::ostream* os) { *os << c.name; }

class ClockWait : public InterpreterTest, public ::testing::WithParamInterface<ClockWaitCase> {};

TEST_P(ClockWait, ResumesInTheFirstPassAtOrAfterTheDeadline) {
  const ClockWaitCase& c = GetParam();
  main().label("SYSTEM_START").wait_ms(c.ms).command(kProbeSlot).wait(1000000);
  load();
  plat_headless_set_time(c.start);
  pass();
  for (const auto& [clock, resumed] : c.checks) {
    plat_headless_set_time(clock);
    pass();
    EXPECT_EQ(!probe_log.empty(), resumed) << c.name << " at " << clock;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockWait,
    ::testing::Values(ClockWaitCase{"plain", 1000, 100, {{1050, false}, {1099, false}, {1100, true}}},
                      // The deadline lies beyond the clock's wrap.
                      ClockWaitCase{"wrap", 0xFFFFFFC0u, 100, {{0xFFFFFFF0u, false}, {20, false}, {36, true}}},
                      // A deadline that falls on 0 ("no wait") still waits.
                      ClockWaitCase{"zero", 0xFFFFFF9Cu, 100, {{0xFFFFFFF0u, false}, {0, false}, {1, true}}},
                      ClockWaitCase{"none", 1000, 0, {{1000, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskPass, UnboundCommandEndsTheTurnWithItsMessage) {
  main().label("SYSTEM_START").command(16).command(kProbeSlot);
  load();
  pass();
  EXPECT_EQ(last_message(), 900050);
  EXPECT_TRUE(probe_log.empty());
  EXPECT_NE(quit_requested.load(), 0);
}

TEST_F(TaskPass, RunningPastTheLastCommandIsRefused) {
  main().label("SYSTEM_START").command(kProbeSlot);
  load();
  pass();
  EXPECT_EQ(probe_log.size(), 1u);
  EXPECT_EQ(last_message(), 900000);
  EXPECT_NE(quit_requested.load(), 0);
  EXPECT_EQ(system_task()->next_command, 1);
}

// A script body without commands links like any other: SYSTEM, or a task
// started at a label in it, runs past its end at once and is refused.
TEST_F(TaskPass, EmptyScriptBodiesAreRefusedWhenRun) {
  for (bool system_in_it : {true, false}) {
    SCOPED_TRACE(system_in_it ? "SYSTEM" : "task");
    TearDown();
    SetUp();
    game = GameProgram();
    if (system_in_it) {
      game.script(0, "empty.txt").label("SYSTEM_START");
    } else {
      main().label("SYSTEM_START").cmd("task", {{"name", "t"}, {"label", "E"}}).wait(1000000);
      game.script(1, "empty.txt").label("E");
    }
    load();
    passes(2);
    EXPECT_EQ(last_message(), 900000) << message_list();
    EXPECT_NE(quit_requested.load(), 0);
  }
}

TEST_F(TaskPass, JumpOutsideTheScriptIsRefused) {
  main().label("SYSTEM_START").command(kProbeSlot).wait(1000000);
  load();
  system_task()->next_command = -3;
  pass();
  EXPECT_EQ(last_message(), 900000);
  EXPECT_TRUE(probe_log.empty());
}

TEST_F(TaskPass, TaskWithoutAScriptIsPassedOver) {
  add_probe_loop(main(), "SYSTEM_START");
  load();
  obj_attach_task(obj_create_node(task_tree_root, "empty", 1, 0));
  pass();
  EXPECT_EQ(probe_log.size(), 1u);
  EXPECT_EQ(quit_requested.load(), 0);
}

TEST_F(TaskPass, TextServiceRunsForEveryVisitedTaskAndHoldsWaitingOnes) {
  add_probe_loop(main(), "SYSTEM_START");
  add_probe_loop(main(), "T");
  load();
  add_task("t", 1, "T")->waiting_for_text = 1;
  static std::vector<ScriptTask*> serviced;
  serviced.clear();
  vm_hook_text_service = [](ScriptTask* t) { serviced.push_back(t); };
  pass();
  EXPECT_EQ(serviced, (std::vector<ScriptTask*>{system_task(), task("t")}));
  EXPECT_EQ(probe_log, (std::vector<ProbeEntry>{{"SYSTEM", 1}}));
}

// The paused step: while the game is paused the paused handler array runs,
// which waits in rounds of 10 ms until the pause ends.
struct PauseScript {
  static inline int rounds = 0;
  static inline int end_after = 0;
  static inline bool engine_runs = true;
  static void update() {
    if (++rounds >= end_after) inactive_pause = 0;
  }
  static bool pump() { return engine_runs; }
};

TEST_F(TaskPass, PausedStepWaitsForThePauseToEndThenRunsTheCommand) {
  add_probe_loop(main(), "SYSTEM_START");
  load();
  PauseScript::rounds = 0;
  PauseScript::end_after = 3;
  PauseScript::engine_runs = true;
  vm_hook_update_pause = PauseScript::update;
  vm_hook_pump_messages = PauseScript::pump;
  inactive_pause = 1;
  run_in_background = 0;
  pass();
  EXPECT_EQ(PauseScript::rounds, 3);
  EXPECT_EQ(plat_headless_slept_total(), 30u);
  EXPECT_EQ(probe_log.size(), 1u);
}

TEST_F(TaskPass, RunningInTheBackgroundIgnoresThePause) {
  add_probe_loop(main(), "SYSTEM_START");
  load();
  vm_hook_update_pause = PauseScript::update;
  PauseScript::rounds = 0;
  inactive_pause = 1;
  run_in_background = 1;
  pass();
  EXPECT_EQ(PauseScript::rounds, 0);
  EXPECT_EQ(probe_log.size(), 1u);
}

TEST_F(TaskPass, EngineStoppingDuringThePauseEndsTheTurn) {
  add_probe_loop(main(), "SYSTEM_START");
  load();
  PauseScript::rounds = 0;
  PauseScript::end_after = 1000;
  PauseScript::engine_runs = false;
  vm_hook_update_pause = PauseScript::update;
  vm_hook_pump_messages = PauseScript::pump;
  inactive_pause = 1;
  run_in_background = 0;
  pass();
  EXPECT_EQ(PauseScript::rounds, 1);
  EXPECT_TRUE(probe_log.empty());
  EXPECT_EQ(system_task()->next_command, 1);
}

// Debug exit: the cursor visits the four corners over the checks made every
// 1024 commands.
struct Corners {
  static inline int calls = 0;
  static bool position(int32_t* x, int32_t* y) {
    static const int32_t kX[] = {799, 0, 799, 0, 400};
    static const int32_t kY[] = {0, 599, 599, 0, 300};
    const int k = calls < 5 ? calls : 4;
    ++calls;
    *x = kX[k];
    *y = kY[k];
    return true;
  }
};

class DebugExit : public InterpreterTest, public ::testing::WithParamInterface<int> {};

TEST_P(DebugExit, FourCornersAskWhetherToQuit) {
  const int answer = GetParam();
  main().label("SYSTEM_START").loop(3000).command(0).loop_end().command(kProbeSlot).wait(1000000);
  load();
  debug_mode = 1;
  Corners::calls = 0;
  vm_hook_cursor_position = Corners::position;
  config_desktop_size = [](int32_t* w, int32_t* h) {
    *w = 800;
    *h = 600;
  };
  plat_headless_queue_box_answer(answer);
  pass();
  const auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // "[デバッグ機能]"
  EXPECT_EQ(boxes[0].caption_sjis, "\x5b\x83\x66\x83\x6f\x83\x62\x83\x4f\x8b\x40\x94\x5c\x5d");
  EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONINFORMATION);
  EXPECT_EQ(debug_corner_flags, 0);
  if (answer == IDYES) {
    EXPECT_NE(quit_requested.load(), 0);
    EXPECT_TRUE(probe_log.empty());
  } else {
    EXPECT_EQ(quit_requested.load(), 0);
    EXPECT_EQ(probe_log.size(), 1u);
  }
  // 6001 commands: a check after each 1024th.
  EXPECT_EQ(Corners::calls, answer == IDYES ? 4 : 5);
}

INSTANTIATE_TEST_SUITE_P(Answers, DebugExit, ::testing::Values(IDYES, IDNO));

// Without a known desktop size no position is a corner: the cursor in the
// middle of the screen never brings the question up.
TEST_F(TaskPass, CornersAreNotWatchedWithoutADesktopSize) {
  main().label("SYSTEM_START").loop(6000).command(0).loop_end().command(kProbeSlot).wait(1000000);
  load();
  debug_mode = 1;
  vm_hook_cursor_position = [](int32_t* x, int32_t* y) {
    *x = 400;
    *y = 300;
    return true;
  };
  for (bool hook : {false, true}) {
    config_desktop_size = nullptr;
    if (hook) config_desktop_size = [](int32_t* w, int32_t* h) { *w = *h = 0; };
    debug_corner_flags = 0;
    system_task()->next_command = 0;
    system_task()->wait_frames = 0;
    pass();
    EXPECT_TRUE(plat_headless_boxes().empty());
    EXPECT_EQ(debug_corner_flags, 0);
    EXPECT_EQ(quit_requested.load(), 0);
  }
  EXPECT_EQ(probe_log.size(), 2u);
}

TEST_F(TaskPass, WithoutDebugModeTheCornersAreNotWatched) {
  main().label("SYSTEM_START").loop(3000).command(0).loop_end().wait(1000000);
  load();
  Corners::calls = 0;
  vm_hook_cursor_position = Corners::position;
  pass();
  EXPECT_EQ(Corners::calls, 0);
  EXPECT_EQ(debug_command_count, 0u);
}

size_t heap_in_use() { return mallinfo2().uordblks; }

TEST_F(TaskPass, TenThousandTasksStartedAndEndedDoNotGrowMemory) {
  // Each pass starts and ends 50 tasks by name, and starts one more that
  // ends itself with a return on its first turn.
  main()
      .label("SYSTEM_START")
      .loop(50)
      .cmd("task", {{"name", "w"}, {"label", "W"}})
      .cmd("task_end", {{"name", "w"}})
      .loop_end()
      .cmd("task", {{"name", "s"}, {"label", "S"}})
      .wait(1)
      .goto_("SYSTEM_START");
  main().label("W").command(kProbeSlot).wait(1000000);
  main().label("S").ret();
  load();
  const int32_t children = task_tree_root->child_count;
  passes(10);
  const size_t before = heap_in_use();
  passes(190);
  const size_t after = heap_in_use();
  EXPECT_EQ(quit_requested.load(), 0) << message_list();
  EXPECT_TRUE(probe_log.empty());
  // The self-ending task is made in one pass and returns in the next, and
  // is freed with the pass in which it returns.
  EXPECT_EQ(task_tree_root->child_count, children);
  pass();
  EXPECT_EQ(task_tree_root->child_count, children + 1);
  EXPECT_LT(after, before + 4096) << "heap grew from " << before << " to " << after;
}

}  // namespace
