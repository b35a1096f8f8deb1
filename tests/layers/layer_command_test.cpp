// The layer command run from compiled scripts: creation of leaves, shared
// names and groups, images, masks, rule paths, pending changes, positions,
// canvas sizes, crop and extend, the stored fields and the key operators.
#include "layers/layer_command.h"

#include <climits>
#include <functional>

#include "layers/image_loading.h"
#include "tests/layers/layer_fixture.h"
#include "tests/script/interpreter_fixture.h"

namespace {

using namespace layertest;

// The tests compile layer commands into a script, run it through the interpreter and then inspect
// the layer tree, the raised messages and the composed canvases. SetUp gives each script one
// window, a fresh tree and a pack with four images; run() executes the script's first pass. A
// wait(1) inside a script splits it: the test calls frame() to apply and compose what came before
// and clear the dirty marks, then pass() to run the rest, so that the marks found afterwards
// belong to the later commands alone. Window, tree and worker pool are globals, so a second script
// needs TearDown and SetUp first.
class LayerCommandTest : public InterpreterTest {
 protected:
  TestImage picture = test_pattern_image(100, 50, 3);

  void SetUp() override {
    InterpreterTest::SetUp();
    game = GameProgram{};  // also when a test starts over
    ensure_pixel_tables();
    window_objects[0] = WindowObject{};
    window_objects[0].logical_width = 160;
    // The window leaves room around the 100 x 50 picture, so tests can also look at canvas pixels
    // that no layer covers.
    window_objects[0].logical_height = 120;
    window_objects[0].visible = 1;
    ASSERT_TRUE(work_start_pool(1));
    ASSERT_EQ(layer_create_root_tree(), 0);
    layer_bind_handlers();
    // Scripts name images without an extension, such as "bg" for the member bg.png.
    for (int k = 0; k < 4; ++k) image_extension_order[k] = static_cast<uint8_t>(k + 1);
    // Opaque pictures: a QCG of 100 x 50, a BMP mask of the same size with
    // one blue byte of 0x40, a small BMP and a PSD.
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 100; ++x) picture.set(x, y, picture.at(x, y) | 0xFF000000u);
    // Pixels are A, R, G, B from the high byte down, so the mask has blue 0xFF everywhere except
    // 0x40 at (7, 3).
    TestImage mask(100, 50, 0xFF0000FF);
    mask.set(7, 3, 0xFF000040);
    // The kind is set apart from the name: bg.png holds a QCG, and bad.png is marked as a PSD with
    // three bytes that make no image.
    auto member = [](const char* name, std::vector<uint8_t> bytes, uint8_t kind) {
      PackWriterMember m;
      m.name = name;
      m.data = std::move(bytes);
      m.kind = kind;
      return m;
    };
    const std::vector<PackWriterMember> members = {
        member("bg.png", qcg_writer_build(picture), file_kind_qcg),
        member("mask.bmp", bmp_writer_build(mask), file_kind_bmp),
        member("small.bmp", bmp_writer_build(TestImage(4, 4, 0xFF010203)), file_kind_bmp),
        member("bad.png", {1, 2, 3}, file_kind_psd)};
    ASSERT_TRUE(pack_writer_save(root, "img.qpf", pack_writer_build(members)));
  }
  // Some tests call this in the middle and then SetUp again, so it has to leave the globals ready
  // for a new start. The tree is freed while the pool and the interpreter still exist.
  void TearDown() override {
    if (layer_tree_root) layer_free_subtree(layer_tree_root);
    work_stop_pool();
    window_objects[0] = WindowObject{};
    InterpreterTest::TearDown();
  }

  // Runs the commands `body` writes as the SYSTEM task's first pass.
  void run(const std::function<void(ScriptBuilder&)>& body) {
    // Call this once for each SetUp, since it defines the SYSTEM_START label in the main script.
    ScriptBuilder& s = main();
    s.label("SYSTEM_START");
    body(s);
    // The closing loop keeps the task alive after the body, so later calls of pass() still have a
    // script to run.
    s.loop(-1).wait(1).loop_end();
    ASSERT_EQ(pack_build_index(), 0);
    load();
    pass();
  }
  static ScriptBuilder& layer(ScriptBuilder& s, std::vector<NamedArg> args) { return s.cmd("layer", std::move(args)); }
  // The tests pass mode 1 to reach groups and windows and mode 0 to reach leaves.
  static ObjectNode* node(const char* path, uint8_t mode = 0) { return obj_find_path(layer_tree_root, path, mode); }
  static LayerRecord* record(const char* path, uint8_t mode = 0) { return rec(node(path, mode)); }
  static void frame() {
    // Pending changes have to be applied before composing, or the canvas would show the old state.
    // The marks are cleared last, so what is dirty later comes from commands run after this frame.
    layer_apply_pending(layer_tree_root->first_child);
    layer_compose_window(0);
    app_reset_dirty_rects(layer_tree_root->first_child);
  }
  static bool w0_dirty() { return rec(window_objects[0].shown_layer)->needs_compose != 0; }
};

