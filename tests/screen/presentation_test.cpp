// Presentation of windows 0 to 3 read back from the headless presenter: the
// letterbox matrix (window, maximised and full screen x scale modes x CPU
// bilinear x the SSE setting: the scaler used, drawing size, offsets and
// where the picture lands), black once on hiding, sub-windows 1:1 at the
// root's place, the 1:1 short-cut only when update, root and drawing size
// agree, the GPU branch, refused sizes, a repaint put off to the tick
// thread, and the composed root through composition and through the real
// start-up.
#include "screen/presentation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/object_tree.h"
#include "layers/layer_compose.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/blend_tables.h"
#include "pixel/cpu_features.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/host_paths.h"
#include "platform/presenter.h"
#include "screen/scalers.h"
#include "script/variables.h"
#include "shell/startup.h"
#include "tests/shell/engine_reset.h"
#include "tests/support/demo_game.h"

namespace {

constexpr int32_t kGw = 32, kGh = 24;

using Pixels = std::vector<uint8_t>;

// A client picture of w x h with `inner` (iw x ih) placed at (x, y), black
// elsewhere.
Pixels placed(int32_t w, int32_t h, const Pixels& inner, int32_t iw, int32_t ih, int32_t x, int32_t y) {
  Pixels out(static_cast<size_t>(w) * h * 4, 0);
  for (int32_t r = 0; r < ih; ++r)
    for (int32_t c = 0; c < iw; ++c)
      if (x + c >= 0 && x + c < w && y + r >= 0 && y + r < h)
        std::memcpy(&out[(static_cast<size_t>(y + r) * w + x + c) * 4], &inner[(static_cast<size_t>(r) * iw + c) * 4],
                    4);
  return out;
}

std::string first_difference(const Pixels& got, const Pixels& want, int32_t width) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel (" + std::to_string(i / 4 % width) + ", " + std::to_string(i / 4 / width) + ") byte " +
             std::to_string(i % 4);
  return "";
}

class Presentation : public ::testing::Test {
 protected:
  LayerRecord* root = nullptr;
  Pixels picture;  // the root's pixels as the tests put them

  void SetUp() override {
    reset_engine_state();
    pix_init_row_ops(true, true);
    blend_init_tables();
    ASSERT_TRUE(work_start_pool(4));
    WindowObject& w = window_objects[0];
    w.logical_width = kGw;
    w.logical_height = kGh;
    w.visible = 1;
    ASSERT_EQ(layer_create_root_tree(), 0);
    root = layer_record_of(w.shown_layer);
    ASSERT_NE(root, nullptr);
    fill_root(root, 11);
    monitor_width = 1920;
    monitor_height = 1080;
  }
  void TearDown() override {
    if (layer_tree_root) layer_free_subtree(layer_tree_root);
    work_stop_pool();
    reset_engine_state();
  }
  // Random pixels, so that every scaler gives its own picture.
  void fill_root(LayerRecord* r, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < int64_t{r->width} * r->height * 4; ++i) r->pixels[i] = static_cast<uint8_t>(rng());
    if (r == root) picture.assign(r->pixels, r->pixels + int64_t{r->width} * r->height * 4);
  }
  // The root composed this frame: needs composing, updated whole.
  static void mark(LayerRecord* r) {
    r->needs_compose = 1;
    r->update_left = r->update_top = 0;
    r->update_right = r->width - 1;
    r->update_bottom = r->height - 1;
  }
  static PlatWindowId open_window(WindowObject& w, int32_t cw, int32_t ch) {
    PlatWindowDesc d;
    d.width = cw;
    d.height = ch;
    w.handle = plat_window_create(d);
    return w.handle;
  }
  // Screen and drawing size, the buffer for it, and a client of the
  // screen size.
  void geometry(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    screen_width = sw;
    screen_height = sh;
    draw_width = dw;
    draw_height = dh;
    scr_realloc_screen_buffer(dw, dh);
    if (window_objects[0].handle == 0)
      open_window(window_objects[0], sw, sh);
    else
      plat_headless_set_window_client(window_objects[0].handle, 0, 0, sw, sh);
  }
  static PlatHeadlessWindow client(const WindowObject& w) { return plat_headless_window(w.handle); }
};

