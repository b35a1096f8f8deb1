// Shared set-up of the layer tests: the row routines and blend tables, the
// worker pool with a chosen number of workers (every batch handed to the
// workers, however small), a fresh run of messages and the headless backend,
// and the start-up layer tree for window 0 of a chosen size; helpers that
// build layers directly and read canvases back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "layers/layer_compose.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/headless/headless.h"
#include "shell/window_objects.h"
#include "tests/support/image_writers.h"

namespace layertest {

inline void ensure_pixel_tables() {
  static std::once_flag once;
  std::call_once(once, [] {
    pix_init_row_ops(true, true);  // the processor's own level
    blend_init_tables();
  });
}

// Numbers of the messages raised since the last reset, in order.
inline std::vector<int32_t> raised() {
  std::vector<int32_t> r;
  for (const MsgRecord& m : msg_raised_log()) r.push_back(m.number);
  return r;
}

inline LayerRecord* rec(ObjectNode* n) { return layer_record_of(n); }

// The canvas of a record as an image (pixels copied).
inline TestImage canvas_of(const LayerRecord* r) { return test_image_from(r->pixels, r->width, r->height); }
inline std::string first_difference(const TestImage& got, const TestImage& want) {
  return test_image_difference(got, want);
}

class LayerTest : public ::testing::Test {
 protected:
  int workers = 1;
  int window_width = 8, window_height = 6;
  int64_t saved_inline = 0;

  void SetUp() override {
    ensure_pixel_tables();
    msg_reset_run();
    plat_headless_reset();
    std::strcpy(layer_folder, "W0");
    window_objects[0] = WindowObject{};
    window_objects[0].logical_width = window_width;
    window_objects[0].logical_height = window_height;
    window_objects[0].visible = 1;
    saved_inline = work_inline_pixels;
    work_inline_pixels = 0;
    start_pool(workers);
    ASSERT_EQ(layer_create_root_tree(), 0);
    // The start-up state: nothing dirty yet.
    compose_frame();
  }
  void TearDown() override {
    if (layer_tree_root) layer_free_subtree(layer_tree_root);
    EXPECT_EQ(layer_tree_root, nullptr);
    EXPECT_EQ(window_objects[0].shown_layer, nullptr);
    work_stop_pool();
    work_inline_pixels = saved_inline;
    window_objects[0] = WindowObject{};
    msg_reset_run();
  }

  static void start_pool(int n) {
    work_stop_pool();
    ASSERT_TRUE(work_start_pool(n));
    ASSERT_EQ(worker_count, n);
  }

  // A layer path as the layer command normalises it ("a" is "W0/a").
  static std::string normalised(const char* path) {
    char out[object_path_limit + 1];
    EXPECT_GE(obj_normalize_path(out, sizeof out, path, layer_folder, 0), 0) << path;
    return out;
  }
  static ObjectNode* w0() { return window_objects[0].shown_layer; }
  static LayerRecord* w0_rec() { return rec(w0()); }
  static ObjectNode* find(const char* path, uint8_t mode = 0) { return obj_find_path(layer_tree_root, path, mode); }

  // A leaf with a copy of the image's pixels at (x, y), drawn with the
  // image's alpha when `alpha` is set.
  static ObjectNode* leaf(const char* path, int64_t key, const TestImage& img, int64_t x = 0, int64_t y = 0,
                          bool alpha = false) {
    ObjectNode* n = obj_create_node(layer_tree_root, normalised(path).c_str(), key, 0);
    if (n == nullptr) return nullptr;
    LayerRecord* r = obj_attach_layer(n);
    r->pixels = layer_alloc_pixels(nullptr, img.width, img.height, nullptr);
    std::memcpy(r->pixels, img.pixels.data(), img.pixels.size());
    r->width = img.width;
    r->height = img.height;
    r->x = x;
    r->y = y;
    r->alpha = alpha ? 1 : 0;
    layer_invalidate(n);
    return n;
  }
  static ObjectNode* group(const char* path, int64_t key, int32_t w, int32_t h, int64_t x = 0, int64_t y = 0) {
    ObjectNode* n = layer_create_group_node(normalised(path).c_str(), w, h, key);
    if (n == nullptr) return nullptr;
    rec(n)->x = x;
    rec(n)->y = y;
    layer_invalidate(n);
    return n;
  }

  // One frame's layer work: pending changes, window 0, reset.
  static int compose_frame() {
    layer_apply_pending(layer_tree_root->first_child);
    int r = layer_compose_window(0);
    app_reset_dirty_rects(layer_tree_root->first_child);
    return r;
  }
  // Fills W0's canvas with a sentinel and clears its bookkeeping.
  static void fill_sentinel(uint32_t value = 0x5EC0FFEE) {
    LayerRecord* r = w0_rec();
    auto* p = reinterpret_cast<uint32_t*>(r->pixels);
    std::fill(p, p + r->width * r->height, value);
  }
};

// The same tests with 1 and with 4 workers.
class LayerWorkersTest : public LayerTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    workers = GetParam();
    LayerTest::SetUp();
  }
};

}  // namespace layertest
