// The demo game: written packed by the program writer, loaded from its pack
// as a player's game is, and run pass by pass.
#include "tests/support/demo_game.h"

#include <cstring>

#include "core/object_tree.h"
#include "layers/layer_command.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "layers/message_text_state.h"
#include "platform/headless/headless.h"
#include "shell/frame_tick.h"
#include "sound/sound_commands.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/support/text_record.h"

namespace {

using DemoGame = InterpreterTest;

TEST_F(DemoGame, LoadsFromItsPackAndRuns) {
  qbn_bind_handler(27, cmd_frame_rate);
  layer_bind_handlers();
  ASSERT_EQ(layer_create_root_tree(), 0);
  // Its music command goes to the sound commands; without a sound tree they
  // do nothing here.
  snd_bind_handlers();
  // Its message task: the text commands fill the record; nothing types it
  // out here.
  text_bind_handlers();
  TextRecordFreedAtScopeEnd text_record;
  ASSERT_EQ(text_state_create(), 0);
  frames_per_second = 1;
  ASSERT_TRUE(demo_game_program().write_pack(root, "demo.qpf"));
  ASSERT_EQ(pack_build_index(), 0);
  EXPECT_EQ(project_packed, 1);
  ASSERT_EQ(qbn_load_config(), 0);
  EXPECT_EQ(game_width, 640);
  EXPECT_EQ(game_title, "QUOLEN \x83\x66\x83\x82");
  ASSERT_EQ(qbn_load_all(), 0) << message_list();

  // The first pass starts the game and waits; each later pass counts a frame.
  passes(10);
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(frames_per_second, 60);
  EXPECT_EQ(int_var(kDemoFrames), 9);
  EXPECT_EQ(int_var(kDemoParity), 1);
  EXPECT_NE(task_node("clock"), nullptr);
  EXPECT_EQ(int_var(kDemoSeconds), 0);
  plat_headless_set_time(1000);
  passes(1);
  EXPECT_EQ(int_var(kDemoFrames), 10);
  EXPECT_EQ(int_var(kDemoParity), 0);
  EXPECT_EQ(int_var(kDemoSeconds), 1);
  EXPECT_EQ(text_var(kDemoSecondsText), "1");
  EXPECT_EQ(int_var(kDemoLoaded), 1);
  EXPECT_GE(int_var(kDemoDice), 1);
  EXPECT_LE(int_var(kDemoDice), 6);
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(plat_fs_kind("save\\demo.sd", root), plat_fs_file);
  // After a second the message task has its window and the line to type.
  ObjectNode* box = obj_find_path(layer_tree_root, "W0/msgbox", 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(message_text_state->text_layer, box);
  EXPECT_EQ(std::string(message_text_state->text, message_text_state->text_length), kDemoMessage);
  EXPECT_EQ(task("message")->waiting_for_text, 1);
  // The pictures are in their layers, the sprite where the count puts it.
  ObjectNode* sprite = obj_find_path(layer_tree_root, "W0/sprite", 0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(layer_record_of(sprite)->x, demo_sprite_x(10));
  EXPECT_EQ(layer_record_of(obj_find_path(layer_tree_root, "W0/bg", 0))->width, 640);
  // The PNG, JPEG and GIF pictures: sizes, alpha flags, the spinner's frames.
  const LayerRecord* badge = layer_record_of(obj_find_path(layer_tree_root, "W0/badge", 0));
  const LayerRecord* photo = layer_record_of(obj_find_path(layer_tree_root, "W0/photo", 0));
  const LayerRecord* spinner = layer_record_of(obj_find_path(layer_tree_root, "W0/spinner", 0));
  ASSERT_TRUE(badge && photo && spinner);
  EXPECT_EQ(badge->width, 96);
  EXPECT_EQ(badge->alpha, 1);
  EXPECT_EQ(photo->width, 160);
  EXPECT_EQ(photo->height, 120);
  EXPECT_EQ(photo->alpha, 0);
  EXPECT_EQ(spinner->alpha, 1);
  ASSERT_NE(spinner->gif_frames, nullptr);
  EXPECT_NE(spinner->gif_frames[3], nullptr);
  EXPECT_EQ(spinner->gif_frames[4], nullptr);
  // The sprite went through save data into its copy, pixel for pixel.
  const LayerRecord* copy = layer_record_of(obj_find_path(layer_tree_root, "W0/copy", 0));
  const LayerRecord* original = layer_record_of(sprite);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->width, 64);
  ASSERT_EQ(copy->height, 64);
  EXPECT_EQ(std::memcmp(copy->pixels, original->pixels, 64 * 64 * 4), 0);
  EXPECT_EQ(copy->x, kDemoCopyX);
  EXPECT_EQ(copy->alpha, 0);
  layer_free_subtree(layer_tree_root);
  frames_per_second = 60;
}

}  // namespace

namespace {

using SystemStart = InterpreterTest;

TEST_F(SystemStart, SystemTaskStartsAtItsLabel) {
  main().wait(1);
  game.script(1, "boot.txt").wait(1).loop(-1).if_(1).label("SYSTEM_START").wait(1).end_if().loop_end();
  load();
  ObjectNode* node = task_node("SYSTEM");
  ASSERT_NE(node, nullptr);
  const auto* task = static_cast<const ScriptTask*>(node->payload);
  ASSERT_NE(task, nullptr);
  ASSERT_NE(script_table[1], nullptr);
  EXPECT_EQ(task->script, 1);
  EXPECT_EQ(task->next_command, 3);
  EXPECT_EQ(task->block_depth, 1);
  EXPECT_EQ(task->loop_depth, 1);
  EXPECT_EQ(task->handler_arrays, script_table[1]->handler_arrays);
  EXPECT_EQ(task->line_numbers, script_table[1]->line_numbers);
  EXPECT_EQ(script_table[0], nullptr);  // only the start label's script is linked
}

}  // namespace