enum class Scaler { copy, nearest, bilinear, bilinear_workers, stretch };

// What each scaler makes of the root at the drawing size.
Pixels expected(Scaler s, const Pixels& root, int32_t dw, int32_t dh) {
  std::vector<uint8_t> src(root);
  src.resize(static_cast<size_t>(kGw) * 4 * (kGh + 1) + 4, 0);
  Pixels out(static_cast<size_t>(dw) * dh * 4, 0);
  switch (s) {
    case Scaler::copy: return root;
    case Scaler::nearest: scr_scale_nearest(out.data(), src.data(), 0, 0, kGw - 1, kGh - 1, kGw, kGh, dw, dh); break;
    case Scaler::bilinear:
      scr_scale_bilinear(out.data(), src.data(), 0, 0, 100 * kGw - 100, 100 * kGh - 100, kGw, kGh, 100 * dw, 100 * dh);
      break;
    case Scaler::bilinear_workers:
      scr_scale_bilinear_mt(out.data(), src.data(), 0, 0, 100 * kGw - 100, 100 * kGh - 100, kGw, kGh, 100 * dw,
                            100 * dh);
      break;
    case Scaler::stretch:
      // The presenter's stretch: destination d of D shows floor((2d + 1) S / 2D).
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x)
          std::memcpy(&out[(static_cast<size_t>(y) * dw + x) * 4],
                      &root[((static_cast<size_t>(2 * y + 1) * kGh / (2 * dh)) * kGw +
                             static_cast<size_t>(2 * x + 1) * kGw / (2 * dw)) *
                            4],
                      4);
      break;
  }
  return out;
}