TEST_F(LayerCommandTest, CreatesALeafFromAnImage) {
  run([](ScriptBuilder& s) { layer(s, {{"path", "bg"}, {"image", "bg"}, {"key", 3}, {"x", 5}, {"y", -3}}); });
  EXPECT_TRUE(messages().empty()) << message_list();
  LayerRecord* r = record("W0/bg");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(node("W0/bg")->order_key, 3);
  EXPECT_EQ(r->width, 100);
  EXPECT_EQ(r->height, 50);
  EXPECT_EQ(r->x, 5);
  EXPECT_EQ(r->y, -3);
  EXPECT_EQ(r->alpha, 1);
  frame();
  // Drawn with its alpha: the colour bytes of the opaque picture (the
  // canvas alpha of a single pixel at a row's end is kept).
  const TestImage canvas = canvas_of(rec(window_objects[0].shown_layer));
  // The layer sits at (5, -3), so canvas (cx, cy) shows picture (cx - 5, cy + 3): the first
  // visible row is picture row 3, and the last pixel (99, 49) lands on (104, 46).
  EXPECT_EQ(canvas.at(5, 0) & 0xFFFFFF, picture.at(0, 3) & 0xFFFFFF);
  EXPECT_EQ(canvas.at(104, 46) & 0xFFFFFF, picture.at(99, 49) & 0xFFFFFF);
  EXPECT_EQ(canvas.at(50, 20), picture.at(45, 23));
  // Column 105 is the first one right of the layer and stays empty.
  EXPECT_EQ(canvas.at(105, 0), 0u);
}

TEST_F(LayerCommandTest, AMissingLeafIsReportedOnlyWhenCheckSwitchOneIsOn) {
  run([](ScriptBuilder& s) {
    s.cmd("check", {{"switch1", 0}});
    layer(s, {{"path", "nothing"}, {"x", 4}});
    s.cmd("check", {{"switch1", 1}});
    layer(s, {{"path", "nothing"}, {"x", 4}});
  });
  // The same command runs twice on a missing path; only the run after switch1 was set to 1 raises
  // the message. Neither has an image to create a leaf from, so the window stays without children.
  EXPECT_EQ(messages(), std::vector<int32_t>{101230});
  EXPECT_EQ(window_objects[0].shown_layer->child_count, 0);
}

