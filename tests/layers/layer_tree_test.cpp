// The layer tree: the start-up shape, invalidation and growing to the root,
// pending changes, the reset, group creation, swapping and freeing.
#include <cstdio>

#include "layers/frame_hooks.h"
#include "tests/layers/layer_fixture.h"

namespace {

using namespace layertest;

// Runs the tree through the shared fixture, where W0 is 8 by 6 in window 0. Most tests finish a
// frame with compose_frame first, so that what they then read was marked by their own change
// alone. Rectangles include their right and bottom edges: a width of 4 at x = 6 covers 6..9. A
// record has two of them, the dirty one for changes waiting to be composed and the update one for
// the area to show, and Box lets either be compared in one expectation.
struct Box {
  int64_t left, top, right, bottom;
  bool operator==(const Box&) const = default;
};
Box dirty_of(const LayerRecord* r) { return {r->dirty_left, r->dirty_top, r->dirty_right, r->dirty_bottom}; }
Box update_of(const LayerRecord* r) { return {r->update_left, r->update_top, r->update_right, r->update_bottom}; }

using LayerTreeTest = LayerTest;

TEST_F(LayerTreeTest, StartUpTreeShowsW0InWindow0) {
  ASSERT_NE(layer_tree_root, nullptr);
  const LayerRecord* root = rec(layer_tree_root);
  EXPECT_EQ(root->width, 8);
  EXPECT_EQ(root->height, 6);
  EXPECT_EQ(root->x, 0);
  EXPECT_EQ(root->pixels, nullptr);
  EXPECT_EQ(root->visible, 0);  // zero-filled, not a layer's defaults
  EXPECT_EQ(root->opacity, 0);
  // Mode 1 looks for a group and mode 0 for a leaf, so the same path can give a node in one mode
  // and null in the other.
  ObjectNode* w = find("W0", 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w, window_objects[0].shown_layer);
  EXPECT_EQ(w->order_key, 1);
  EXPECT_EQ(w->group_flag, 1);
  EXPECT_STREQ(layer_folder, "W0");
  const LayerRecord* r = rec(w);
  EXPECT_EQ(r->width, 8);
  EXPECT_EQ(r->height, 6);
  EXPECT_EQ(r->window_root_mark, 1);
  EXPECT_EQ(r->visible, 1);
  TestImage black(8, 6, 0);
  EXPECT_EQ(first_difference(canvas_of(r), black), "");
  // Made again, the tree is rebuilt (the old one freed).
  ASSERT_EQ(layer_create_root_tree(), 0);
  // W0 is looked up afresh because the pointers taken above belong to the freed tree.
  EXPECT_NE(find("W0", 1), nullptr);
}

TEST_F(LayerTreeTest, InvalidationRecordsEachLevelsRectangleUpToTheRoot) {
  ObjectNode* g = group("g/", 1, 20, 20, 3, -2);
  // Creating the group marked W0 already; this frame clears that, so the counts and boxes below
  // come from the leaf alone.
  compose_frame();
  ObjectNode* a = leaf("g/a", 1, TestImage(4, 5), 6, 7);
  const LayerRecord* gr = rec(g);
  EXPECT_EQ(gr->needs_compose, 1);
  EXPECT_EQ(gr->dirty_count, 1);
  // The box is in the group's own coordinates: 6 + 4 - 1 = 9 and 7 + 5 - 1 = 11.
  EXPECT_EQ(dirty_of(gr), (Box{6, 7, 9, 11}));
  // One level up the rectangle is the group's own in W0, not the leaf's.
  EXPECT_EQ(dirty_of(w0_rec()), (Box{3, -2, 22, 17}));
  EXPECT_EQ(w0_rec()->needs_compose, 1);

  // A second, disjoint rectangle in the same frame: their bounding box.
  rec(a)->x = 0;
  rec(a)->y = 0;
  // The leaf now covers (0..3, 0..4), joined with the earlier (6..9, 7..11). The old place has to
  // stay in the box, or the leaf's former pixels would not be redrawn. The count stays at 1, as
  // joining is not a new entry.
  layer_invalidate(a);
  EXPECT_EQ(dirty_of(gr), (Box{0, 0, 9, 11}));
  EXPECT_EQ(gr->dirty_count, 1);

  // A child wholly left of or above its parent marks nothing at that level.
  compose_frame();
  // Each place only just misses the 20 x 20 group: 4 columns at x = -4 end at -1, 5 rows at y = -5
  // end at -1, and 20 is one past the last column or row.
  for (auto [x, y] : {std::pair{-4, 0}, std::pair{0, -5}, std::pair{20, 0}, std::pair{0, 20}}) {
    rec(a)->x = x;
    rec(a)->y = y;
    layer_invalidate(a);
    EXPECT_EQ(gr->needs_compose, 0) << x << "," << y;
    EXPECT_EQ(gr->dirty_valid, 0);
  }
  EXPECT_EQ(layer_invalidate(nullptr), 0);
}

TEST_F(LayerTreeTest, PositionsUseTheirLow32Bits) {
  ObjectNode* a = leaf("a", 1, TestImage(2, 2));
  compose_frame();
  rec(a)->x = (int64_t{5} << 32) | 3;  // low 32 bits: 3
  rec(a)->y = (int64_t{1} << 33) - 1;  // low 32 bits: -1
  layer_invalidate(a);
  // Taken as full 64-bit values, both coordinates would lie far outside W0 and nothing would be
  // marked.
  EXPECT_EQ(dirty_of(w0_rec()), (Box{3, -1, 4, 0}));
}

// Each level gets a box from its own size, whatever its position: inner, 10 x 8, gives (0..9,
// 0..7) although it sits at (12, 6). layer_invalidate differs in passing up only the child's
// rectangle.
TEST_F(LayerTreeTest, GrowingToTheRootMarksEveryLevelWhole) {
  ObjectNode* outer = group("o/", 1, 30, 20, -5, -5);
  ObjectNode* inner = group("o/i/", 1, 10, 8, 12, 6);
  compose_frame();
  layer_grow_dirty_to_root(inner);
  EXPECT_EQ(dirty_of(rec(inner)), (Box{0, 0, 9, 7}));
  EXPECT_EQ(dirty_of(rec(outer)), (Box{0, 0, 29, 19}));
  EXPECT_EQ(dirty_of(w0_rec()), (Box{0, 0, 7, 5}));
  for (ObjectNode* n : {inner, outer, w0()}) {
    EXPECT_EQ(rec(n)->needs_compose, 1);
    EXPECT_EQ(rec(n)->dirty_valid, 1);
    EXPECT_EQ(rec(n)->dirty_count, 1);
  }
  // Again within the frame: the box stays whole and the count grows.
  layer_grow_dirty_to_root(inner);
  EXPECT_EQ(rec(outer)->dirty_count, 2);
  EXPECT_EQ(dirty_of(rec(outer)), (Box{0, 0, 29, 19}));
}

TEST_F(LayerTreeTest, PendingChangesApplyOnceAndInvalidate) {
  ObjectNode* g = group("g/", 1, 4, 4, 2, 1);
  ObjectNode* a = leaf("g/a", 1, TestImage(2, 2), 1, 1);
  compose_frame();
  LayerRecord* r = rec(a);
  // The same value pending changes nothing and marks nothing.
  r->pending_visible = 1, r->pending_visible_set = 1;
  r->pending_opacity = 256, r->pending_opacity_set = 1;
  layer_apply_pending(layer_tree_root->first_child);
  // The set flags are cleared even when the value is unchanged, so a request is used up by the
  // first pass.
  EXPECT_EQ(r->pending_visible_set, 0);
  EXPECT_EQ(r->pending_opacity_set, 0);
  EXPECT_EQ(rec(g)->needs_compose, 0);

  // Hiding the leaf must still mark its place, because the group has to be redrawn without it.
  r->pending_visible = 0, r->pending_visible_set = 1;
  r->pending_opacity = 100, r->pending_opacity_set = 1;
  layer_apply_pending(layer_tree_root->first_child);
  EXPECT_EQ(r->visible, 0);
  EXPECT_EQ(r->opacity, 100);
  EXPECT_EQ(rec(g)->needs_compose, 1);
  EXPECT_EQ(dirty_of(rec(g)), (Box{1, 1, 2, 2}));
}

TEST_F(LayerTreeTest, ResetEmptiesTheBookkeepingButKeepsTheRectangle) {
  ObjectNode* g = group("g/", 1, 4, 4);
  leaf("g/a", 1, TestImage(2, 2), 1, 1);
  // The window is composed directly because compose_frame would also reset the update rectangle
  // before it could be read.
  ASSERT_EQ(layer_compose_window(0), 0);
  EXPECT_EQ(update_of(w0_rec()), (Box{0, 0, 7, 5}));  // the new group marked W0 whole
  app_reset_dirty_rects(layer_tree_root->first_child);
  for (ObjectNode* n : {w0(), g, find("W0/g/a")}) {
    const LayerRecord* r = rec(n);
    EXPECT_EQ(r->dirty_count, 0);
    EXPECT_EQ(r->needs_compose, 0);
    EXPECT_EQ(r->dirty_valid, 0);
    // The empty box is inside out, so that joining any rectangle by minimum and maximum gives just
    // that rectangle.
    EXPECT_EQ(update_of(r), (Box{999999999, 999999999, -999999999, -999999999}));
  }
  // The old rectangle is still there after the reset, so it means something only while dirty_valid
  // is set.
  EXPECT_EQ(dirty_of(rec(g)), (Box{0, 0, 3, 3}));
}

TEST_F(LayerTreeTest, GroupCreationFailuresLeaveNoNode) {
  struct Case {
    const char* path;
    int64_t width, height;
    std::vector<int32_t> messages;
  };
  // The cases are a null path, a missing parent folder, a width one above the limit of 8192, and
  // sides below 1.
  const Case cases[] = {
      {nullptr, 4, 4, {900020}},   {"W0/missing/g", 4, 4, {100230}}, {"W0/wide", 8193, 4, {100010}},
      {"W0/flat", 4, 0, {100010}}, {"W0/narrow", -1, 4, {100010}},
  };
  for (const Case& c : cases) {
    msg_reset_run();
    plat_headless_reset();
    EXPECT_EQ(layer_create_group(c.path, c.width, c.height, 1), nullptr);
    EXPECT_EQ(raised(), c.messages) << (c.path ? c.path : "null");
    // W0 must have no child after a failure, whether it came from the path or from the size.
    EXPECT_EQ(w0()->child_count, 0);
  }
  msg_reset_run();
  LayerRecord* r = layer_create_group("W0/ok", 3, 2, -4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->whole_change, 1);
  EXPECT_EQ(dirty_of(r), (Box{0, 0, 2, 1}));
  EXPECT_EQ(find("W0/ok", 1)->order_key, -4);
}

TEST_F(LayerTreeTest, SwappingExchangesNamesKeysAndChosenFields) {
  ObjectNode* a = leaf("a", 1, TestImage(2, 2), 1, 2);
  // The names differ in length so that a swap which forgot name_length would be noticed.
  ObjectNode* b = leaf("abcdefghij", 5, TestImage(2, 2), 3, 4);
  rec(b)->visible = 0;
  rec(b)->opacity = 7;
  rec(b)->rule_level = 8;
  rec(b)->rule_softness = 9;
  rec(b)->blend_mode = 10;
  compose_frame();
  EXPECT_EQ(layer_swap(a, b, 0), 0);
  EXPECT_STREQ(a->name, "abcdefghij");
  EXPECT_EQ(a->name_length, 10);
  EXPECT_STREQ(b->name, "a");
  EXPECT_EQ(b->name_length, 1);
  EXPECT_EQ(a->order_key, 5);
  EXPECT_EQ(b->order_key, 1);
  EXPECT_EQ(find("W0/a"), b);
  EXPECT_EQ(find("W0/abcdefghij"), a);
  EXPECT_EQ(w0()->first_child, b);  // re-inserted by their new keys
  EXPECT_EQ(rec(a)->x, 1);          // mode 0 keeps positions
  EXPECT_EQ(w0_rec()->needs_compose, 1);

  EXPECT_EQ(layer_swap(a, b, 1), 0);  // names back, positions exchanged
  EXPECT_STREQ(a->name, "a");
  EXPECT_EQ(rec(a)->x, 3);
  EXPECT_EQ(rec(a)->y, 4);
  EXPECT_EQ(rec(a)->visible, 1);

  // Mode 2 exchanges positions as mode 1 does, and also visibility, opacity, the rule settings and
  // the blend mode. The names change over once more, so a is again "abcdefghij".
  EXPECT_EQ(layer_swap(a, b, 2), 0);
  EXPECT_EQ(rec(a)->x, 1);
  EXPECT_EQ(rec(b)->visible, 1);
  EXPECT_EQ(rec(a)->visible, 0);
  EXPECT_EQ(rec(a)->opacity, 7);
  EXPECT_EQ(rec(a)->rule_level, 8);
  EXPECT_EQ(rec(a)->rule_softness, 9);
  EXPECT_EQ(rec(a)->blend_mode, 10);
  EXPECT_EQ(rec(b)->opacity, 256);

  // A layer swapped with itself keeps its place and name.
  EXPECT_EQ(layer_swap(a, a, 2), 0);
  EXPECT_EQ(w0()->child_count, 2);
  EXPECT_EQ(find("W0/abcdefghij"), a);
  // layer_swap returns 0 with or without a partner, so its result does not tell whether anything
  // was swapped; layer_swap_order_keys returns 1 when it did.
  EXPECT_EQ(layer_swap(a, nullptr, 0), 0);
  EXPECT_EQ(layer_swap_order_keys(a, nullptr), 0);
  EXPECT_EQ(layer_swap_order_keys(a, b), 1);
}

// The name moves but the group flag stays with its node. "W0/a" therefore finds g in group mode
// and nothing in leaf mode.
TEST_F(LayerTreeTest, SwappingAGroupWithALeafKeepsEachOnesKind) {
  ObjectNode* g = group("g/", 1, 2, 2);
  ObjectNode* a = leaf("a", 2, TestImage(2, 2));
  layer_swap(g, a, 0);
  EXPECT_EQ(find("W0/a", 1), g);
  EXPECT_EQ(find("W0/g", 0), a);
  EXPECT_EQ(find("W0/a", 0), nullptr);
}

TEST_F(LayerTreeTest, SwappedNamesAreFoundInTheirNewPlaces) {
  // Across folders: each node stays in its folder under the other's name.
  group("g/", 1, 2, 2);
  ObjectNode* a = leaf("a", 2, TestImage(1, 1));
  ObjectNode* b = leaf("g/b", 3, TestImage(1, 1));
  layer_swap(a, b, 0);
  EXPECT_EQ(find("W0/b"), a);
  EXPECT_EQ(find("W0/g/a"), b);
  EXPECT_EQ(find("W0/a"), nullptr);
  EXPECT_EQ(a->order_key, 3);
  // In a folder of many layers, every name is found where it now is.
  auto name = [](const char* format, int k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, format, k);
    return std::string(buf);
  };
  std::vector<ObjectNode*> many;
  for (int k = 0; k < 40; ++k) many.push_back(leaf(name("m%d", k).c_str(), k, TestImage(1, 1)));
  layer_swap(many[3], many[37], 0);
  for (int k = 0; k < 40; ++k) {
    // Only 3 and 37 trade places; every other name must still lead to its own node, so a lookup
    // upset by the swap shows here.
    const int holder = k == 3 ? 37 : k == 37 ? 3 : k;
    EXPECT_EQ(find(name("W0/m%d", k).c_str()), many[holder]) << k;
  }
}

