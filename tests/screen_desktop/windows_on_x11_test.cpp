// The game windows on the desktop backend under a real X server (Xvfb):
// the SDL flags that window creation gives, and the pictures the X server
// holds, captured with xwd: four windows each showing their own layer 1:1,
// the main window scaled through the screen buffer, and a window shown again
// after it was unmapped, drawn by the backend without the engine.
#include <gtest/gtest.h>
// After the test framework: the X11 headers define names it uses.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/desktop/desktop_windows.h"
#include "screen/drawing_method.h"
#include "screen/presentation.h"
#include "screen/screen_geometry.h"
#include "script/engine_config.h"
#include "shell/saver_mode.h"
#include "shell/window_objects.h"
#include "tests/support/xwd_capture.h"

namespace {

// What the X server holds for a window.
bool capture(PlatWindowId id, XwdPicture* out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(desktop_sdl_window(id), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  return xwd_capture(info.info.x11.window, out);
}

std::string first_difference(const XwdPicture& got, const uint8_t* bgra, int32_t w, int32_t h) {
  if (got.width != w || got.height != h)
    return "captured " + std::to_string(got.width) + "x" + std::to_string(got.height);
  return xwd_first_difference(got.bgr, xwd_colours_of(bgra, int64_t{w} * 4, 0, 0, w, h), w);
}

// Lets the X server and SDL deliver what is pending.
void settle() {
  for (int i = 0; i < 20; ++i) {
    PlatMessage m;
    while (plat_peek_message(&m, true)) {
    }
    SDL_Delay(5);
  }
}

class WindowsOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !plat_video_init()) GTEST_SKIP() << "no display";
    if (std::system("command -v xwd >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xwd";
    msg_reset_run();
    quit_requested = 0;
    pix_init_row_ops(true, true);
    blend_init_tables();
    work_stop_pool();
    ASSERT_TRUE(work_start_pool(4));
    ASSERT_EQ(wnd_objects_create(), 0);
    config_reset();
    main_window_framed = 1;
    screen_saver_mode = 0;
    full_screen = maximised = 0;
    scale_mode = 1;
    drawing_settings_defaults();
  }
  void TearDown() override {
    for (WindowObject& w : window_objects)
      if (w.handle) plat_window_destroy(w.handle);
    if (layer_tree_root) layer_free_subtree(layer_tree_root);
    work_stop_pool();
    scr_free_screen_buffer();
    wnd_objects_create();
    config_reset();
    screen_saver_mode = 0;
  }
  static void fill(LayerRecord* r, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < int64_t{r->width} * r->height * 4; ++i) r->pixels[i] = static_cast<uint8_t>(rng());
    r->needs_compose = 1;
    r->update_left = r->update_top = 0;
    r->update_right = r->width - 1;
    r->update_bottom = r->height - 1;
  }
};

TEST_F(WindowsOnX11, CreationGivesTheSdlFlagsOfEachStyle) {
  struct Case {
    bool framed;
    int index;
    bool saver;
    Uint32 want;
  };
  const Uint32 hidden = SDL_WINDOW_HIDDEN;
  main_window_resizable = 1;
  const std::vector<Case> cases = {
      {true, 0, false, hidden | SDL_WINDOW_RESIZABLE},
      {true, 0, true, hidden | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP},
      {true, 1, false, hidden},
      {true, 2, true, hidden | SDL_WINDOW_ALWAYS_ON_TOP},
      {false, 0, false, hidden | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR},
      {false, 0, true, hidden | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR},
      {false, 3, false, hidden},
      {false, 1, true, hidden},
  };
  const Uint32 asked = SDL_WINDOW_HIDDEN | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP |
                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
  for (const Case& c : cases) {
    main_window_framed = c.framed;
    screen_saver_mode = c.saver;
    WindowObject& w = window_objects[c.index];
    w.logical_width = 200;
    w.logical_height = 150;
    ASSERT_EQ(wnd_create(&w, "QuolenFlags", "flags"), 1);
    EXPECT_EQ(SDL_GetWindowFlags(desktop_sdl_window(w.handle)) & asked, c.want)
        << (c.framed ? "framed" : "unframed") << " window " << c.index << (c.saver ? " saver" : "");
    int cw = 0, ch = 0;
    SDL_GetWindowSize(desktop_sdl_window(w.handle), &cw, &ch);
    EXPECT_EQ(cw, 200);
    EXPECT_EQ(ch, 150);
    plat_window_destroy(w.handle);
    w.handle = 0;
  }
}

