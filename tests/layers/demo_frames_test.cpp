// The demo game run by the frame tick on the headless backend: its script
// shows the background and the sprite with the layer command and moves the
// sprite; the presented frame is the background with the sprite's opaque
// pixels at the place the frame count gives.
#include "core/pack_archive.h"
#include "layers/layer_command.h"
#include "script/expression_eval.h"
#include "shell/frame_tick.h"
#include "tests/layers/layer_fixture.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/shell/engine_reset.h"
#include "tests/support/demo_game.h"

namespace {

using namespace layertest;

class DemoFrames : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    reset_engine_state();
    ensure_pixel_tables();
  }
  void TearDown() override {
    if (layer_tree_root) layer_free_subtree(layer_tree_root);
    work_stop_pool();
    reset_engine_state();
    InterpreterTest::TearDown();
  }
};

TEST_F(DemoFrames, PresentedFrameShowsTheBackgroundAndTheMovingSprite) {
  ASSERT_TRUE(demo_game_program().write_pack(root, "demo.qpf"));
  ASSERT_EQ(pack_build_index(), 0);
  ASSERT_EQ(qbn_load_config(), 0);
  // The start-up's part: window 0 of the game's size, the layer tree, the
  // handlers and the workers.
  WindowObject& w = window_objects[0];
  w.logical_width = game_width;
  w.logical_height = game_height;
  w.visible = 1;
  PlatWindowDesc desc;
  desc.width = game_width;
  desc.height = game_height;
  w.handle = plat_window_create(desc);
  ASSERT_NE(w.handle, 0u);
  ASSERT_TRUE(work_start_pool(4));
  ASSERT_EQ(layer_create_root_tree(), 0);
  qbn_bind_handler(27, cmd_frame_rate);
  layer_bind_handlers();
  ASSERT_EQ(qbn_load_all(), 0) << message_list();

  for (int k = 0; k < 40; ++k) ASSERT_EQ(app_frame_tick(), 0) << message_list();
  EXPECT_TRUE(messages().empty()) << message_list();
  const int64_t frames = int_var(kDemoFrames);
  EXPECT_GT(frames, 30);

  TestImage want = demo_background_image();
  const TestImage sprite = demo_sprite_image();
  const int32_t sx = demo_sprite_x(frames);
  for (int32_t y = 0; y < sprite.height; ++y)
    for (int32_t x = 0; x < sprite.width; ++x)
      if (sprite.at(x, y) >> 24) want.set(sx + x, kDemoSpriteY + y, sprite.at(x, y));
  const PlatHeadlessWindow shown = plat_headless_window(w.handle);
  EXPECT_TRUE(shown.visible);
  ASSERT_EQ(shown.frame_width, 640);
  ASSERT_EQ(shown.frame_height, 480);
  EXPECT_EQ(first_difference(test_image_from(shown.frame.data(), 640, 480), want), "");
  // A frame is presented whenever the sprite moved.
  EXPECT_GE(shown.present_count, 30u);
}

}  // namespace
