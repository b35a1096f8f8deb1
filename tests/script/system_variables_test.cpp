/*
 * The tests set engine globals, headless platform values and script task fields by hand, then read
 * them back through the numbered system variables as integers, reals and texts. Writes go the
 * other way: a number is written and the global behind it, or the raised message, is checked. That
 * state outlives a single test, so the fixture resets part of it and tests clear or restore much
 * of the rest themselves. The later tests reach the same numbers through declared records,
 * expressions and assignment, and the last one runs a small compiled program that reads call
 * parameters and results.
 */
#include "script/system_variables.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "layers/message_text_state.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_system_status.h"
#include "screen/screen_geometry.h"
#include "script/engine_config.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "shell/dropped_files.h"
#include "shell/engine_settings.h"
#include "shell/frame_tick.h"
#include "shell/key_input.h"
#include "shell/pause_timers.h"
#include "shell/program_entry.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"
#include "shell/window_objects.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/script/values_fixture.h"

namespace {

// The buffer starts full of 'z', so an empty result proves that the call wrote the terminator
// itself. With a zeroed buffer an untouched one would also pass for empty.
std::string sysvar_text(int32_t n, int64_t i) {
  char buffer[kSysvarTextSize];
  std::memset(buffer, 'z', sizeof buffer);
  var_sysvar_string(n, i, buffer);
  return buffer;
}

// Gives each test a fresh headless platform, cleared key counters and a key map it can change
// entry by entry. The base class is set up first and torn down last, so the extra state is handled
// while the base fixture stands.
class SystemVariablesTest : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    plat_headless_reset();
    key_input_state = KeyInputState();
    // With the identity map key variable k stands for slot k until a test changes the entry. An
    // entry is one byte, so the map reaches slots 0 to 255 and not the joystick slots, which start
    // at 384.
    for (int k = 0; k < 256; ++k) key_variable_map[k] = static_cast<uint8_t>(k);
  }
  void TearDown() override {
    // Tests point these globals at objects local to their body, which are gone by the time this
    // runs. Clearing them here also covers a test that a failed ASSERT ended early.
    current_task = nullptr;
    current_task_node = nullptr;
    message_text_state = nullptr;
    dropped_files.clear();
    dropped_file_count = 0;
    ValuesTest::TearDown();
  }
};

TEST_F(SystemVariablesTest, DateAndTime) {
  PlatLocalTime now;
  now.year = 2024;
  now.month = 6;
  now.day_of_week = 0;  // Sunday
  now.day = 2;
  now.hour = 13;
  now.minute = 4;
  now.second = 5;
  now.milliseconds = 678;
  plat_headless_set_local_time(now);
  start_time = PlatLocalTime{2023, 12, 0, 31, 23, 59, 59, 999};
  // Elements 0 to 7 are the current time and 8 to 15 the start time. The struct holds the day of
  // week before the day, while the variable gives the day first, so {2023, 12, 0, 31, ...} reads
  // back as 2023, 12, 31, 0.
  const int64_t expected[16] = {2024, 6, 2, 0, 13, 4, 5, 678, 2023, 12, 31, 0, 23, 59, 59, 999};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(var_sysvar_int(0, i), expected[i]) << i;
  EXPECT_EQ(var_sysvar_int(0, 16), 0);
  EXPECT_EQ(var_sysvar_int(0, -1), 0);
  start_time = PlatLocalTime();
}