TEST_F(Presentation, LetterboxMatrix) {
  ASSERT_EQ(cpu_features.sse, 1) << "the matrix assumes a processor with SSE";
  struct Case {
    const char* what;
    bool full, max;
    int mode;
    bool bilinear, sse;
    int32_t sw, sh, dw, dh;
    Scaler scaler;
    int32_t lx, ly;
  };
  // The game is 32 x 24; a 64 x 40 screen fits it inside as 53 x 40,
  // centred 5 pixels from the left.
  const std::vector<Case> cases = {
      {"window at the game size", false, false, 1, true, true, 32, 24, 32, 24, Scaler::copy, 0, 0},
      {"window larger, bilinear on the workers", false, false, 1, true, true, 48, 36, 48, 36, Scaler::bilinear_workers,
       0, 0},
      {"window larger, bilinear without SSE", false, false, 1, true, false, 48, 36, 48, 36, Scaler::bilinear, 0, 0},
      {"window larger, nearest", false, false, 1, false, true, 48, 36, 48, 36, Scaler::nearest, 0, 0},
      {"window smaller, nearest", false, false, 0, false, true, 20, 15, 20, 15, Scaler::nearest, 0, 0},
      {"maximised in game-size mode with nearest is bilinear", false, true, 0, false, true, 64, 40, 53, 40,
       Scaler::bilinear_workers, 5, 0},
      {"maximised, bilinear without SSE", false, true, 1, true, false, 64, 40, 53, 40, Scaler::bilinear, 5, 0},
      {"maximised in stretch mode", false, true, 3, false, false, 64, 40, 53, 40, Scaler::bilinear, 5, 0},
      {"full screen fit, bilinear on the workers", true, false, 1, true, true, 64, 40, 53, 40, Scaler::bilinear_workers,
       5, 0},
      {"full screen fill, nearest", true, false, 2, false, true, 64, 40, 64, 48, Scaler::nearest, 0, -4},
      {"full screen stretch, bilinear without SSE", true, false, 3, true, false, 64, 40, 64, 40, Scaler::bilinear, 0,
       0},
      {"full screen game size: the presenter's stretch", true, false, 0, true, true, 64, 40, 48, 36, Scaler::stretch, 8,
       2},
      {"full screen game size with nearest", true, false, 0, false, false, 64, 40, 48, 36, Scaler::stretch, 8, 2},
  };
  for (const Case& c : cases) {
    full_screen = c.full;
    maximised = c.max;
    scale_mode = static_cast<uint8_t>(c.mode);
    cpu_bilinear = c.bilinear;
    use_sse = c.sse;
    if (window_objects[0].handle) plat_window_destroy(window_objects[0].handle);
    window_objects[0].handle = 0;
    geometry(c.sw, c.sh, c.dw, c.dh);
    std::memset(screen_buffer, 0x77, screen_buffer_size);
    letterbox_x = letterbox_y = 99;
    mark(root);
    EXPECT_EQ(scr_present_window(0), 0);
    EXPECT_EQ(letterbox_x, c.lx) << c.what;
    EXPECT_EQ(letterbox_y, c.ly) << c.what;
    const PlatHeadlessWindow got = client(window_objects[0]);
    const int32_t pw = c.scaler == Scaler::copy ? kGw : c.dw, ph = c.scaler == Scaler::copy ? kGh : c.dh;
    const Pixels want = placed(c.sw, c.sh, expected(c.scaler, picture, pw, ph), pw, ph, c.lx, c.ly);
    EXPECT_EQ(first_difference(got.frame, want, c.sw), "") << c.what;
    // The screen buffer holds the scaled picture; a copy or stretch of the
    // root leaves it alone.
    const bool through_buffer = c.scaler != Scaler::copy && c.scaler != Scaler::stretch;
    EXPECT_EQ(screen_buffer[0] == 0x77 && screen_buffer[1] == 0x77, !through_buffer) << c.what;
    EXPECT_EQ(window_objects[0].bitmap_header.width, through_buffer ? c.dw : kGw) << c.what;
    EXPECT_EQ(window_objects[0].bitmap_header.height, through_buffer ? -c.dh : -kGh) << c.what;
    EXPECT_EQ(window_objects[0].present_mark, 1);
  }
}

TEST_F(Presentation, AWindowThatStopsShowingIsPaintedBlackOnce) {
  WindowObject& w = window_objects[0];
  geometry(40, 30, kGw, kGh);
  root->x = 6;
  root->y = 4;
  auto count = [&] { return client(w).present_count; };
  auto pixel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, &client(w).frame[(static_cast<size_t>(y) * 40 + x) * 4], 4);
    return v;
  };
  mark(root);
  scr_present_window(0);
  ASSERT_EQ(count(), 1u);
  const uint32_t right = pixel(36, 5), below = pixel(6, 25);
  ASSERT_NE(right, 0u);
  // Each way of showing nothing paints black once: over the logical width
  // rounded down to a multiple of 4 plus 4 (36) and the logical height (24).
  struct Hide {
    const char* what;
    void (*hide)(WindowObject&, LayerRecord*);
    void (*show)(WindowObject&, LayerRecord*);
  };
  static ObjectNode* shown = nullptr;
  shown = w.shown_layer;
  const Hide ways[] = {
      {"window hidden", [](WindowObject& o, LayerRecord*) { o.visible = 0; },
       [](WindowObject& o, LayerRecord*) { o.visible = 1; }},
      {"layer hidden", [](WindowObject&, LayerRecord* r) { r->visible = 0; },
       [](WindowObject&, LayerRecord* r) { r->visible = 1; }},
      {"no layer", [](WindowObject& o, LayerRecord*) { o.shown_layer = nullptr; },
       [](WindowObject& o, LayerRecord*) { o.shown_layer = shown; }},
  };
  for (const Hide& h : ways) {
    const uint64_t before = count();
    h.hide(w, root);
    scr_present_window(0);
    EXPECT_EQ(count(), before + 1) << h.what;
    EXPECT_EQ(w.present_mark, 0) << h.what;
    EXPECT_EQ(pixel(6, 4), 0u) << h.what;
    EXPECT_EQ(pixel(35, 23), 0u) << h.what;
    EXPECT_EQ(pixel(36, 5), right) << h.what << ": the fill ends at 36";
    EXPECT_EQ(pixel(6, 25), below) << h.what << ": and at the logical height";
    scr_present_window(0);
    scr_present_window(0);
    EXPECT_EQ(count(), before + 1) << h.what << ": black only once";
    // Shown again, it draws; hidden again, black again.
    h.show(w, root);
    mark(root);
    scr_present_window(0);
    EXPECT_EQ(count(), before + 2) << h.what;
    EXPECT_EQ(pixel(6, 4), [&] {
      uint32_t v;
      std::memcpy(&v, picture.data(), 4);
      return v;
    }()) << h.what;
  }
  // The black is drawn as a 1 x 1 picture.
  w.visible = 0;
  scr_present_window(0);
  EXPECT_EQ(w.bitmap_header.width, 1);
  EXPECT_EQ(w.bitmap_header.height, 1);
  // A window that has drawn nothing yet needs no black.
  w.visible = 1;
  w.present_mark = 0;
  w.visible = 0;
  const uint64_t before = count();
  scr_present_window(0);
  EXPECT_EQ(count(), before);
}

