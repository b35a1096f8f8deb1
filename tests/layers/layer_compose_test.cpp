// Composition: golden canvases worked out by hand from the blend formulas
// (alike with 1 and 4 workers), the cover, clipping, rule weights and rule
// layers, covered groups, and the window step.
#include <cstdio>

#include "tests/layers/layer_fixture.h"

namespace {

using namespace layertest;

// bg(x, y) = B x, G y, R 0, opaque.
TestImage background() {
  TestImage img(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) img.set(x, y, 0xFF000000u | y << 8 | x);
  return img;
}

using ComposeGolden = LayerWorkersTest;

TEST_P(ComposeGolden, OpaqueAlphaNestedAndOpacity) {
  const TestImage bg = background();
  leaf("bg", 1, bg);
  TestImage spr(3, 2);
  spr.set(0, 0, 0xFFFFFFFF), spr.set(1, 0, 0xFF00FF00), spr.set(2, 0, 0x00808080);
  spr.set(0, 1, 0xFF123456), spr.set(1, 1, 0x00808080), spr.set(2, 1, 0xFFFF0000);
  ObjectNode* s = leaf("spr", 2, spr, -1, 4, true);
  group("g/", 3, 3, 3, 4, 1);
  leaf("g/in", 1, TestImage(2, 2, 0xFFAABBCC), 1, 1);
  ObjectNode* top = leaf("top", 4, TestImage(1, 1, 0xFF4080C0), 7, 5);
  rec(top)->opacity = 64;
  ASSERT_EQ(compose_frame(), 0);

  TestImage want = bg;
  // The sprite at x = -1 starts at its second column; alpha 255 takes the
  // source, alpha 0 keeps the canvas (a pair of pixels: all four bytes).
  want.set(0, 4, 0xFF00FF00);
  want.set(1, 5, 0xFFFF0000);
  // The nested group is drawn opaque: its cleared corners come along.
  for (int y = 1; y <= 3; ++y)
    for (int x = 4; x <= 6; ++x) want.set(x, y, x > 4 && y > 1 ? 0xFFAABBCC : 0);
  // Opacity 64 over (7, 5, 0, 255): B 7 + (192 - 7) * 64 / 256 = 53,
  // G 5 + (128 - 5) * 64 / 256 = 35, R 64 * 64 / 256 = 16.
  want.set(7, 5, 0xFF102335);
  EXPECT_EQ(first_difference(canvas_of(w0_rec()), want), "");

  // Only the dirty rectangle is drawn: the sprite moved one column right
  // marks (-1..2, 4..5), clamped to (0..2, 4..5); the rest keeps a sentinel.
  fill_sentinel();
  layer_invalidate(s);
  rec(s)->x = 0;
  layer_invalidate(s);
  ASSERT_EQ(compose_frame(), 0);
  TestImage moved(8, 6, 0x5EC0FFEE);
  moved.set(0, 4, 0xFFFFFFFF), moved.set(1, 4, 0xFF00FF00);
  // The third pixel of a row of three is a single one: colour bytes only.
  moved.set(2, 4, bg.at(2, 4));
  moved.set(0, 5, 0xFF123456), moved.set(1, 5, bg.at(1, 5)), moved.set(2, 5, 0xFFFF0000);
  EXPECT_EQ(first_difference(canvas_of(w0_rec()), moved), "");
}

TEST_P(ComposeGolden, HardAndSoftRules) {
  leaf("bg", 1, TestImage(8, 6, 0xFF646464));
  TestImage rule(4, 1);
  rule.set(0, 0, 0x10101010), rule.set(1, 0, 0xF0F0F0F0), rule.set(2, 0, 0x80808080), rule.set(3, 0, 0x7F7F7F7F);
  rec(leaf("rule", 0, rule))->visible = 0;
  const TestImage src(4, 1, 0xFFC8C8C8);
  struct Child {
    const char* name;
    const char* rule_path;
    int level, softness, opacity;
  };
  const Child children[] = {
      {"hard", "rule", 128, 256, 256},    // row 0
      {"soft", "rule", 128, 64, 256},     // row 1
      {"plain", "rule", 256, 256, 256},   // row 2: level 256 draws without the rule
      {"zero", "rule", 0, 256, 256},      // row 3: level 0 is skipped
      {"absent", "none", 128, 256, 256},  // row 4: no such layer, drawn plainly
      {"empty", "bare", 128, 256, 256},   // row 5: a rule layer without pixels counts as absent
  };
  ObjectNode* bare = obj_create_node(layer_tree_root, "W0/bare", 0, 0);
  obj_attach_layer(bare)->visible = 0;
  int row = 0;
  for (const Child& c : children) {
    LayerRecord* r = rec(leaf(c.name, 2 + row, src, 0, row));
    std::strcpy(r->rule_path.data(), c.rule_path);
    r->rule_level = static_cast<int16_t>(c.level);
    r->rule_softness = static_cast<int16_t>(c.softness);
    r->opacity = static_cast<int16_t>(c.opacity);
    ++row;
  }
  ASSERT_EQ(compose_frame(), 0);
  EXPECT_TRUE(raised().empty());
  TestImage want(8, 6, 0xFF646464);
  // Hard, level 128: rule bytes of 128 and above take the source.
  want.set(1, 0, 0xFFC8C8C8), want.set(2, 0, 0xFFC8C8C8);
  // Soft, level 128, softness 64: weight clamp(32 r - 3968, 0, 255) + 1 per
  // byte, d + s*w/256 - d*w/256: r 0x10 -> 1 (100), 0xF0 -> 256 (200),
  // 0x80 -> 129 (100 + 100 - 50 = 150), 0x7F -> 97 (100 + 75 - 37 = 138).
  want.set(1, 1, 0xFFC8C8C8), want.set(2, 1, 0xFF969696), want.set(3, 1, 0xFF8A8A8A);
  for (int x = 0; x < 4; ++x) want.set(x, 2, 0xFFC8C8C8), want.set(x, 4, 0xFFC8C8C8), want.set(x, 5, 0xFFC8C8C8);
  EXPECT_EQ(first_difference(canvas_of(w0_rec()), want), "");
}

INSTANTIATE_TEST_SUITE_P(Workers, ComposeGolden, ::testing::Values(1, 4));

using ComposeTest = LayerTest;

TEST_F(ComposeTest, ClippingGivesTheIntersectionInEveryCase) {
  LayerRecord parent;
  parent.dirty_left = 2, parent.dirty_top = 3, parent.dirty_right = 10, parent.dirty_bottom = 8;
  struct Case {
    int64_t x, y;
    int32_t w, h;
    LayerClipValues want;
  };
  const Case cases[] = {
      {4, 4, 3, 2, {0, 0, 4, 4, 3, 2}},      // inside
      {-3, 4, 7, 2, {5, 0, 2, 4, 2, 2}},     // left: first source column 5
      {4, 1, 2, 4, {0, 2, 4, 3, 2, 2}},      // top
      {9, 4, 5, 2, {0, 0, 9, 4, 2, 2}},      // right
      {4, 7, 2, 6, {0, 0, 4, 7, 2, 2}},      // bottom
      {-1, -1, 20, 20, {3, 4, 2, 3, 9, 6}},  // all four sides
  };
  for (const Case& c : cases) {
    LayerRecord child;
    child.x = c.x, child.y = c.y, child.width = c.w, child.height = c.h;
    int overlap = 0;
    if (c.x < 2) overlap |= kOverlapLeft;
    if (c.y < 3) overlap |= kOverlapTop;
    if (c.x + c.w - 1 > 10) overlap |= kOverlapRight;
    if (c.y + c.h - 1 > 8) overlap |= kOverlapBottom;
    const LayerClipValues v = layer_clip_child(parent, child, overlap);
    EXPECT_EQ(v.source_x, c.want.source_x) << c.x << "," << c.y;
    EXPECT_EQ(v.source_y, c.want.source_y) << c.x << "," << c.y;
    EXPECT_EQ(v.destination_x, c.want.destination_x) << c.x << "," << c.y;
    EXPECT_EQ(v.destination_y, c.want.destination_y) << c.x << "," << c.y;
    EXPECT_EQ(v.width, c.want.width) << c.x << "," << c.y;
    EXPECT_EQ(v.height, c.want.height) << c.x << "," << c.y;
  }
}

TEST_F(ComposeTest, RuleWeights) {
  layer_fill_rule_weights(64, 256, 256);
  for (int e = 0; e < 256; ++e) ASSERT_EQ(rule_weight_table[e], e >= 192 ? 256 : 0) << e;
  layer_fill_rule_weights(64, 256, 128);
  EXPECT_EQ(rule_weight_table[191], 0);
  EXPECT_EQ(rule_weight_table[192], 128);
  // Soft: min(((e * S) >> 1) + (S >> 1) * L - 128 S + L, 255) + 1, no lower bound.
  layer_fill_rule_weights(128, 64, 256);
  EXPECT_EQ(rule_weight_table[0], -3967);
  EXPECT_EQ(rule_weight_table[128], 129);
  EXPECT_EQ(rule_weight_table[255], 256);
  layer_fill_rule_weights(128, 64, 128);
  EXPECT_EQ(rule_weight_table[0], -1984);  // (-3967 * 128) >> 8, rounded down
  EXPECT_EQ(rule_weight_table[128], 64);
  layer_fill_rule_weights(200, -8, 256);  // a negative softness runs the same formula
  EXPECT_EQ(rule_weight_table[10], std::min(((10 * -8) >> 1) + (-8 >> 1) * 200 + 8 * 128 + 200, 255) + 1);
}

// The layer under the cover would fail the frame if it were drawn: its rule
// layer has another size.
TEST_F(ComposeTest, ACoverHidesEverythingBelowIt) {
  struct Case {
    const char* what;
    void (*change)(LayerRecord*);
    bool covers;
  };
  const Case cases[] = {
      {"plain", [](LayerRecord*) {}, true},
      {"rule level 256", [](LayerRecord* r) { std::strcpy(r->rule_path.data(), "x"); }, true},
      {"alpha", [](LayerRecord* r) { r->alpha = 1; }, false},
      {"opacity", [](LayerRecord* r) { r->opacity = 255; }, false},
      {"blend mode", [](LayerRecord* r) { r->blend_mode = 1; }, false},
      {"rule", [](LayerRecord* r) { std::strcpy(r->rule_path.data(), "x"), r->rule_level = 255; }, false},
      {"visible 2", [](LayerRecord* r) { r->visible = 2; }, false},
      {"one column short", [](LayerRecord* r) { r->x = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    msg_reset_run();
    start_pool(workers);
    ASSERT_EQ(layer_create_root_tree(), 0);
    leaf("small", 0, TestImage(1, 1, 0xFF000000));
    LayerRecord* under = rec(leaf("under", 1, TestImage(8, 6, 0xFF010101)));
    std::strcpy(under->rule_path.data(), "small");
    under->rule_level = 100;
    c.change(rec(leaf("cover", 2, TestImage(8, 6, 0xFF202020))));
    if (c.covers) {
      ASSERT_EQ(compose_frame(), 0);
      EXPECT_TRUE(raised().empty());
      EXPECT_EQ(first_difference(canvas_of(w0_rec()), TestImage(8, 6, 0xFF202020)), "");
    } else {
      EXPECT_EQ(compose_frame(), -1);
      EXPECT_EQ(raised(), std::vector<int32_t>{100310});
    }
  }
}

// A scene of every job and blend mode, with alpha ramps, negative places and
// a nested group, composes to the same bytes with 1 and 4 workers.
TEST_F(ComposeTest, EveryJobGivesTheSameBytesWithOneAndFourWorkers) {
  std::vector<uint8_t> canvases[2];
  for (int pass = 0; pass < 2; ++pass) {
    start_pool(pass == 0 ? 1 : 4);
    window_objects[0].logical_width = 61;
    window_objects[0].logical_height = 37;
    ASSERT_EQ(layer_create_root_tree(), 0);
    leaf("bg", 0, test_pattern_image(61, 37, 3));
    group("g/", 50, 30, 20, -7, 9);
    leaf("g/a", 1, test_pattern_image(25, 18, 4), 3, -2, true);
    rec(leaf("rule", -1, test_pattern_image(17, 13, 5)))->visible = 0;
    for (int k = 0; k < 19 * 4; ++k) {
      const int mode = k / 4, job = k % 4;
      char name[8];
      std::snprintf(name, sizeof name, "c%d", k);
      LayerRecord* r =
          rec(leaf(name, k + 1, test_pattern_image(17, 13, k + 10), (k * 7) % 50 - 5, (k * 5) % 30 - 4, job & 1));
      r->blend_mode = static_cast<uint8_t>(mode);
      r->opacity = static_cast<int16_t>(k % 3 == 0 ? 256 : 40 + 2 * k);
      if (job & 2) {
        std::strcpy(r->rule_path.data(), "rule");
        r->rule_level = static_cast<int16_t>(20 + 3 * k);
        r->rule_softness = static_cast<int16_t>(k % 2 ? 256 : 16 + k);
      }
    }
    ASSERT_EQ(compose_frame(), 0);
    EXPECT_TRUE(raised().empty());
    const LayerRecord* r = w0_rec();
    canvases[pass].assign(r->pixels, r->pixels + r->width * r->height * 4);
  }
  EXPECT_EQ(canvases[0], canvases[1]);
}

TEST_F(ComposeTest, ADirtyGroupUnderACoverKeepsItsChange) {
  group("msg/", 1, 4, 2);
  ObjectNode* text = leaf("msg/t", 1, TestImage(2, 1, 0xFF111111));
  ObjectNode* cover = leaf("cover", 2, TestImage(8, 6, 0xFF222222));
  ASSERT_EQ(compose_frame(), 0);
  // The text changes while the cover hides it ...
  std::fill_n(reinterpret_cast<uint32_t*>(rec(text)->pixels), 2, 0xFF333333u);
  layer_invalidate(text);
  ASSERT_EQ(compose_frame(), 0);
  // ... and shows once the cover goes.
  rec(cover)->pending_visible = 0;
  rec(cover)->pending_visible_set = 1;
  ASSERT_EQ(compose_frame(), 0);
  TestImage want(8, 6, 0);
  want.set(0, 0, 0xFF333333), want.set(1, 0, 0xFF333333);
  EXPECT_EQ(first_difference(canvas_of(w0_rec()), want), "");
}

TEST_F(ComposeTest, RuleLayerOfAnotherSizeFailsTheFrame) {
  leaf("rule", 0, TestImage(3, 2, 0xFF000000));
  LayerRecord* c = rec(leaf("child", 1, TestImage(3, 1, 0xFFFFFFFF)));
  std::strcpy(c->rule_path.data(), "rule");
  c->rule_level = 10;
  EXPECT_EQ(layer_compose_window(0), -1);
  EXPECT_EQ(raised(), std::vector<int32_t>{100310});
}

TEST_F(ComposeTest, RulePathThatCannotBeNormalisedFailsTheFrame) {
  LayerRecord* c = rec(leaf("child", 1, TestImage(3, 1, 0xFFFFFFFF)));
  // A component longer than any path component may be.
  std::memset(c->rule_path.data(), 'r', 260);
  c->rule_level = 10;
  EXPECT_EQ(layer_compose_window(0), -1);
  EXPECT_EQ(raised(), std::vector<int32_t>{100242});
}

TEST_F(ComposeTest, WindowStep) {
  leaf("a", 1, TestImage(8, 6, 0xFF445566));
  WindowObject& w = window_objects[0];
  w.present_mark = 0;
  // Not shown: nothing composed, no mark.
  w.visible = 0;
  EXPECT_EQ(layer_compose_window(0), 0);
  EXPECT_EQ(w.present_mark, 0);
  EXPECT_EQ(w0_rec()->needs_compose, 1);
  w.visible = 1;
  w0_rec()->visible = 0;
  EXPECT_EQ(layer_compose_window(0), 0);
  EXPECT_EQ(w.present_mark, 0);
  w0_rec()->visible = 1;
  EXPECT_EQ(layer_compose_window(0), 0);
  EXPECT_EQ(w.present_mark, 1);
  EXPECT_EQ(canvas_of(w0_rec()).at(3, 3), 0xFF445566u);
  EXPECT_EQ(w0_rec()->alpha, 1);  // a window's root is composed with alpha
  // Windows without a layer and numbers outside 0..3 do nothing.
  EXPECT_EQ(layer_compose_window(2), 0);
  EXPECT_EQ(layer_compose_window(7), 0);
  quit_requested.store(1);
  EXPECT_EQ(layer_compose_window(0), 1);
}

}  // namespace
