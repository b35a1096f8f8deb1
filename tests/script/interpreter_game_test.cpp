// A game run by the engine's own main loop: the demo game's loops, calls and
// second task driven frame by frame through the frame tick on the headless
// backend, whose clock the frame pacing moves.
#include "core/pack_archive.h"
#include "layers/layer_command.h"
#include "layers/layer_tree.h"
#include "layers/message_text_state.h"
#include "platform/clock.h"
#include "shell/frame_tick.h"
#include "shell/input.h"
#include "shell/program_entry.h"
#include "sound/sound_commands.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/support/demo_game.h"
#include "tests/support/text_record.h"

namespace {

constexpr int kTicks = 150;
int ticks = 0;

// The tick's own input step, which also ends the loop after kTicks ticks.
void counted_input_update() {
  input_update_frame();
  if (++ticks == kTicks) app_running = 0;
}

using GameLoop = InterpreterTest;

TEST_F(GameLoop, DemoGameRunsThroughTheMainLoop) {
  qbn_bind_handler(27, cmd_frame_rate);
  snd_bind_handlers();  // its music: nothing to play without a sound tree
  layer_bind_handlers();
  text_bind_handlers();  // its message, appended but not typed out here
  TextRecordFreedAtScopeEnd text_record;
  ASSERT_EQ(text_state_create(), 0);
  ASSERT_EQ(layer_create_root_tree(), 0);
  // Packed, as players get it: the pictures keep their kinds in the pack.
  ASSERT_TRUE(demo_game_program().write_pack(root, "demo.qpf"));
  ASSERT_EQ(pack_build_index(), 0);
  ASSERT_EQ(qbn_load_config(), 0);
  ASSERT_EQ(qbn_load_all(), 0) << message_list();
  frame_counter = 0;
  frames_per_second = 30;
  frame_skip_enabled = 1;
  frame_period_fraction = 0;
  frame_deadline_base = 0;
  frame_tick_steps = frame_tick_default_steps;
  frame_tick_steps.input_update = counted_input_update;
  ticks = 0;
  app_running = 1;
  app_main_loop();

  EXPECT_TRUE(msg_raised_log().empty()) << message_list();
  EXPECT_EQ(quit_requested.load(), 0);
  EXPECT_EQ(frame_counter, static_cast<uint64_t>(kTicks));
  EXPECT_EQ(pass_counter, static_cast<uint64_t>(kTicks));
  // The script set the rate the pacing then kept: 150 frames at 60 per
  // second on the virtual clock.
  EXPECT_EQ(frames_per_second, 60);
  const uint32_t elapsed = plat_time_ms();
  EXPECT_NEAR(elapsed, 2500, 40);
  // The first pass starts the game; every later one counts a frame, and
  // the subroutine leaves the parity of the count.
  EXPECT_EQ(int_var(kDemoFrames), kTicks - 1);
  EXPECT_EQ(int_var(kDemoParity), (kTicks - 1) % 2);
  // The clock task, started in the first pass, counts whole seconds of the
  // virtual clock from its first turn.
  EXPECT_NE(task_node("clock"), nullptr);
  EXPECT_EQ(int_var(kDemoSeconds), 2);
  ScriptTask* system = system_task();
  EXPECT_EQ(system->call_depth, 0);
  EXPECT_EQ(system->block_depth, 0);
  EXPECT_EQ(system->loop_depth, 1);
  frames_per_second = 60;
  frame_tick_steps = frame_tick_default_steps;
  layer_free_subtree(layer_tree_root);
}

}  // namespace