TEST_F(Presentation, SubWindowsShowTheirRootAtItsPlaceAndLeaveTheLetterboxAlone) {
  geometry(64, 40, 53, 40);
  maximised = 1;
  letterbox_x = 5;
  for (int i = 1; i <= 3; ++i) {
    WindowObject& s = window_objects[i];
    s.index = i;
    s.visible = 1;
    s.logical_width = 16 + i;
    s.logical_height = 12;
    std::string path = "W0/sub" + std::to_string(i);
    s.shown_layer = layer_create_group_node(path.c_str(), 16 + i, 12, 10 + i);
    ASSERT_NE(s.shown_layer, nullptr);
    LayerRecord* r = layer_record_of(s.shown_layer);
    fill_root(r, 20 + i);
    r->x = i;
    r->y = 2 * i;
    mark(r);
    open_window(s, 24, 20);
    letterbox_y = 7;
    EXPECT_EQ(scr_present_window(i), 0);
    EXPECT_EQ(letterbox_x, 5);
    EXPECT_EQ(letterbox_y, 7) << "the main window's offsets stay";
    const Pixels own(r->pixels, r->pixels + (16 + i) * 12 * 4);
    EXPECT_EQ(first_difference(client(s).frame, placed(24, 20, own, 16 + i, 12, i, 2 * i), 24), "") << i;
  }
}

TEST_F(Presentation, OneToOneOnlyWhenUpdateRootAndDrawingSizeAgree) {
  WindowObject& w = window_objects[0];
  cpu_bilinear = 0;
  // The drawing size of the game: a smaller update goes through the scaler
  // at 1:1, which gives the same picture through the buffer.
  geometry(kGw, kGh, kGw, kGh);
  std::memset(screen_buffer, 0x77, screen_buffer_size);
  mark(root);
  root->update_right = 9;
  root->update_bottom = 9;
  scr_present_window(0);
  EXPECT_EQ(first_difference(client(w).frame, picture, kGw), "");
  EXPECT_NE(screen_buffer[0], 0x77) << "drawn through the screen buffer";
  // A drawing size half the root: an update of exactly that size is no
  // reason to show the top-left quarter unscaled.
  geometry(kGw / 2, kGh / 2, kGw / 2, kGh / 2);
  mark(root);
  root->update_right = kGw / 2 - 1;
  root->update_bottom = kGh / 2 - 1;
  scr_present_window(0);
  EXPECT_EQ(first_difference(client(w).frame, expected(Scaler::nearest, picture, kGw / 2, kGh / 2), kGw / 2), "");
  // An empty update (nothing composed into the root) draws nothing.
  const uint64_t before = client(w).present_count;
  root->needs_compose = 1;
  root->update_left = root->update_top = kLayerUpdateEmptyLow;
  root->update_right = root->update_bottom = kLayerUpdateEmptyHigh;
  scr_present_window(0);
  EXPECT_EQ(client(w).present_count, before);
}