TEST_F(LayerCommandTest, CreationRefusals) {
  struct Case {
    const char* what;
    std::vector<NamedArg> args;
    int32_t message;  // 0: none, and nothing is made
  };
  const Case cases[] = {
      {"leaf without a key", {{"path", "a"}, {"image", "bg"}}, 100240},
      {"share of a missing layer", {{"path", "a"}, {"share", "nothing"}, {"key", 1}}, 101250},
      {"image on a group path", {{"path", "g/"}, {"image", "bg"}, {"key", 1}}, 101280},
      {"share on a group path", {{"path", "g/"}, {"share", "bg"}, {"key", 1}}, 101280},
      {"group without a height", {{"path", "g/"}, {"width", 10}, {"key", 1}}, 0},
      {"group without a key", {{"path", "g/"}, {"width", 10}, {"height", 8}}, 0},
      {"group of height 0", {{"path", "g/"}, {"width", 10}, {"height", 0}, {"key", 1}}, 0},
      {"image of another kind", {{"path", "a"}, {"image", "bad"}, {"key", 1}}, 100220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is already set up when the loop starts, so each case first takes it down and
    // begins with an empty tree and an empty message list.
    TearDown();
    SetUp();
    run([&](ScriptBuilder& s) { layer(s, c.args); });
    EXPECT_EQ(messages(), c.message ? std::vector<int32_t>{c.message} : std::vector<int32_t>{});
    // This holds in every case: those with a group path must not leave a half-made group behind,
    // and the others never name one.
    EXPECT_EQ(node("W0/g", 1), nullptr);
    // A failed image load ends the engine even though the layer exists.
    if (c.message == 100220) {
      EXPECT_NE(quit_requested.load(), 0);
    }
  }
}

TEST_F(LayerCommandTest, KeyOperators) {
  struct Case {
    uint8_t op;
    int64_t old_key, value, want;
  };
  // Results of -=, *= and /= below 1 become 1: 5 - 10 gives 1, and so does 5 * -2. Division by 0
  // keeps the old key, and so does operator 7.
  const Case cases[] = {
      {0, 5, 10, 10},        {0, 5, -10, -10},              // = is not limited
      {1, 5, 10, 15},        {1, INT64_MAX, 1, INT64_MIN},  // += wraps and is not limited
      {2, 5, 10, 1},         {2, 5, 3, 2},
      {3, 5, 0, 1},          {3, 5, -2, 1},
      {3, INT64_MAX, 2, 1},  // *= wraps to -2, then 1
      {4, 5, 0, 5},          {4, 9, 2, 4},
      {4, INT64_MIN, -1, 1},  // INT64_MIN / -1 wraps
      {7, 5, 10, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layer_apply_key_operator(c.op, c.old_key, c.value, 1), c.want) << int(c.op) << " " << c.old_key;

  // The same rules seen through the script: 5 - 10 ends at 1, and 9 / 0 leaves 9.
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "a"}, {"image", "small"}, {"key", 5}});
    layer(s, {{"path", "b"}, {"image", "small"}, {"key", 9}});
    layer(s, {{"path", "a"}, {"key", with_op(10, kAssignSubtract)}});
    layer(s, {{"path", "b"}, {"key", with_op(0, kAssignDivide)}});
  });
  EXPECT_EQ(node("W0/a")->order_key, 1);
  EXPECT_EQ(node("W0/b")->order_key, 9);
  EXPECT_EQ(window_objects[0].shown_layer->first_child, node("W0/a"));
}

TEST_F(LayerCommandTest, OpacityIsPendingAndBoundedWhateverTheOperator) {
  struct Step {
    ArgValue value;
    int want;
  };
  // Each step starts from the value the one before left: 200 + 100 is cut to 256, 0 - 300 to 0,
  // then 0 + 70 gives 70, and 70 * 10 is cut to 256 again.
  const Step steps[] = {
      {200, 200},
      {with_op(100, kAssignAdd), 256},
      {1000, 256},
      {-5, 0},
      {with_op(-300, kAssignAdd), 0},
      {with_op(70, kAssignAdd), 70},
      {with_op(10, kAssignMultiply), 256},
  };
  std::vector<int16_t> pending;
  std::vector<int16_t> applied;
  // The handler below is a lambda without captures, so it reaches the vectors through static
  // pointers. They are set on each run because the vectors are locals of the test.
  static std::vector<int16_t>* pending_log;
  static std::vector<int16_t>* applied_log;
  pending_log = &pending;
  applied_log = &applied;
  // A probe command between the steps applies the pending change as a frame would.
  qbn_bind_handler(kProbeSlot, [] {
    LayerRecord* r = record("W0/a");
    // No step expects -1, so a command that left no pending change shows up as a mismatch.
    pending_log->push_back(r->pending_opacity_set ? r->pending_opacity : -1);
    // Without this the next relative step would not start from an applied opacity.
    layer_apply_pending(layer_tree_root->first_child);
    applied_log->push_back(r->opacity);
    return 0;
  });
  run([&](ScriptBuilder& s) {
    layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}});
    for (const Step& st : steps) {
      layer(s, {{"path", "a"}, {"opacity", st.value}});
      s.command(kProbeSlot);
    }
  });
  // Checked with ASSERT because the loop below indexes both vectors by step.
  ASSERT_EQ(pending.size(), std::size(steps));
  for (size_t k = 0; k < std::size(steps); ++k) {
    EXPECT_EQ(pending[k], steps[k].want) << k;
    EXPECT_EQ(applied[k], steps[k].want) << k;
  }
}

TEST_F(LayerCommandTest, CropAndExtendKeepTheTopLeftAndPaintBlack) {
  run([](ScriptBuilder& s) { layer(s, {{"path", "a"}, {"image", "bg"}, {"key", 1}, {"width", 120}, {"height", 40}}); });
  EXPECT_TRUE(messages().empty()) << message_list();
  LayerRecord* r = record("W0/a");
  ASSERT_EQ(r->width, 120);
  ASSERT_EQ(r->height, 40);
  // From 100 x 50 to 120 x 40 the bottom ten rows are lost and twenty columns of opaque black are
  // added on the right.
  TestImage want(120, 40, 0xFF000000);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 100; ++x) want.set(x, y, picture.at(x, y));
  EXPECT_EQ(first_difference(canvas_of(r), want), "");
}