TEST_F(SystemVariablesTest, ClockTimersAndCounters) {
  plat_headless_set_time(50000);
  for (int t = 1; t <= 4; ++t) {
    script_timer_running[t] = 1;
    script_timer_base[t] = 1000;
    script_timer_stop_time[t] = 0;
  }
  // Timer 2 was stopped at 30 s: it stays there while the clock moves on.
  script_timer_running[2] = 0;
  // A stopped timer reads its stop time less its base, 30000 - 1000 = 29000, and leaves the clock
  // out. Timer 1 goes from 49000 to 54000 over the same 5000 ms.
  script_timer_stop_time[2] = 30000;
  EXPECT_EQ(var_sysvar_int(1, 0), 50000);
  EXPECT_EQ(var_sysvar_int(1, 1), 49000);
  EXPECT_EQ(var_sysvar_int(1, 2), 29000);
  plat_headless_advance(5000);
  EXPECT_EQ(var_sysvar_int(1, 1), 54000);
  EXPECT_EQ(var_sysvar_int(1, 2), 29000);
  // Number 101 answers element 7 with 55000 - 1000, whereas number 1 reads 0 at element 5, past
  // its four timers.
  EXPECT_EQ(var_sysvar_int(101, 7), 54000);
  EXPECT_EQ(var_sysvar_int(1, 5), 0);
  // The difference is taken in 32 bits across the clock's wrap.
  script_timer_base[3] = 0xFFFFF000u;
  // 55000 - 0xFFFFF000 modulo 2^32 is 55000 + 4096 = 59096. A subtraction in 64 bits would give a
  // large negative number instead.
  EXPECT_EQ(var_sysvar_int(1, 3), 55000 + 0x1000);
  script_timer_running[2] = 1;
  script_timer_stop_time[2] = 0;

  frame_counter = 1234;
  pass_counter = 5678;
  EXPECT_EQ(var_sysvar_int(99, 0), 1234);
  EXPECT_EQ(var_sysvar_int(100, 3), 5678);
  frame_counter = pass_counter = 0;
}

TEST_F(SystemVariablesTest, EngineAndMachine) {
  os_code = 80;
  directx_version = 9;
  desktop_bits = 32;
  monitor_width = 1920;
  monitor_height = 1080;
  sound_enabled = 1;
  debug_mode = 1;
  work_folder_not_writable = 1;
  argument_count = 2;
  save_folder_mode = 3;
  centred_startup_window = 1;
  program_second_count = 321;
  // The load of 40 comes back as number 6, the first size as 5 and the second as 7. Both sizes, 8
  // GiB and 5 GiB, are above 32 bits, so a value narrowed on its way would fail the table.
  plat_headless_set_memory_status({40, 8ull << 30, 5ull << 30});
  // Pairs of variable number and expected value, all read at element 0. Nothing in this test sets
  // 49 and 98, which still read 999 and 490, and 8 and 700 are expected to read 0.
  const std::pair<int32_t, int64_t> expected[] = {
      {2, 80},     {3, 9},   {4, 1},     {5, 8ll << 30}, {6, 40},  {7, 5ll << 30}, {9, 1},
      {11, 1},     {13, 2},  {49, 999},  {98, 490},      {102, 3}, {104, 32},      {105, 1920},
      {106, 1080}, {111, 1}, {114, 321}, {8, 0},         {700, 0},
  };
  for (auto [n, value] : expected) EXPECT_EQ(var_sysvar_int(n, 0), value) << n;
  // The SetUp and TearDown of this class leave these globals alone, so the test puts them back to
  // zero itself.
  os_code = 0;
  directx_version = desktop_bits = monitor_width = monitor_height = 0;
  sound_enabled = debug_mode = work_folder_not_writable = save_folder_mode = centred_startup_window = 0;
  argument_count = 0;
  program_second_count = 0;
  EXPECT_DOUBLE_EQ(var_sysvar_real(10, 0), 3.141592653589793);
  // Number 11 read 1 as an integer above but reads 0.0 here: a real read does not fall back to the
  // integer value.
  EXPECT_DOUBLE_EQ(var_sysvar_real(11, 0), 0.0);
}