int gpu_result = 0;
int gpu_calls = 0;
int fake_gpu(const uint8_t*) {
  ++gpu_calls;
  return gpu_result;
}

TEST_F(Presentation, TheGpuBranchPresentsThroughItsHookAndFallsBackForGood) {
  WindowObject& w = window_objects[0];
  geometry(64, 40, 53, 40);
  maximised = 1;
  gpu_drawing = 1;
  drawing_method = 2;
  cpu_bilinear = 0;
  d3d_present_frame_hook = fake_gpu;
  gpu_calls = 0;
  gpu_result = 0;
  mark(root);
  scr_present_window(0);
  EXPECT_EQ(gpu_calls, 1);
  EXPECT_EQ(letterbox_x, 5);
  EXPECT_EQ(client(w).present_count, 0u) << "the GPU drew it";
  EXPECT_EQ(gpu_drawing, 1);
  gpu_result = -1;
  scr_present_window(0);
  EXPECT_EQ(gpu_calls, 2);
  EXPECT_EQ(client(w).present_count, 0u) << "nothing more is drawn that frame";
  EXPECT_EQ(gpu_drawing, 0);
  EXPECT_EQ(drawing_method, 0);
  EXPECT_EQ(cpu_bilinear, 1);
  scr_present_window(0);
  EXPECT_EQ(gpu_calls, 2);
  EXPECT_EQ(client(w).present_count, 1u) << "drawn by the CPU from then on";
}

TEST_F(Presentation, SizesTheBufferCannotHoldDrawNothing) {
  WindowObject& w = window_objects[0];
  geometry(64, 40, 48, 36);
  // A drawing size above the buffer's (none was made for it).
  draw_width = 64;
  draw_height = 48;
  mark(root);
  scr_present_window(0);
  EXPECT_EQ(client(w).present_count, 0u);
  // A side above 8192: the box, 100010, no buffer, and no drawing.
  scale_mode = 2;
  scr_compute_draw_size(kGw, 100000, 1920, 1080);
  EXPECT_EQ(screen_buffer, nullptr);
  EXPECT_EQ(quit_requested.load(), 1);
  mark(root);
  EXPECT_EQ(scr_present_window(0), 1);
  quit_requested = 0;
  scr_present_window(0);
  EXPECT_EQ(client(w).present_count, 0u);
  // No drawing size at all.
  draw_width = 0;
  scr_present_window(0);
  EXPECT_EQ(client(w).present_count, 0u);
}

TEST_F(Presentation, ARepaintAskedBesideTheGameLoopThreadIsDrawnByTheTick) {
  WindowObject& w = window_objects[0];
  geometry(kGw, kGh, kGw, kGh);
  game_thread_state = 0;
  scr_draw_frame(0);
  EXPECT_EQ(client(w).present_count, 0u) << "not drawn on the main thread";
  // The tick finds nothing composed, but draws the repaint, whole.
  root->needs_compose = 0;
  scr_present_window(0);
  EXPECT_EQ(client(w).present_count, 1u);
  EXPECT_EQ(first_difference(client(w).frame, picture, kGw), "");
  scr_present_window(0);
  EXPECT_EQ(client(w).present_count, 1u) << "once";
  game_thread_state = -1;
  // Without the game-loop thread the repaint draws at once.
  mark(root);
  scr_draw_frame(0);
  EXPECT_EQ(client(w).present_count, 2u);
}