TEST_F(WindowsOnX11, FourWindowsShowTheirOwnLayersAndTheMainWindowItsScaledPicture) {
  WindowObject& main = window_objects[0];
  main.logical_width = 160;
  main.logical_height = 120;
  main.visible = 1;
  ASSERT_EQ(layer_create_root_tree(), 0);
  draw_width = screen_width = 160;
  draw_height = screen_height = 120;
  scr_realloc_screen_buffer(160, 120);
  ASSERT_EQ(wnd_create(&main, "QuolenTest", "main"), 1);
  for (int i = 1; i <= 3; ++i) {
    WindowObject& s = window_objects[i];
    s.logical_width = 100 + 20 * i;
    s.logical_height = 80 + 10 * i;
    wnd_object_setup(&s, "sub");
    const std::string path = "W0/sub" + std::to_string(i);
    s.shown_layer = layer_create_group_node(path.c_str(), s.logical_width, s.logical_height, i);
    ASSERT_NE(s.shown_layer, nullptr);
    const std::string cls = "QuolenTest_sub_" + std::to_string(i);
    ASSERT_EQ(wnd_create(&s, cls, "sub"), 1);
  }
  // Apart from each other, so that each one's picture is its own.
  const int places[4][2] = {{0, 0}, {400, 0}, {0, 400}, {400, 400}};
  for (int i = 0; i < 4; ++i) {
    WindowObject& w = window_objects[i];
    plat_window_move(w.handle, places[i][0], places[i][1], w.logical_width, w.logical_height, false);
    plat_window_show(w.handle, SW_SHOW);
  }
  settle();
  for (int i = 0; i < 4; ++i) {
    WindowObject& w = window_objects[i];
    LayerRecord* r = layer_record_of(w.shown_layer);
    fill(r, 100 + i);
    EXPECT_EQ(scr_present_window(i), 0);
  }
  settle();
  for (int i = 0; i < 4; ++i) {
    const LayerRecord* r = layer_record_of(window_objects[i].shown_layer);
    XwdPicture got;
    ASSERT_TRUE(capture(window_objects[i].handle, &got)) << i;
    EXPECT_EQ(first_difference(got, r->pixels, r->width, r->height), "") << "window " << i;
  }

  // Unmapped and mapped again: the backend shows the kept picture itself.
  SDL_Window* sub = desktop_sdl_window(window_objects[2].handle);
  SDL_HideWindow(sub);
  settle();
  SDL_ShowWindow(sub);
  settle();
  {
    const LayerRecord* r = layer_record_of(window_objects[2].shown_layer);
    XwdPicture got;
    ASSERT_TRUE(capture(window_objects[2].handle, &got));
    EXPECT_EQ(first_difference(got, r->pixels, r->width, r->height), "");
  }

  // The main window at 240 x 180 (the window's client size): the root is
  // scaled bilinearly into the screen buffer, which is what the window shows.
  plat_window_move(main.handle, 0, 0, 240, 180, false);
  settle();
  screen_width = draw_width = 240;
  screen_height = draw_height = 180;
  scr_realloc_screen_buffer(240, 180);
  fill(layer_record_of(main.shown_layer), 7);
  EXPECT_EQ(scr_present_window(0), 0);
  settle();
  XwdPicture got;
  ASSERT_TRUE(capture(main.handle, &got));
  EXPECT_EQ(first_difference(got, screen_buffer, 240, 180), "");
  EXPECT_TRUE(msg_raised_log().empty());
}

}  // namespace