TEST_F(LayerCommandTest, CropAndExtendRefusals) {
  struct Case {
    const char* what;
    std::vector<NamedArg> args;
    int32_t message;
  };
  const Case cases[] = {
      {"width alone", {{"path", "a"}, {"image", "bg"}, {"width", 120}}, 100243},
      {"without an image", {{"path", "a"}, {"width", 120}, {"height", 40}}, 100244},
      {"width 0", {{"path", "a"}, {"image", "bg"}, {"width", 0}, {"height", 40}}, 101010},
      {"height -4", {{"path", "a"}, {"image", "bg"}, {"width", 10}, {"height", -4}}, 101010},
      {"width 8193", {{"path", "a"}, {"image", "bg"}, {"width", 8193}, {"height", 4}}, 100010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    run([&](ScriptBuilder& s) {
      // The layer already exists with a valid size when the tested command runs, so a missing key
      // cannot be the reason for the refusal.
      layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}});
      layer(s, c.args);
    });
    EXPECT_EQ(messages(), std::vector<int32_t>{c.message});
    // The size never disagrees with the buffer.
    const LayerRecord* r = record("W0/a");
    // Whatever was refused, the layer must still hold a size that layer_pixel_bytes accepts, since
    // other code works out buffer extents from it.
    EXPECT_GE(layer_pixel_bytes(r->width, r->height), 0);
  }
}

TEST_F(LayerCommandTest, AMaskGivesItsBlueBytesAsAlpha) {
  run([](ScriptBuilder& s) {
    // The mask layer is hidden, which does not stop it from serving as a mask.
    layer(s, {{"path", "m"}, {"image", "mask"}, {"key", 1}, {"show", 0}});
    layer(s, {{"path", "a"}, {"image", "bg"}, {"key", 2}});
    s.wait(1);
    layer(s, {{"path", "a"}, {"mask", "m"}});
    // A mask name that finds no layer raises no message and leaves the alpha from the previous
    // command in place.
    layer(s, {{"path", "a"}, {"mask", "nothing"}});
  });
  // Composing here clears the marks left by creation, so the dirty window checked at the end is
  // due to the mask commands in the second pass.
  frame();
  pass();
  EXPECT_TRUE(messages().empty()) << message_list();
  const LayerRecord* r = record("W0/a");
  EXPECT_EQ(r->alpha, 1);
  EXPECT_EQ(canvas_of(r).at(7, 3) >> 24, 0x40u);
  EXPECT_EQ(canvas_of(r).at(8, 3) >> 24, 0xFFu);
  // The layer is drawn again with its new alpha.
  EXPECT_TRUE(w0_dirty());
}

TEST_F(LayerCommandTest, AMaskOfAnotherSizeShowsTheBoxAndEndsTheEngine) {
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "m"}, {"image", "small"}, {"key", 1}});
    // The mask is 4 x 4 and the picture 100 x 50, so the sizes clash in the same command that
    // creates the layer.
    layer(s, {{"path", "a"}, {"image", "bg"}, {"key", 2}, {"mask", "m"}});
  });
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text_sjis,
            "\x83\x8c\x83\x43\x83\x84\x89\xe6\x91\x9c\x82\xc6\x83\x7d\x83\x58\x83\x4e\x83\x8c\x83\x43\x83\x84\x89\xe6"
            "\x91\x9c\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x88\xd9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x81\x42");
  // The box is not just a warning: the engine is also asked to quit.
  EXPECT_NE(quit_requested.load(), 0);
  EXPECT_EQ(record("W0/a")->alpha, 1);  // the QCG's own alpha flag; no mask applied
}