TEST_F(Presentation, TheComposedRootIsWhatAWindowShows) {
  WindowObject& w = window_objects[0];
  geometry(64, 40, 53, 40);
  maximised = 1;
  // A leaf drawn into W0 by the composer.
  std::mt19937 rng(3);
  ObjectNode* n = obj_create_node(layer_tree_root, "W0/picture", 1, 0);
  LayerRecord* leaf = obj_attach_layer(n);
  leaf->pixels = layer_alloc_pixels(nullptr, 20, 10, nullptr);
  leaf->width = 20;
  leaf->height = 10;
  leaf->x = 7;
  leaf->y = 9;
  for (int i = 0; i < 20 * 10 * 4; ++i) leaf->pixels[i] = static_cast<uint8_t>(rng());
  layer_invalidate(n);
  layer_apply_pending(layer_tree_root->first_child);
  ASSERT_EQ(layer_compose_window(0), 0);
  const Pixels composed(root->pixels, root->pixels + kGw * kGh * 4);
  for (int y = 0; y < 10; ++y)
    ASSERT_EQ(std::memcmp(&composed[((9 + y) * kGw + 7) * 4], leaf->pixels + y * 20 * 4, 20 * 4), 0);
  scr_present_window(0);
  app_reset_dirty_rects(layer_tree_root->first_child);
  EXPECT_EQ(first_difference(client(w).frame,
                             placed(64, 40, expected(Scaler::bilinear_workers, composed, 53, 40), 53, 40, 5, 0), 64),
            "");
}

// The root of window 0 as each presentation found it.
Pixels presented_root;
int present_keeping_the_root(int window_index) {
  const LayerRecord* r = layer_record_of(window_objects[0].shown_layer);
  if (window_index == 0 && r && r->needs_compose)
    presented_root.assign(r->pixels, r->pixels + layer_pixel_bytes(r->width, r->height));
  return scr_present_window(window_index);
}

// The real start-up of a game larger than its display: the first drawing
// size is half the display, and each frame is the composed root scaled into
// the screen buffer and shown at the top-left corner of the window.
TEST(PresentationStartup, AGameLargerThanItsDisplayIsShownScaled) {
  reset_engine_state();
  TempFolder runtime, games;
  setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  const std::string folder = games.path + "/Game";
  mkdir(folder.c_str(), 0755);
  const std::string saved_cwd = plat_current_folder();
  plat_set_current_folder(folder);
  plat_headless_set_display(PlatDisplayInfo{1280, 1024, 32, 60});
  ASSERT_TRUE(demo_game_program(1920, 1080).write_pack(folder, "demo.qpf"));
  plat_headless_push_message_at(500, PlatMessage{0, WM_CLOSE, 0, kPlatCloseFromOutside});
  frame_tick_steps.present_window = present_keeping_the_root;
  presented_root.clear();
  std::string arg0 = "quolen";
  char* argv[] = {arg0.data(), nullptr};
  EXPECT_EQ(app_win_main(1, argv), 0);
  plat_set_current_folder(saved_cwd);
  EXPECT_TRUE(msg_raised_log().empty());
  EXPECT_EQ(draw_width, 640);
  EXPECT_EQ(draw_height, 512);
  ASSERT_EQ(presented_root.size(), static_cast<size_t>(layer_pixel_bytes(1920, 1080)));
  Pixels scaled(640 * 512 * 4);
  // The run ended by quitting; the workers run again only without the flag.
  quit_requested = 0;
  work_start_pool(4);
  scr_scale_bilinear_mt(scaled.data(), presented_root.data(), 0, 0, 191900, 107900, 1920, 1080, 64000, 51200);
  work_stop_pool();
  auto windows = plat_headless_windows();
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(windows[0].frame_width, 1920);
  EXPECT_EQ(first_difference(windows[0].frame, placed(1920, 1080, scaled, 640, 512, 0, 0), 1920), "");
  reset_engine_state();
}

}  // namespace