TEST_F(SystemVariablesTest, ScriptContext) {
  // Outside a task's turn every context number reads 0 or empty.
  EXPECT_EQ(var_sysvar_int(48, 0), 0);
  EXPECT_EQ(var_sysvar_int(53, 0), 0);
  EXPECT_EQ(sysvar_text(52, 1), "");
  EXPECT_EQ(sysvar_text(115, 0), "");

  ScriptTask task;
  char name[] = "SYSTEM";
  ObjectNode node{};
  node.name = name;
  current_task = &task;
  current_task_node = &node;
  // A call at depth 1 with parameters (5, omitted, 7) whose callee has
  // returned (10, 20) to it.
  task.call_depth = 1;
  CallFrame* f = vm_call_frame(&task, 1);
  ASSERT_NE(f, nullptr);
  // Index 0 of these arrays is left alone because parameters and results count from 1. The
  // integer, real and text of one position differ (7, 7.5, "seven"), so a read from the wrong
  // array shows.
  f->param_count = 3;
  f->param_given[1] = f->param_given[3] = 1;
  f->int_params[1] = 5;
  f->int_params[3] = 7;
  f->real_params[3] = 7.5;
  f->text_params[3] = "seven";
  f->result_count = 2;
  f->result_given[1] = f->result_given[2] = 1;
  f->int_results[2] = 20;
  f->real_results[1] = 1.5;
  f->text_results[2] = "twenty";
  task.int_params[2] = 12;
  task.real_params[1] = 1.25;
  task.text_params[1] = "first";

  EXPECT_EQ(var_sysvar_int(48, 0), 0);  // no loop open
  // The innermost open loop is frame loop_depth - 1. With depth 2 that is frame 1, so 48 gives 4
  // and not the 9 of the outer loop.
  task.loop_depth = 2;
  vm_loop_frame(&task, 0)->counter = 9;
  vm_loop_frame(&task, 1)->counter = 4;
  EXPECT_EQ(var_sysvar_int(48, 0), 4);

  // Element 0 of number 53 is the parameter count and the others say whether that parameter was
  // given: 1 and 3 were, 2 was omitted, and 4 lies past the count of 3.
  const int64_t given[] = {3, 1, 0, 1, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(var_sysvar_int(53, i), given[i]) << i;
  EXPECT_EQ(var_sysvar_int(50, 1), 5);
  EXPECT_EQ(var_sysvar_int(50, 3), 7);
  EXPECT_EQ(var_sysvar_int(50, 4), 0);
  // Element 0 is the count only in 53 and 57. In the value variables it names no parameter and
  // reads 0.
  EXPECT_EQ(var_sysvar_int(50, 0), 0);
  EXPECT_DOUBLE_EQ(var_sysvar_real(51, 3), 7.5);
  EXPECT_DOUBLE_EQ(var_sysvar_real(51, 4), 0.0);
  EXPECT_EQ(sysvar_text(52, 3), "seven");
  // An omitted parameter and one past the count both read as empty text; only 53 tells a caller
  // whether something was given.
  EXPECT_EQ(sysvar_text(52, 2), "");
  EXPECT_EQ(sysvar_text(52, 4), "");
  EXPECT_EQ(var_sysvar_int(57, 0), 2);
  EXPECT_EQ(var_sysvar_int(57, 2), 1);
  EXPECT_EQ(var_sysvar_int(57, 3), 0);
  EXPECT_EQ(var_sysvar_int(54, 2), 20);
  EXPECT_EQ(var_sysvar_int(54, 3), 0);
  EXPECT_DOUBLE_EQ(var_sysvar_real(55, 1), 1.5);
  EXPECT_EQ(sysvar_text(56, 2), "twenty");
  // A frame whose count says more than the 16 it holds reads nothing past them.
  f->param_count = 200;
  EXPECT_EQ(var_sysvar_int(50, 17), 0);
  EXPECT_EQ(var_sysvar_int(53, 100), 0);
  // The task's own parameters, bounded by the 16 the task holds.
  EXPECT_EQ(var_sysvar_int(58, 2), 12);
  EXPECT_EQ(var_sysvar_int(58, 17), 0);
  EXPECT_DOUBLE_EQ(var_sysvar_real(59, 1), 1.25);
  EXPECT_EQ(sysvar_text(60, 1), "first");
  EXPECT_EQ(sysvar_text(60, 2), "");
  EXPECT_EQ(sysvar_text(60, 99), "");
  EXPECT_EQ(sysvar_text(115, 0), "SYSTEM");

  // 116 counts the nodes directly under the task tree's root.
  ObjectNode* saved_root = task_tree_root;
  ObjectNode root{};
  root.child_count = 2;
  // The root is a local object, so the saved pointer has to go back before the test returns. In
  // between, a null root is expected to count 0 children.
  task_tree_root = &root;
  EXPECT_EQ(var_sysvar_int(116, 0), 2);
  task_tree_root = nullptr;
  EXPECT_EQ(var_sysvar_int(116, 0), 0);
  task_tree_root = saved_root;
}

TEST_F(SystemVariablesTest, WindowsAndRequests) {
  for (int w = 0; w < 4; ++w) {
    window_objects[w].mouse_x = 10 + w;
    window_objects[w].mouse_y = 20 + w;
  }
  // Numbers 124 to 127 are the mouse x of windows 0 to 3, and 123 gives window 0 as well. Numbers
  // 128 to 132 repeat the pattern for y.
  const std::pair<int32_t, int64_t> mouse[] = {{123, 10}, {124, 10}, {125, 11}, {126, 12}, {127, 13},
                                               {128, 20}, {129, 20}, {130, 21}, {131, 22}, {132, 23}};
  for (auto [n, value] : mouse) EXPECT_EQ(var_sysvar_int(n, 0), value) << n;
  for (int w = 0; w < 4; ++w) window_objects[w].mouse_x = window_objects[w].mouse_y = 0;

  // The request fields and the last menu command, key and button are
  // written by the window procedure and cleared by the scripts.
  maximize_request = 2;
  minimize_request = 3;
  close_request = 1;
  caption_double_click = 4;
  last_menu_command = 30001;
  last_key_down = 65;
  last_mouse_button = 4;
  const std::pair<int32_t, int64_t> fields[] = {{107, 2},     {108, 3},  {109, 1}, {110, 4},
                                                {122, 30001}, {135, 65}, {136, 4}};
  // Each number is read, cleared by writing 0 and read again. The second read shows that the write
  // reached the same field the first one came from.
  for (auto [n, value] : fields) {
    EXPECT_EQ(var_sysvar_int(n, 0), value) << n;
    EXPECT_EQ(var_sysvar_write_int(n, 0, 0), 0);
    EXPECT_EQ(var_sysvar_int(n, 0), 0) << n;
  }
  // Only the low byte of a request is stored.
  EXPECT_EQ(var_sysvar_write_int(107, 0, 0x102), 0);
  EXPECT_EQ(var_sysvar_int(107, 0), 2);
  maximize_request = 0;
  EXPECT_TRUE(messages().empty());
}

TEST_F(SystemVariablesTest, KeyVariablesNameTheirSlots) {
  key_variable_map[0] = 13;
  key_variable_map[127] = 200;
  key_variable_map[128] = 201;
  // The thousands tell which counter was read and the remainder which slot, so one compared number
  // checks both.
  for (int s = 0; s < kKeySlots; ++s) {
    key_input_state.hold[s] = 10000 + s;
    key_input_state.press[s] = 20000 + s;
  }
  struct Case {
    int32_t n;
    int64_t i;
    int64_t hold_slot;   // slot whose hold counter is read
    int64_t press_slot;  // for the press-counter twin (n + 134), -1 when none
  };
  // Numbers 137 to 265 go through key_variable_map[n - 137] and ignore the element, as 264 at
  // element 5 shows. A joystick takes 36 slots from 384 on: four directions, then 32 buttons.
  // Numbers 266 to 269 read slot 384 + 36 * i + (n - 266), so 267 at element 2 is 384 + 72 + 1.
  // Number 270 packs joystick and button into one index, i / 32 and i % 32, so 33 is joystick 1,
  // button 1.
  const Case cases[] = {
      {137, 0, 13, 13},
      {137 + 127, 5, 200, 200},
      {265, 0, 201, -1},
      {266, 0, 384, 384},
      {267, 2, 384 + 72 + 1, 384 + 72 + 1},
      {269, 15, 384 + 540 + 3, 384 + 540 + 3},
      {270, 0, 388, 388},
      {270, 33, 388 + 36 + 1, 388 + 36 + 1},
      {270, 511, 388 + 540 + 31, 388 + 540 + 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "[" << c.i << "]");
    EXPECT_EQ(var_sysvar_int(c.n, c.i), 10000 + c.hold_slot);
    // Press counters 271..398 for the first 128 key variables, then 400..404.
    if (c.press_slot >= 0) {
      int32_t press_n = c.n + 134;
      EXPECT_EQ(var_sysvar_int(press_n, c.i), 20000 + c.press_slot);
      // Slot numbers: 405..532 for the key variables, 533..537 for the joysticks.
      int32_t slot_n = c.n <= 264 ? press_n + 134 : press_n + 133;
      EXPECT_EQ(var_sysvar_int(slot_n, c.i), c.press_slot);
    }
  }
  // 399 is the press counter of key variable 128 for writes only.
  EXPECT_EQ(var_sysvar_int(399, 0), 0);
  EXPECT_EQ(var_sysvar_write_int(399, 0, 77), 0);
  // The write goes through key_variable_map[128], which was set to 201 above.
  EXPECT_EQ(key_input_state.press[201], 77);
  // 134 reads slot i directly; element 0 reads 0.
  EXPECT_EQ(var_sysvar_int(134, 5), 10005);
  EXPECT_EQ(var_sysvar_int(134, 0), 0);
  EXPECT_EQ(var_sysvar_int(134, 1024), 0);
  // A joystick slot past the table reads 0.
  EXPECT_EQ(var_sysvar_int(266, 20), 0);
  EXPECT_EQ(var_sysvar_int(270, 32 * 20), 0);
  // The slot number is plain arithmetic and is not cut to the table: it gives 1104 here, though a
  // read of that slot's counter gives 0. Code that uses the result as an index has to check its
  // range.
  EXPECT_EQ(var_sysvar_int(533, 20), 384 + 36 * 20);
  EXPECT_TRUE(messages().empty());
}

TEST_F(SystemVariablesTest, WritingHoldAndPressCounters) {
  // A key that is up keeps only negative values; a key that is down only
  // positive ones.
  key_input_state.transition[13] = 0;
  key_input_state.transition[14] = 2;
  key_variable_map[0] = 13;
  key_variable_map[1] = 14;
  struct Case {
    int32_t n;
    int64_t value, stored;
    int slot;
  };
  // A value of the wrong sign is stored as 0 instead of being refused: 5 written to slot 13, which
  // is up, leaves 0, while -5 stays. Slot 14, which is down, does the reverse.
  const Case cases[] = {
      {137, 5, 0, 13}, {137, -5, -5, 13}, {138, 5, 5, 14}, {138, -5, 0, 14}, {134, -3, -3, 13}, {134, 9, 9, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " := " << c.value);
    // The preset 123 makes an expected 0 meaningful: it shows that the counter was overwritten and
    // not just left alone.
    key_input_state.hold[c.slot] = 123;
    // Number 134 takes the slot itself as its element, while 137 and 138 find theirs through the
    // key map.
    int64_t element = c.n == 134 ? c.slot : 0;
    EXPECT_EQ(var_sysvar_write_int(c.n, element, c.value), 0);
    EXPECT_EQ(key_input_state.hold[c.slot], c.stored);
  }
  // Joystick direction and button slots.
  key_input_state.transition[384 + 36 + 2] = 2;
  EXPECT_EQ(var_sysvar_write_int(268, 1, 8), 0);
  EXPECT_EQ(key_input_state.hold[384 + 36 + 2], 8);
  // Element 35 is joystick 1, button 3, slot 427. Its transition was not set, so it counts as up
  // and keeps the negative value.
  EXPECT_EQ(var_sysvar_write_int(270, 35, -2), 0);
  EXPECT_EQ(key_input_state.hold[388 + 36 + 3], -2);
  // Press counters do not follow the sign rule: slots 427 and 13 are up and still take the
  // positive values 98 and 97.
  EXPECT_EQ(var_sysvar_write_int(402, 1, 99), 0);
  EXPECT_EQ(key_input_state.press[384 + 36 + 2], 99);
  EXPECT_EQ(var_sysvar_write_int(404, 35, 98), 0);
  EXPECT_EQ(key_input_state.press[388 + 36 + 3], 98);
  EXPECT_EQ(var_sysvar_write_int(271, 0, 97), 0);
  EXPECT_EQ(key_input_state.press[13], 97);
  // Writes to slots past the table are ignored.
  EXPECT_EQ(var_sysvar_write_int(266, 100, 1), 0);
  EXPECT_EQ(var_sysvar_write_int(134, 5000, 1), 0);
  EXPECT_TRUE(messages().empty());
  // var_set_input_state directly.
  var_set_input_state(14, 0);
  EXPECT_EQ(key_input_state.hold[14], 0);
  // Both calls use a slot just outside 0 to kKeySlots - 1. No expectation follows them; they are
  // only required to return.
  var_set_input_state(-1, 5);
  var_set_input_state(kKeySlots, 5);
}

TEST_F(SystemVariablesTest, NumbersThatAreNotWritable) {
  // 134 is here because of its element 0: other slots take writes, and a slot past the table is
  // ignored without a message, but element 0 is refused.
  for (int32_t n : {0, 1, 2, 49, 98, 99, 134, 405, 537, 600}) {
    SCOPED_TRACE(n);
    msg_reset_run();
    EXPECT_EQ(var_sysvar_write_int(n, 0, 1), -1);
    EXPECT_EQ(messages(), std::vector<int32_t>({101150}));
    // Besides returning -1 and raising the message, a refused write asks the program to quit.
    EXPECT_EQ(quit_requested.load(), 1);
  }
  for (int32_t n : {12, 93, 115, 119, 120}) {
    SCOPED_TRACE(n);
    msg_reset_run();
    EXPECT_EQ(var_sysvar_write_string(n, 0, "x", 1), -1);
    EXPECT_EQ(messages(), std::vector<int32_t>({101150}));
  }
}

TEST_F(SystemVariablesTest, Texts) {
  program_path = "/games/demo/quolen";
  arguments[1] = "-a";
  arguments[8] = "last";
  // Element 0 is the program path, with '/' turned into '\\'. Elements 1 to 8 are the arguments as
  // they stand, and 9 is past them and empty.
  EXPECT_EQ(sysvar_text(12, 0), "\\games\\demo\\quolen");
  EXPECT_EQ(sysvar_text(12, 1), "-a");
  EXPECT_EQ(sysvar_text(12, 2), "");
  EXPECT_EQ(sysvar_text(12, 8), "last");
  EXPECT_EQ(sysvar_text(12, 9), "");
  arguments[1].clear();
  arguments[8].clear();
  program_path.clear();

  // Folders are Shift-JIS with '\' separators.
  program_folder = "/games/\xE3\x83\x87\xE3\x83\xA2/";  // デモ
  work_folder = "/work/";
  save_path = "/save/";
  appdata_folder = "/home/u/.local/share";
  documents_folder = "/home/u/Documents";
  EXPECT_EQ(sysvar_text(93, 0), "\\games\\\x83\x66\x83\x82\\");  // デモ
  EXPECT_EQ(sysvar_text(94, 0), "\\work\\");
  EXPECT_EQ(sysvar_text(95, 0), "\\save\\");
  // These two folders were set without a closing separator, and the read does not add one.
  EXPECT_EQ(sysvar_text(96, 0), "\\home\\u\\.local\\share");
  EXPECT_EQ(sysvar_text(97, 0), "\\home\\u\\Documents");
  program_folder = work_folder = save_path = appdata_folder = documents_folder = "";

  // One-byte texts.
  EXPECT_EQ(sysvar_text(117, 65), "A");
  // Element 0 would be the byte 0, which is the terminator, so the text is empty.
  EXPECT_EQ(sysvar_text(117, 0), "");
  EXPECT_EQ(sysvar_text(500, 0), "");  // not served
  EXPECT_TRUE(messages().empty());
}

TEST_F(SystemVariablesTest, DroppedFiles) {
  dropped_files = {"a.txt", "b.png", "c.ogg"};
  dropped_file_count = 3;
  EXPECT_EQ(var_sysvar_int(15, 0), 3);
  // Names count from 0, so element 2 is the last of three and element 3 is the first that raises a
  // message.
  EXPECT_EQ(sysvar_text(14, 2), "c.ogg");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(sysvar_text(14, 3), "");
  EXPECT_EQ(messages(), std::vector<int32_t>({107010}));
  // A count written by the script never reaches past the names held.
  msg_reset_run();
  EXPECT_EQ(var_sysvar_write_int(15, 0, 10), 0);
  EXPECT_EQ(var_sysvar_int(15, 0), 3);
  // Lowering the count hides names that are still in the list: "b.png" stays at index 1, but
  // reading it now counts as out of range.
  EXPECT_EQ(var_sysvar_write_int(15, 0, 1), 0);
  EXPECT_EQ(sysvar_text(14, 1), "");
  EXPECT_EQ(messages(), std::vector<int32_t>({107010}));
  // A negative count reads back as 0.
  EXPECT_EQ(var_sysvar_write_int(15, 0, -4), 0);
  EXPECT_EQ(var_sysvar_int(15, 0), 0);
}

TEST_F(SystemVariablesTest, MessageTextAndFolders) {
  auto state = std::make_unique<MessageTextState>();
  // The state starts with every byte zero, so the lengths and counts checked below come from the
  // writes alone.
  std::memset(state.get(), 0, sizeof(MessageTextState));
  message_text_state = state.get();
  // The message holds up to 8191 bytes; a value holds 4095.
  std::string text(6000, 'm');
  ASSERT_EQ(var_sysvar_write_string(112, 0, text.data(), text.size()), 0);
  EXPECT_EQ(state->text_length, 6000);
  // The read cuts the text to 4095 bytes, while text_length above still says 6000: the stored
  // message itself is not shortened.
  EXPECT_EQ(sysvar_text(112, 0), std::string(4095, 'm'));
  std::string longer(9000, 'n');
  ASSERT_EQ(var_sysvar_write_string(112, 0, longer.data(), longer.size()), 0);
  EXPECT_EQ(state->text_length, kMessageTextSize - 1);
  ASSERT_EQ(var_sysvar_write_string(113, 0, "CPR", 3), 0);
  EXPECT_EQ(state->item_count, 3);
  EXPECT_EQ(sysvar_text(113, 0), "CPR");
  message_text_state = nullptr;
  EXPECT_EQ(sysvar_text(112, 0), "");
  // With no message state a read gives empty text, and a write reports success although there is
  // nothing to write to.
  EXPECT_EQ(var_sysvar_write_string(112, 0, "x", 1), 0);

  // Layer and menu folders may be set; folder texts are cut to 255 bytes.
  std::string saved_layer = layer_folder, saved_menu = menu_folder;
  ASSERT_EQ(var_sysvar_write_string(118, 0, "W0/ui", 5), 0);
  // Unlike the folders of numbers 93 to 97, this text comes back as written, with its '/'
  // unchanged.
  EXPECT_EQ(sysvar_text(118, 0), "W0/ui");
  std::string long_folder(300, 'f');
  ASSERT_EQ(var_sysvar_write_string(121, 0, long_folder.data(), long_folder.size()), 0);
  EXPECT_EQ(sysvar_text(121, 0), std::string(255, 'f'));
  // Numbers 119 and 120 refuse writes, so the test fills their buffers directly.
  std::strcpy(sound_folder, "S0");
  std::strcpy(task_folder, "");
  EXPECT_EQ(sysvar_text(119, 0), "S0");
  EXPECT_EQ(sysvar_text(120, 0), "");
  std::strcpy(layer_folder, saved_layer.c_str());
  std::strcpy(menu_folder, saved_menu.c_str());
  EXPECT_TRUE(messages().empty());
}

// The getters, expressions and the assignment reach the system variables
// through their records.
TEST_F(SystemVariablesTest, ThroughRecordsExpressionsAndAssignment) {
  // The records carry the type and shape used by the getters: 117 with 256 elements admits indexes
  // 0 to 255, and an empty list declares a single value.
  declare_int(49, {});
  declare_int(134, {1024});
  declare_real(10, {});
  declare_text(117, {256});
  declare_int(122, {});
  declare_text(118, {});
  declare_real(51, {17});
  EXPECT_EQ(eval_int(expr_var(49)), 999);
  EXPECT_EQ(var_get_int(49, 0), 999);
  EXPECT_DOUBLE_EQ(eval_real(expr_var(10)), 3.141592653589793);
  EXPECT_EQ(eval_text(ExprCode().element(117, {expr_integer(66)})), "B");
  EXPECT_STREQ(var_get_string(117, 67), "C");
  // Elements outside the record's shape are refused before the source is asked.
  EXPECT_EQ(var_get_string(117, 256), nullptr);
  key_input_state.hold[7] = 3;
  EXPECT_EQ(eval_int(ExprCode().element(134, {expr_integer(7)})), 3);

  // Writes: the operator is not used.
  set_args({{0, expr_var(122), 1, 1}, {1, expr_integer(42)}});
  EXPECT_EQ(cmd_assign(), 0);
  EXPECT_EQ(last_menu_command.load(), 42);
  std::string saved = layer_folder;
  set_args({{0, expr_var(118)}, {1, expr_text("W1"), 3}});
  EXPECT_EQ(cmd_assign(), 0);
  EXPECT_STREQ(layer_folder, "W1");
  std::strcpy(layer_folder, saved.c_str());
  // Real records take no write; 49 is not writable.
  set_args({{0, expr_var(10)}, {1, expr_real(1.0), 2}});
  // The write to the real variable reports success and is dropped without a message, while the
  // integer write below returns -1 and raises one.
  EXPECT_EQ(cmd_assign(), 0);
  EXPECT_TRUE(messages().empty());
  set_args({{0, expr_var(49)}, {1, expr_integer(1)}});
  EXPECT_EQ(cmd_assign(), -1);
  EXPECT_EQ(messages(), std::vector<int32_t>({101150}));
  last_menu_command = 0;
}

}  // namespace

