// Window objects: the reset and set-up values, the bitmap header, titles cut
// between characters, and window creation as a table over framed or not x
// window 0 or a sub-window x screen-saver mode (styles, place in a scripted
// work area, outer size); one class per slot, hidden at first, failures.
#include "shell/window_objects.h"

#include <gtest/gtest.h>

#include "shell/saver_mode.h"
#include "tests/shell/engine_reset.h"

namespace {

// The tests take slots of the shared window_objects array through their life on the headless
// backend and compare what the slot and the backend then hold. A slot is reset, given its logical
// size, set up with wnd_object_setup and turned into a window by wnd_create, which leaves the
// window's handle in the slot. That handle is the way back to the backend, where
// plat_headless_window tells the styles and client size and plat_window_rect the outer frame.
// Frame, work area and saver settings are globals, so a test sets them before it creates the
// window.
class WindowObjects : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine_state(); }
  void TearDown() override {
    // The creation table ends on a saver case and leaves this mode at 1, so it is put back here
    // for the tests that follow.
    screen_saver_mode = 0;
    reset_engine_state();
  }
};

TEST_F(WindowObjects, ResetAndSetUpValues) {
  WindowObject& w = window_objects[2];
  // Slot 2 and the two mouse values are filled with non-zero values first, so the zeros found
  // later must come from wnd_objects_create and not from the fixture's reset.
  w.visible = w.active = w.present_mark = w.class_registered = w.auto_hidden = 1;
  w.alpha = 99;
  w.auto_hide_stamp = 77;
  w.menu_name = "menu";
  w.shown_layer = reinterpret_cast<ObjectNode*>(&w);
  mouse_moved = 128;
  wheel_delta = 120;
  ASSERT_EQ(wnd_objects_create(), 0);
  for (int i = 0; i < 4; ++i) {
    const WindowObject& r = window_objects[i];
    // In window_exists -1 marks a slot without a window; 0 would not do as the empty value here.
    EXPECT_EQ(window_exists[i], -1);
    EXPECT_EQ(r.index, i);
    EXPECT_EQ(r.alpha, 0);
    EXPECT_EQ(r.visible, 0);
    EXPECT_EQ(r.class_registered, 0);
    EXPECT_EQ(r.active, 0);
    EXPECT_EQ(r.present_mark, 0);
    EXPECT_EQ(r.shown_layer, nullptr);
    EXPECT_EQ(r.auto_hidden, 0);
    EXPECT_EQ(r.auto_hide_stamp, 0u);
    EXPECT_EQ(r.menu_name, "");
    EXPECT_EQ(r.handle, 0u);
  }
  EXPECT_EQ(mouse_moved.load(), 0);
  EXPECT_EQ(wheel_delta.load(), 0);

  // Window 0 differs from the sub-windows in two ways: set-up leaves it hidden and lets it be
  // maximised, while slots 1 and 3 become visible and may not be maximised.
  struct Want {
    int index;
    uint8_t visible, maximise;
  };
  for (Want c : {Want{0, 0, 1}, Want{1, 1, 0}, Want{3, 1, 0}}) {
    WindowObject& r = window_objects[c.index];
    // The logical size has to be in place before set-up, because the bitmap header takes its width
    // and height from it.
    r.logical_width = 800;
    r.logical_height = 600;
    EXPECT_EQ(wnd_object_setup(&r, "title"), 0);
    EXPECT_EQ(r.title, "title");
    EXPECT_EQ(r.visible, c.visible) << c.index;
    EXPECT_EQ(r.alpha, 256);
    EXPECT_EQ(r.close_mode, 1);
    EXPECT_EQ(r.minimise_allowed, 1);
    EXPECT_EQ(r.maximise_allowed, c.maximise) << c.index;
    EXPECT_EQ(r.auto_hide_on_move + r.auto_hide_on_button + r.auto_hide_on_wheel, 3);
    const WindowBitmapHeader& h = r.bitmap_header;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 800);
    // In a Windows bitmap header a positive height means that the rows run from the bottom up, so
    // the sign matters as much as the number.
    EXPECT_EQ(h.height, 600);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bit_count, 32);
    EXPECT_EQ(h.compression + h.size_image + h.colours_used + h.colours_important, 0u);
    EXPECT_EQ(h.x_pixels_per_metre + h.y_pixels_per_metre, 0);
  }
}