TEST_F(LayerCommandTest, MovingALeafMarksItsOldAndNewRectangles) {
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "g/"}, {"width", 40}, {"height", 30}, {"key", 1}, {"x", 10}, {"y", 10}});
    layer(s, {{"path", "g/a"}, {"image", "small"}, {"key", 1}, {"x", 1}, {"y", 1}});
    s.wait(1);
    layer(s, {{"path", "g/a"}, {"x", with_op(3, kAssignAdd)}, {"y", 2}});
  });
  frame();
  pass();
  const LayerRecord* g = record("W0/g", 1);
  // The 4 x 4 leaf covered columns 1 to 4 and rows 1 to 4; after x + 3 and y = 2 it covers columns
  // 4 to 7 and rows 2 to 5. The union is 1 to 7 by 1 to 5, with both edges inclusive.
  EXPECT_EQ(g->dirty_left, 1);
  EXPECT_EQ(g->dirty_top, 1);
  EXPECT_EQ(g->dirty_right, 7);
  EXPECT_EQ(g->dirty_bottom, 5);
  // The group's own rectangle in W0.
  const LayerRecord* w = rec(window_objects[0].shown_layer);
  // In the window the change counts as the whole group, not just the leaf's part: from x = 10 over
  // 40 columns to 49.
  EXPECT_EQ(w->dirty_left, 10);
  EXPECT_EQ(w->dirty_right, 49);
}

TEST_F(LayerCommandTest, MovingAGroupMarksItAndItsAncestorsWhole) {
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "g/"}, {"width", 40}, {"height", 30}, {"key", 1}});
    layer(s, {{"path", "g/h/"}, {"width", 8}, {"height", 6}, {"key", 1}, {"x", 30}, {"y", 20}});
    s.wait(1);
    layer(s, {{"path", "g/h/"}, {"x", with_op(-100, kAssignAdd)}});
  });
  frame();
  pass();
  // Unlike a moved leaf, a moved group marks the full width of itself and of every ancestor, from
  // 0 to width - 1.
  for (const char* p : {"W0/g/h", "W0/g", "W0"}) {
    const LayerRecord* r = record(p, 1);
    EXPECT_EQ(r->needs_compose, 1) << p;
    EXPECT_EQ(r->dirty_left, 0) << p;
    EXPECT_EQ(r->dirty_right, r->width - 1) << p;
  }
  // 30 - 100: a position may go negative and is not limited to the parent's area.
  EXPECT_EQ(record("W0/g/h", 1)->x, -70);
  // Positions keep their low 32 bits.
  TearDown();
  SetUp();
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}, {"x", ArgValue(int64_t{0x100000005})}});
  });
  EXPECT_EQ(record("W0/a")->x, 5);
}