namespace {

using CallVariables = InterpreterTest;

// Variables 50 to 53 read the running call's parameters and 54 to 57 the
// results the last return gave it, as a compiled program reads them: inside
// the callee and after the return.
TEST_F(CallVariables, ParametersInsideTheCallResultsAfterTheReturn) {
  // A variable's number and its type code: 1 for integer, 2 for real, 3 for text.
  struct Shape {
    uint16_t number;
    uint8_t type;
  };
  for (Shape v : {Shape{50, 1}, Shape{51, 2}, Shape{52, 3}, Shape{53, 1}, Shape{54, 1}, Shape{55, 2}, Shape{56, 3},
                  Shape{57, 1}}) {
    VariableDefSpec d;
    d.number = v.number;
    d.type = v.type;
    // Seventeen elements make room for index 0, which holds the count in 53 and 57, and for
    // positions 1 to 16.
    d.dims = {17};
    game.variables.push_back(d);
  }
  for (uint16_t n : {1000, 1003, 1006, 1007, 1009}) int_variable(n);
  for (uint16_t n : {1001, 1004}) real_variable(n);
  for (uint16_t n : {1002, 1005}) text_variable(n);
  auto element = [](uint16_t n, int i) { return ExprCode().element(n, {expr_integer(i)}); };
  // Copying into 1003 to 1006 and 1009 comes after the call, so it sees what the return left
  // behind. The long wait at the end holds the script there, so it does not run on past its last
  // command.
  main()
      .label("SYSTEM_START")
      .call("SUB", {5, 2.5, "txt"})
      .assign(expr_ref(1003), ArgValue(element(54, 1)))
      .assign(expr_ref(1004), ArgValue(element(55, 2), kValueReal))
      .assign(expr_ref(1005), ArgValue(element(56, 3), kValueTextInt))
      .assign(expr_ref(1006), ArgValue(element(57, 0)))
      .assign(expr_ref(1009), ArgValue(element(53, 0)))
      .wait(1000000);
  // The callee copies its parameters before it returns, since they can be read only while the call
  // runs. An element is the position among all parameters, not among those of one type: for (5,
  // 2.5, "txt") the real is 51 at element 2 and the text 52 at element 3. Results follow the same
  // rule.
  game.script(1, "sub.txt")
      .label("SUB")
      .assign(expr_ref(1000), ArgValue(element(50, 1)))
      .assign(expr_ref(1001), ArgValue(element(51, 2), kValueReal))
      .assign(expr_ref(1002), ArgValue(element(52, 3), kValueTextInt))
      .assign(expr_ref(1007), ArgValue(element(53, 0)))
      .ret({7, 1.5, "out"});
  load();
  // One pass is enough for the call, the callee's assignments, the return and the caller's copies,
  // because nothing waits before the end of the main script.
  pass();
  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(int_var(1000), 5);
  EXPECT_DOUBLE_EQ(real_var(1001), 2.5);
  EXPECT_EQ(text_var(1002), "txt");
  EXPECT_EQ(int_var(1007), 3) << "three parameters given";
  EXPECT_EQ(int_var(1003), 7);
  EXPECT_DOUBLE_EQ(real_var(1004), 1.5);
  EXPECT_EQ(text_var(1005), "out");
  EXPECT_EQ(int_var(1006), 3) << "three results given";
  EXPECT_EQ(int_var(1009), 0) << "no call runs in the caller";
}

}  // namespace