TEST_F(WindowObjects, TitlesAreCutBetweenCharacters) {
  WindowObject& w = window_objects[0];
  // 261 bytes of "a" and then "あ" (two bytes): the character does not fit
  // in 262 bytes and is left out whole.
  std::string title(261, 'a');
  title += "\x82\xa0";
  wnd_object_setup(&w, title);
  EXPECT_EQ(w.title, std::string(261, 'a'));
  // Here 260 + 2 bytes fill the 262 exactly, so the character stays and the "b" after it is
  // dropped.
  title = std::string(260, 'a') + "\x82\xa0" + "b";
  wnd_object_setup(&w, title);
  EXPECT_EQ(w.title, std::string(260, 'a') + "\x82\xa0");
  // wnd_create cuts its own title argument too: of 300 bytes 262 reach the window.
  ASSERT_EQ(wnd_create(&w, "T", std::string(300, 'x')), 1);
  EXPECT_EQ(plat_headless_window(w.handle).title_sjis, std::string(262, 'x'));
}

TEST_F(WindowObjects, CreationStylesPlaceAndSize) {
  // An 800 x 600 game in a 1920 x 1040 work area: centred at (560, 220);
  // framed windows get a 16 x 39 frame around their client area.
  plat_headless_set_work_area(PlatRect{0, 0, 1920, 1040});
  plat_headless_set_frame_extra(16, 39);
  main_window_resizable = 1;
  struct Case {
    bool framed;
    int index;
    bool saver;
    bool borderless, skip_taskbar, on_top, resizable;
    PlatRect outer;
  };
  // The outer rectangle is left, top, right, bottom. The client area is what gets centred, (1920 -
  // 800) / 2 = 560 and (1040 - 600) / 2 = 220, and the frame is added to the right and bottom: 560
  // + 800 + 16 = 1376, 220 + 600 + 39 = 859. A borderless window ends at 1360, 820. Framed mode
  // puts sub-windows at the origin; unframed mode centres them, and they keep their frame.
  const std::vector<Case> cases = {
      {true, 0, false, false, false, false, true, {560, 220, 1376, 859}},
      {true, 0, true, false, false, true, true, {560, 220, 1376, 859}},
      {true, 1, false, false, false, false, false, {0, 0, 816, 639}},
      {true, 2, true, false, false, true, false, {0, 0, 816, 639}},
      {false, 0, false, true, true, false, false, {560, 220, 1360, 820}},
      {false, 0, true, true, true, false, false, {560, 220, 1360, 820}},
      {false, 1, false, false, false, false, false, {560, 220, 1376, 859}},
      {false, 3, true, false, false, false, false, {560, 220, 1376, 859}},
  };
  for (const Case& c : cases) {
    main_window_framed = c.framed;
    screen_saver_mode = c.saver;
    WindowObject& w = window_objects[c.index];
    wnd_object_reset(&w, c.index);
    w.logical_width = 800;
    w.logical_height = 600;
    wnd_object_setup(&w, "t");
    ASSERT_EQ(wnd_create(&w, "Game", "t"), 1);
    const PlatHeadlessWindow h = plat_headless_window(w.handle);
    const std::string what = std::string(c.framed ? "framed" : "unframed") + " window " + std::to_string(c.index) +
                             (c.saver ? " saver" : "");
    EXPECT_EQ(h.borderless, c.borderless) << what;
    EXPECT_EQ(h.skip_taskbar, c.skip_taskbar) << what;
    EXPECT_EQ(h.always_on_top, c.on_top) << what;
    EXPECT_EQ(h.resizable, c.resizable) << what;
    EXPECT_FALSE(h.visible) << what << ": created hidden";
    // Width and height are those of the client area, so they stay 800 x 600 with or without a
    // frame.
    EXPECT_EQ(h.width, 800) << what;
    EXPECT_EQ(h.height, 600) << what;
    PlatRect outer;
    ASSERT_TRUE(plat_window_rect(w.handle, &outer));
    EXPECT_EQ(outer.left, c.outer.left) << what;
    EXPECT_EQ(outer.top, c.outer.top) << what;
    EXPECT_EQ(outer.right, c.outer.right) << what;
    EXPECT_EQ(outer.bottom, c.outer.bottom) << what;
    plat_window_destroy(w.handle);
  }
  // A work area away from the origin, and one that cannot be read.
  main_window_framed = 1;
  // This area is 1280 x 1024, so its middle lies 640 and 512 from its own corner; the window lands
  // at (420, 322), which shows that the area's origin is added.
  plat_headless_set_work_area(PlatRect{100, 50, 1380, 1074});
  WindowObject& w = window_objects[0];
  wnd_object_reset(&w, 0);
  w.logical_width = 640;
  w.logical_height = 480;
  ASSERT_EQ(wnd_create(&w, "Game", "t"), 1);
  PlatRect outer;
  plat_window_rect(w.handle, &outer);
  EXPECT_EQ(outer.left, 100 + 640 - 320);
  EXPECT_EQ(outer.top, 50 + 512 - 240);
  // The false makes reading the work area fail; the window is still created, at the origin.
  plat_headless_set_work_area(PlatRect{}, false);
  wnd_object_reset(&w, 0);
  ASSERT_EQ(wnd_create(&w, "Game", "t"), 1);
  plat_window_rect(w.handle, &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  // A game wider than the work area starts left of it.
  plat_headless_set_work_area(PlatRect{0, 0, 1920, 1040});
  wnd_object_reset(&w, 0);
  w.logical_width = 2560;
  w.logical_height = 1440;
  ASSERT_EQ(wnd_create(&w, "Game", "t"), 1);
  plat_window_rect(w.handle, &outer);
  // (1920 - 2560) / 2 = -320 and (1040 - 1440) / 2 = -200: the place is not held at the edge of
  // the work area.
  EXPECT_EQ(outer.left, -320);
  EXPECT_EQ(outer.top, -200);
}

TEST_F(WindowObjects, ASlotRegistersItsClassOnce) {
  WindowObject& s = window_objects[1];
  wnd_object_reset(&s, 1);
  ASSERT_EQ(wnd_create(&s, "Game_sub_1", "a"), 1);
  EXPECT_EQ(s.class_registered, 1);
  // Destroying the window leaves class_registered set, so the second wnd_create goes straight to
  // making the window.
  plat_window_destroy(s.handle);
  ASSERT_EQ(wnd_create(&s, "Game_sub_1", "a"), 1);
  EXPECT_EQ(plat_headless_classes(), std::vector<std::string>{"Game_sub_1"});
  // The backend's list keeps destroyed windows, so two creations count as two beside the single
  // class.
  EXPECT_EQ(plat_headless_windows().size(), 2u);
}

TEST_F(WindowObjects, FailuresGiveZero) {
  WindowObject& w = window_objects[0];
  wnd_object_reset(&w, 0);
  plat_headless_fail_window_creation(true);
  EXPECT_EQ(wnd_create(&w, "Game", "t"), 0) << "the class cannot be registered";
  // class_registered is set even when the registration fails. The second call therefore skips that
  // step and fails at the window itself, and the third succeeds although no class was ever
  // registered.
  EXPECT_EQ(w.class_registered, 1);
  EXPECT_EQ(w.handle, 0u);
  EXPECT_EQ(wnd_create(&w, "Game", "t"), 0) << "the window cannot be made";
  plat_headless_fail_window_creation(false);
  EXPECT_EQ(wnd_create(&w, "Game", "t"), 1);
  EXPECT_TRUE(plat_headless_classes().empty()) << "a slot tries its class once";
}

}  // namespace