TEST_F(LayerCommandTest, AGroupGetsANewCanvasComposedAtOnce) {
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "g/"}, {"width", 10}, {"height", 8}, {"key", 1}});
    // At x = 12 the leaf lies outside the group's first width of 10, so it can appear only on a
    // canvas remade at the new width.
    layer(s, {{"path", "g/a"}, {"image", "small"}, {"key", 1}, {"x", 12}, {"show", 1}});
    layer(s, {{"path", "g/"}, {"width", 20}, {"height", 0}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  const LayerRecord* g = record("W0/g", 1);
  // The height of 0 is ignored; the width takes, and the canvas is composed
  // before the command ends.
  ASSERT_EQ(g->width, 20);
  ASSERT_EQ(g->height, 8);
  // The test never calls frame(), so whatever is on this canvas was composed by the command
  // itself.
  const TestImage canvas = canvas_of(g);
  // The leaf is four pixels wide and fills columns 12 to 15; column 11 beside it stays empty.
  EXPECT_EQ(canvas.at(12, 0), 0xFF010203u);
  EXPECT_EQ(canvas.at(15, 3), 0xFF010203u);
  EXPECT_EQ(canvas.at(11, 0), 0u);
  EXPECT_EQ(g->whole_change, 0);  // consumed by that composition
  // A pending change of the whole tree was applied on the way.
  EXPECT_EQ(record("W0/g/a")->pending_visible_set, 0);
}

TEST_F(LayerCommandTest, StoredFieldsAreBoundedAndMarkTheLayer) {
  // Longer than the 260 bytes the record keeps, so the end of the path is cut.
  std::string long_path(300, 'r');
  run([&](ScriptBuilder& s) {
    // Hidden, so that its rule path (naming nothing) is never looked up.
    layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}, {"show", 0}});
    // The first wait lets frame() clear the marks of creation; the second one below sets the user
    // values apart, so that their effect on the dirty state can be seen alone.
    s.wait(1);
    layer(s, {{"path", "a"},
              {"transform1", 150},
              {"transform4", -2},
              {"user_real1", 3},
              {"user_real2", -7},
              {"texture1", 11},
              {"texture2", -12},
              {"saturation", 1000},
              {"tone", -1},
              {"user_byte", 0x1FF},
              {"second_name", "\x82\xa0name"},
              {"shader", 300},
              {"resize_in_place", 5},
              {"rule_level", 300},
              {"rule_softness", 0x12345},
              {"blend", 0x113},
              {"rule", long_path}});
    // Both run in the same pass as the command above: user_real1 goes from 3 to 6, and tone is set
    // again, this time above its upper bound.
    layer(s, {{"path", "a"}, {"user_real1", with_op(2, kAssignMultiply)}, {"tone", 0x2000000}});
    s.wait(1);
    layer(s, {{"path", "a"}, {"user1", 5}, {"user2", with_op(-3, kAssignSubtract)}});
  });
  frame();
  pass();
  const LayerRecord* r = record("W0/a");
  // Checked before the next frame(), which clears the mark.
  EXPECT_TRUE(w0_dirty());
  EXPECT_EQ(r->transform[0], 150);
  EXPECT_EQ(r->transform[3], -2);
  EXPECT_EQ(r->user_reals[0], 6.0f);
  EXPECT_EQ(r->user_reals[1], -7.0f);
  EXPECT_EQ(r->texture_value1, 11);
  EXPECT_EQ(r->texture_value2, -12);
  // The levels are limited to a maximum, 1000 and 300 both to 256, while rule_softness keeps its
  // low 16 bits (0x12345 becomes 0x2345) and blend its low byte (0x113 becomes 0x13).
  EXPECT_EQ(r->saturation, 256);
  EXPECT_EQ(r->tone, 0x1000000);
  EXPECT_EQ(r->user_byte, 0xFF);
  EXPECT_STREQ(r->second_name.data(), "\x82\xa0name");
  EXPECT_EQ(r->shader_level, 256);
  EXPECT_EQ(r->in_place_resize, 1);
  EXPECT_EQ(r->rule_level, 256);
  EXPECT_EQ(r->rule_softness, 0x2345);
  EXPECT_EQ(r->blend_mode, 0x13);
  EXPECT_EQ(std::string(r->rule_path.data()), std::string(260, 'r'));
  // User values are stored and mark nothing.
  frame();
  pass();
  EXPECT_TRUE(messages().empty()) << message_list();
  EXPECT_EQ(r->user_value1, 5);
  // The value starts at 0, and 0 - (-3) gives 3.
  EXPECT_EQ(r->user_value2, 3);
  EXPECT_FALSE(w0_dirty());
  EXPECT_EQ(r->tone, 0x1000000);
}

TEST_F(LayerCommandTest, ASharedNameShowsTheSameLayer) {
  run([](ScriptBuilder& s) {
    layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}});
    layer(s, {{"path", "b"}, {"share", "a"}, {"key", 2}, {"x", 30}});
  });
  EXPECT_TRUE(messages().empty()) << message_list();
  ASSERT_NE(record("W0/b"), nullptr);
  // Two nodes point to one record, which is counted twice. The x given through b is therefore also
  // the x of a.
  EXPECT_EQ(record("W0/b"), record("W0/a"));
  EXPECT_EQ(record("W0/a")->ref_count, 2);
  EXPECT_EQ(record("W0/a")->x, 30);
}

TEST_F(LayerCommandTest, TextsAreTakenWhole) {
  // A second name and a rule path of 260 double-byte bytes are cut between
  // characters, never inside one.
  std::string name;
  // 140 characters of two bytes make 280 bytes, and 260 of them hold exactly 130 whole characters.
  for (int k = 0; k < 140; ++k) name += "\x82\xa0";
  run([&](ScriptBuilder& s) {
    layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}, {"second_name", name}, {"rule", name}});
  });
  EXPECT_EQ(std::string(record("W0/a")->second_name.data()), name.substr(0, 260));
  EXPECT_EQ(std::string(record("W0/a")->rule_path.data()), name.substr(0, 260));
  // The single byte in front shifts every pair: 260 bytes would end in the middle of a character,
  // so the cut falls at 1 + 2 * 129 = 259.
  std::string odd = "x" + name;
  TearDown();
  SetUp();
  run([&](ScriptBuilder& s) { layer(s, {{"path", "a"}, {"image", "small"}, {"key", 1}, {"second_name", odd}}); });
  EXPECT_EQ(std::string(record("W0/a")->second_name.data()), odd.substr(0, 259));
}

}  // namespace