TEST_F(LayerTreeTest, ARepaintShowsTheWholeLayerOnce) {
  layer_mark_whole_dirty(w0());
  EXPECT_EQ(update_of(w0_rec()), (Box{0, 0, 7, 5}));
  EXPECT_EQ(w0_rec()->needs_compose, 1);
  // This empties the update rectangle and drops needs_compose, but only because no child's change
  // is waiting.
  layer_mark_composed(w0());
  EXPECT_EQ(update_of(w0_rec()), (Box{999999999, 999999999, -999999999, -999999999}));
  EXPECT_EQ(w0_rec()->needs_compose, 0);
  // A change still waiting to be composed keeps the layer marked.
  leaf("a", 1, TestImage(2, 2));
  layer_mark_whole_dirty(w0());
  layer_mark_composed(w0());
  EXPECT_EQ(w0_rec()->needs_compose, 1);
}

TEST_F(LayerTreeTest, ShapeViewSumsThePlacesOfTheNamedAncestors) {
  group("g/", 1, 20, 20, 3, 4);
  ObjectNode* s = leaf("g/s", 1, TestImage(5, 2, 0xFF010203), -1, 6);
  ShapeLayerView v;
  ASSERT_TRUE(layer_shape_view(s, &v));
  EXPECT_EQ(v.pixels, rec(s)->pixels);
  EXPECT_EQ(v.stride, 20);
  EXPECT_EQ(v.width, 5);
  EXPECT_EQ(v.height, 2);
  // The origin adds up the places along the path: 3 - 1 = 2 across and 4 + 6 = 10 down, with W0 at
  // (0, 0). The stride is in bytes, 5 * 4 = 20.
  EXPECT_EQ(v.origin_x, 2);
  EXPECT_EQ(v.origin_y, 10);
  ObjectNode* bare = obj_create_node(layer_tree_root, "W0/bare", 0, 0);
  obj_attach_layer(bare);
  // A record without pixels gives no view, just like a null node.
  EXPECT_FALSE(layer_shape_view(bare, &v));
  EXPECT_FALSE(layer_shape_view(nullptr, &v));
}

TEST_F(LayerTreeTest, FreeingANodeShownByAWindowMakesTheWindowForgetIt) {
  ObjectNode* g = group("g/", 1, 2, 2);
  ObjectNode* a = leaf("g/a", 1, TestImage(2, 2));
  ObjectNode* b = obj_create_node(layer_tree_root, "W0/g/b", 2, 0);
  // Both leaves now hold one record with a count of 2, so freeing a must leave the pixels for b.
  obj_share_payload(b, rec(a));
  window_objects[1].shown_layer = g;
  layer_free_node(a);
  EXPECT_EQ(rec(b)->ref_count, 1);
  EXPECT_NE(rec(b)->pixels, nullptr);
  layer_free_subtree(g);
  // Window 1 must have let go of g here: the fixture resets only window 0, and a pointer left
  // behind would dangle into later tests.
  EXPECT_EQ(window_objects[1].shown_layer, nullptr);
  EXPECT_EQ(w0()->child_count, 0);
}

}  // namespace
