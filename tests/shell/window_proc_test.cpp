// The window procedure, driven by messages injected on the headless
// backend: close modes, system commands, the sizing rules, repaint and
// mouse bookkeeping, drops, the tray and movie notices, and the messages
// the host leaves to its default handling.
#include "shell/window_proc.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "shell/saver_mode.h"
#include "tests/layers/layer_fixture.h"
#include "tests/shell/engine_reset.h"

namespace {

class WindowProc : public ::testing::Test {
 protected:
  bool quit_posted = false;

  void SetUp() override {
    reset_engine_state();
    monitor_width = 1920;
    monitor_height = 1080;
  }
  void TearDown() override {
    screen_saver_mode = 0;
    scr_free_screen_buffer();
  }
  // Window `index` with a window of its logical size, set up as start-up
  // and the window command do.
  WindowObject& open(int index, int width = 800, int height = 600, uint8_t close_mode = 1) {
    WindowObject& w = window_objects[index];
    wnd_object_setup(&w, "t");
    w.logical_width = width;
    w.logical_height = height;
    w.close_mode = close_mode;
    PlatWindowDesc d;
    d.width = width;
    d.height = height;
    w.handle = plat_window_create(d);
    window_exists[index] = 1;
    return w;
  }
  int64_t send(const WindowObject& w, uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
    return wnd_proc(PlatMessage{w.handle, message, wparam, lparam});
  }
  // Delivers what the handlers queued, as the pump does; WM_QUIT is noted.
  void pump() {
    PlatMessage m;
    while (plat_peek_message(&m, true)) {
      if (m.message == WM_QUIT) {
        quit_posted = true;
        continue;
      }
      wnd_proc(m);
    }
  }
  static bool defaulted(uint32_t message) {
    for (const PlatMessage& m : plat_headless_defaulted())
      if (m.message == message) return true;
    return false;
  }
};

TEST_F(WindowProc, CloseBoxFollowsTheCloseMode) {
  struct Case {
    int window;
    uint8_t mode;
    int answer;  // the question's answer in mode 1
    bool closes, quits, ends_engine, asks, script_decides;
  };
  for (Case c :
       {Case{0, 0, 0, false, false, false, false, true}, Case{0, 1, IDNO, false, false, false, true, false},
        Case{0, 1, IDYES, true, true, true, true, false}, Case{0, 1, IDCANCEL, false, false, false, true, false},
        Case{0, 2, 0, true, true, true, false, false}, Case{0, 3, 0, true, false, false, false, false},
        Case{2, 3, 0, true, false, false, false, false}, Case{2, 2, 0, true, true, true, false, false}}) {
    SCOPED_TRACE(testing::Message() << "window " << c.window << ", mode " << int{c.mode} << ", answer " << c.answer);
    reset_engine_state();
    quit_posted = false;
    if (c.answer) plat_headless_queue_box_answer(c.answer);
    WindowObject& w = open(c.window, 640, 480, c.mode);
    PlatWindowId id = w.handle;
    send(w, WM_SYSCOMMAND, SC_CLOSE);
    pump();
    EXPECT_EQ(plat_window_exists(id), !c.closes);
    EXPECT_EQ(window_exists[c.window], c.closes ? -1 : 1);
    EXPECT_EQ(quit_requested.load() != 0, c.quits);
    EXPECT_EQ(quit_posted, c.ends_engine);
    EXPECT_EQ(plat_headless_boxes().size(), c.asks ? 1u : 0u);
    EXPECT_EQ(close_request.load(), c.script_decides ? 1 : 0);
    EXPECT_EQ(frame_hold.load(), 0) << "the frames go on after the question";
  }
}

TEST_F(WindowProc, QuestionRequestsTheCursorAndHoldsTheFramesWhileOpen) {
  WindowObject& w = open(0, 640, 480, 1);
  cursor_visible = 0;
  plat_headless_queue_box_answer(IDNO);
  send(w, WM_SYSCOMMAND, SC_CLOSE);
  EXPECT_EQ(cursor_request.load(), 1);
  EXPECT_EQ(cursor_visible.load(), 1);
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(plat_sjis_to_utf8(boxes[0].text_sjis), "終了します。よろしいですか？");
}

TEST_F(WindowProc, ACloseFromOutsideEndsTheEngineWhateverTheCloseMode) {
  for (uint8_t mode : {0, 1, 3}) {
    reset_engine_state();
    quit_posted = false;
    WindowObject& w = open(0, 640, 480, mode);
    wnd_proc(PlatMessage{0, WM_CLOSE, 0, kPlatCloseFromOutside});
    pump();
    EXPECT_EQ(quit_requested.load(), 1) << int{mode};
    EXPECT_TRUE(quit_posted) << int{mode};
    EXPECT_EQ(w.handle, 0u);
    EXPECT_TRUE(plat_headless_boxes().empty());
  }
  // With no main window left (mode 3 closed it), the engine still ends.
  reset_engine_state();
  quit_posted = false;
  wnd_proc(PlatMessage{0, WM_CLOSE, 0, kPlatCloseFromOutside});
  pump();
  EXPECT_TRUE(quit_posted);
}

TEST_F(WindowProc, SystemCommands) {
  WindowObject& w = open(0);
  // The engine's size-reset item.
  gpu_drawing = 1;
  EXPECT_EQ(send(w, WM_SYSCOMMAND, 30001), 0);
  EXPECT_EQ(last_menu_command.load(), 30001);
  EXPECT_EQ(d3d_reset_pending.load(), 1);
  gpu_drawing = 0;

  // Minimise: the request for the scripts, refused where not allowed; a
  // refused minimise the host already made is undone.
  struct Min {
    uint8_t allowed;
    bool minimised_after;
  };
  for (Min c : {Min{1, true}, Min{0, false}}) {
    w.minimise_allowed = c.allowed;
    minimize_request = 0;
    plat_window_show(w.handle, SW_MINIMIZE);
    send(w, WM_SYSCOMMAND, SC_MINIMIZE, kPlatStateAlreadyChanged);
    EXPECT_EQ(minimize_request.load(), 1);
    EXPECT_EQ(plat_window_is_minimized(w.handle), c.minimised_after) << int{c.allowed};
    plat_window_show(w.handle, SW_RESTORE);
  }

  // The system screen saver.
  struct Saver {
    uint8_t saver_mode, suppress;
    int64_t result;
  };
  for (Saver c : {Saver{0, 1, 0}, Saver{0, 0, 1}, Saver{1, 1, 1}}) {
    screen_saver_mode = c.saver_mode;
    suppress_screen_saver = c.suppress;
    EXPECT_EQ(wnd_on_system_command(&w, SC_SCREENSAVE, 0), c.result);
  }
  EXPECT_EQ(wnd_on_system_command(&w, 0xF100, 0), 1) << "any other command is left to the host";
}

TEST_F(WindowProc, MaximiseSavesTheSizesAndTheRestoreTakesThemBack) {
  WindowObject& w = open(0);
  screen_width = draw_width = 800;
  screen_height = draw_height = 600;
  send(w, WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_EQ(maximize_request.load(), 1);
  EXPECT_EQ(maximised, 1);
  EXPECT_EQ(maximised_by_engine, 1);
  EXPECT_TRUE(plat_headless_window(w.handle).resizable);
  EXPECT_TRUE(plat_headless_window(w.handle).maximized) << "left to the host, which maximises";
  EXPECT_EQ(saved_window_sizes[0], 800);
  EXPECT_EQ(saved_window_sizes[3], 600);

  // While maximised, the screen follows the client area.
  plat_headless_set_window_client(w.handle, 0, 20, 1920, 1040);
  screen_width = 1920;
  draw_width = 1440;
  send(w, WM_WINDOWPOSCHANGED);
  EXPECT_EQ(screen_height, 1040);

  send(w, WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_EQ(restore_pending, 1);
  EXPECT_FALSE(plat_headless_window(w.handle).resizable) << "the game has no sizing frame";
  send(w, WM_WINDOWPOSCHANGED);
  EXPECT_EQ(restore_pending, 0);
  EXPECT_EQ(maximised, 0);
  EXPECT_EQ(screen_width, 800);
  EXPECT_EQ(draw_height, 600);
  EXPECT_EQ(saved_window_sizes[0], 0);
  EXPECT_EQ(screen_buffer_size, 800u * 4 * 601 + 4);

  // A restore out of the minimised state restores no sizes.
  restore_pending = 0;
  send(w, WM_SYSCOMMAND, SC_RESTORE, kPlatStateAlreadyChanged | kPlatWasMinimised);
  EXPECT_EQ(restore_pending, 0);

  // Maximising a game that does not allow it is refused, and undone.
  w.maximise_allowed = 0;
  plat_window_show(w.handle, SW_MAXIMIZE);
  send(w, WM_SYSCOMMAND, SC_MAXIMIZE, kPlatStateAlreadyChanged);
  EXPECT_FALSE(plat_window_is_maximized(w.handle));
  EXPECT_EQ(maximised, 0);
}

TEST_F(WindowProc, SizingKeepsTheGamesAspect) {
  WindowObject& w = open(0, 800, 600);
  plat_headless_set_frame_extra(16, 39);
  struct Case {
    uint32_t edge;
    PlatRect dragged, expected;
  };
  // Frames of a 4:3 game; the client is the frame less 16 x 39.
  const std::vector<Case> cases = {
      // The right edge dragged to a client width of 1000: the height follows (750).
      {WMSZ_RIGHT, {100, 100, 1116, 739}, {100, 100, 1116, 889}},
      {WMSZ_LEFT, {100, 100, 1116, 739}, {100, 100, 1116, 889}},
      // The bottom edge: the width follows the height.
      {WMSZ_BOTTOM, {100, 100, 916, 889}, {100, 100, 1116, 889}},
      {WMSZ_TOP, {100, 100, 916, 889}, {100, 100, 1116, 889}},
      // A corner whose height calls for a wider window: the right edge follows.
      {WMSZ_BOTTOMRIGHT, {100, 100, 916, 889}, {100, 100, 1116, 889}},
      {WMSZ_BOTTOMLEFT, {100, 100, 916, 889}, {-100, 100, 916, 889}},
      // A corner dragged wider than the height asks: the bottom or top follows.
      {WMSZ_BOTTOMRIGHT, {100, 100, 1116, 739}, {100, 100, 1116, 889}},
      {WMSZ_TOPRIGHT, {100, 100, 1116, 739}, {100, -50, 1116, 739}},
  };
  for (const Case& c : cases) {
    PlatRect r = c.dragged;
    send(w, WM_SIZING, c.edge, reinterpret_cast<int64_t>(&r));
    EXPECT_EQ(r.left, c.expected.left) << c.edge;
    EXPECT_EQ(r.top, c.expected.top) << c.edge;
    EXPECT_EQ(r.right, c.expected.right) << c.edge;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.edge;
  }
  EXPECT_TRUE(defaulted(WM_SIZING));
}

TEST_F(WindowProc, SizeChangesSnapTheClientToTheAspect) {
  struct Case {
    int lw, lh;  // logical size
    int cw, ch;  // client size the user made
    int want_w, want_h;
  };
  for (Case c : {Case{800, 600, 1000, 600, 800, 600}, Case{800, 600, 800, 900, 800, 600},
                 Case{800, 600, 2400, 1800, 1440, 1080}, Case{300, 600, 500, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.lw << "x" << c.lh << " dragged to " << c.cw << "x" << c.ch);
    reset_engine_state();
    monitor_width = 1920;
    monitor_height = 1080;
    WindowObject& w = open(0, c.lw, c.lh);
    screen_width = draw_width = c.lw;
    screen_height = draw_height = c.lh;
    plat_headless_set_window_client(w.handle, 10, 20, c.cw, c.ch);
    send(w, WM_SIZE, SIZE_RESTORED);
    PlatHeadlessWindow hw = plat_headless_window(w.handle);
    if (c.want_w == 0) {
      EXPECT_EQ(hw.move_count, 0u) << "a zero size is not applied";
      EXPECT_EQ(draw_width, c.lw);
      continue;
    }
    EXPECT_EQ(hw.width, c.want_w);
    EXPECT_EQ(hw.height, c.want_h);
    EXPECT_EQ(screen_width, c.want_w);
    EXPECT_EQ(draw_height, c.want_h);
    EXPECT_EQ(screen_buffer_size, static_cast<size_t>(c.want_w) * 4 * (c.want_h + 1) + 4);
    // The moved window reports its size again; nothing changes any more.
    pump();
    EXPECT_EQ(plat_headless_window(w.handle).move_count, hw.move_count);
  }
}

TEST_F(WindowProc, StyleCountdownDefersSizeHandlingAndOtherWindowsKeepTheirSize) {
  WindowObject& sub = open(1, 320, 240);
  plat_headless_set_window_client(sub.handle, 0, 0, 500, 500);
  style_countdown = 3;
  send(sub, WM_SIZE);
  EXPECT_EQ(plat_headless_window(sub.handle).width, 500);
  style_countdown = 0;
  send(sub, WM_SIZE);
  EXPECT_EQ(plat_headless_window(sub.handle).width, 320);
  EXPECT_EQ(plat_headless_window(sub.handle).height, 240);

  // A frame change asked for by the window command keeps the client area
  // where it was: the origin moves by half the old frame less the new one.
  plat_headless_set_frame_extra(16, 39);
  centre_pending = 1;
  centre_width = 24;
  centre_height = 47;
  send(sub, WM_SIZE);
  EXPECT_EQ(centre_pending, 0);
  EXPECT_EQ(plat_headless_window(sub.handle).x, 4);
  EXPECT_EQ(plat_headless_window(sub.handle).y, 4);
}

TEST_F(WindowProc, DragLimitsFollowTheMonitorAndTheAspect) {
  WindowObject& w = open(0, 800, 600);
  plat_headless_set_frame_extra(16, 39);
  draw_width = 800;
  draw_height = 600;
  PlatMinMaxInfo info;
  send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
  EXPECT_EQ(info.min_track_width, 16 + 200);
  EXPECT_EQ(info.min_track_height, 39 + 150);
  EXPECT_EQ(info.max_track_width, 16 + 1440);
  EXPECT_EQ(info.max_track_height, 39 + 1080);
  EXPECT_EQ(screen_buffer_size, static_cast<size_t>(1456) * 4 * 1120 + 4) << "sized for the largest frame";

  // The host is told the limits after a size change.
  send(w, WM_SIZE);
  EXPECT_EQ(plat_headless_window(w.handle).max_width, 1456);

  // Nothing while maximised or without a drawing size.
  maximised = 1;
  PlatMinMaxInfo untouched;
  send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&untouched));
  EXPECT_EQ(untouched.max_track_width, 0);
}

TEST_F(WindowProc, KeysMouseAndMenuCommandsAreRecordedForTheScripts) {
  WindowObject& w = open(0);
  send(w, WM_KEYDOWN, 'A');
  EXPECT_EQ(last_key_down.load(), 'A');
  EXPECT_TRUE(defaulted(WM_KEYDOWN));
  // Alt or F10 never opens the window menu and is no key for the scripts.
  for (uint32_t vk : {VK_F10, VK_MENU}) {
    EXPECT_EQ(send(w, WM_SYSKEYDOWN, vk), 0);
    EXPECT_FALSE(defaulted(WM_SYSKEYDOWN));
  }
  send(w, WM_SYSKEYDOWN, 'X');
  EXPECT_TRUE(defaulted(WM_SYSKEYDOWN)) << "Alt with another key goes to the host";
  EXPECT_EQ(last_key_down.load(), 'A');

  send(w, WM_MOUSEMOVE);
  EXPECT_EQ(mouse_moved.load(), 128);
  struct Button {
    uint32_t message;
    int32_t code;
  };
  for (Button b : {Button{WM_RBUTTONDOWN, 2}, Button{WM_MBUTTONDOWN, 4}, Button{WM_LBUTTONDOWN, 1}}) {
    send(w, b.message);
    EXPECT_EQ(last_mouse_button.load(), b.code);
  }
  send(w, WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16);
  EXPECT_EQ(wheel_delta.load(), -240);
  send(w, WM_COMMAND, 0x10005);
  EXPECT_EQ(last_menu_command.load(), 5);
}

TEST_F(WindowProc, CaptionDoubleClickMaximisesOrAsksTheScriptToResetTheSize) {
  WindowObject& sub = open(2);
  caption_double_click_resets_size = 0;
  EXPECT_EQ(send(sub, WM_NCLBUTTONDBLCLK), 0);
  EXPECT_EQ(redraw_countdown.load(), 1);
  EXPECT_TRUE(defaulted(WM_NCLBUTTONDBLCLK));
  caption_double_click_resets_size = 1;
  send(sub, WM_NCLBUTTONDBLCLK);
  EXPECT_EQ(caption_double_click.load(), 3);
  caption_double_click = 0;
  maximised = 1;
  send(sub, WM_NCLBUTTONDBLCLK);
  EXPECT_EQ(caption_double_click.load(), 0);
}

TEST_F(WindowProc, DroppedFilesReplaceTheLastDrop) {
  WindowObject& w = open(0);
  plat_headless_drop_files(w.handle, {"/g/a.txt", "/g/\xE3\x83\x87.png", "/g/c"});
  pump();
  ASSERT_EQ(dropped_file_count, 3);
  EXPECT_EQ(dropped_files[1], "/g/\x83\x66.png");
  plat_headless_drop_files(w.handle, {"/g/x", "/g/\xC3\xA9"});
  pump();
  // A name without a Shift-JIS form is left out.
  ASSERT_EQ(dropped_file_count, 1);
  EXPECT_EQ(dropped_files[0], "/g/x");
  EXPECT_EQ(plat_headless_open_drops(), 0u) << "every drop is finished";
}

TEST_F(WindowProc, TrayClicksAndMovieNotices) {
  WindowObject& w = open(0);
  letterbox_x = 10;
  letterbox_y = 20;
  plat_headless_set_cursor(300, 400);
  send(w, WM_USER + 10, 123, WM_RBUTTONUP);
  EXPECT_EQ(popup_menu_request.load(), 2);
  EXPECT_EQ(popup_menu_x, 290);
  EXPECT_EQ(popup_menu_y, 380);
  EXPECT_EQ(plat_headless_window(w.handle).raise_count, 1u);
  popup_menu_request = 0;
  send(w, WM_USER + 10, 124, WM_RBUTTONUP);
  EXPECT_EQ(popup_menu_request.load(), 0) << "another icon's message goes to the host";

  // The tray menu opens at the next frame tick.
  static int shown_set = 0;
  frame_tick_steps.track_popup = [](int set, int, int) -> uint32_t {
    shown_set = set;
    return 0;
  };
  send(w, WM_USER + 10, 123, WM_LBUTTONDBLCLK);
  app_frame_tick();
  EXPECT_EQ(shown_set, 2);

  mci_movie_open = 1;
  movie_playing = 1;
  send(w, MM_MCINOTIFY, 2);
  EXPECT_EQ(movie_playing.load(), 1);
  send(w, WM_USER + 200, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(movie_playing.load(), 0);
}

TEST_F(WindowProc, MessagesWithoutAWindowRecordAndUnlistedOnesGoToTheHost) {
  WindowObject& w = open(0);
  wnd_proc(PlatMessage{999, WM_PAINT, 0, 0});
  send(w, WM_CHAR, 'a');
  auto d = plat_headless_defaulted();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].window, 999u);
  EXPECT_EQ(d[1].message, WM_CHAR);
  EXPECT_EQ(send(w, WM_ERASEBKGND), 0);
  EXPECT_EQ(plat_headless_defaulted().size(), 2u) << "no erase in window mode";
  EXPECT_EQ(wnd_save_placements_proc(1, 0), 1);
  EXPECT_EQ(wnd_restore_placements_proc(1, 0), 1);
}

TEST_F(WindowProc, ActivationIsRecordedPerWindow) {
  WindowObject& w = open(0);
  WindowObject& sub = open(1);
  send(sub, WM_ACTIVATE, WA_ACTIVE);
  EXPECT_EQ(sub.active, 1);
  EXPECT_EQ(w.active, 0);
  send(sub, WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(sub.active, 0);
}

}  // namespace

namespace {

// The drag of a shaped window, over a real layer tree: a press that lies
// inside the shape layer's size and over its placed pixels starts a drag
// when that pixel is not black; alpha is not looked at.
class ShapeDrag : public layertest::LayerTest {};

TEST_F(ShapeDrag, APressOnANonBlackPixelOfTheShapeStartsADrag) {
  // The shape at (2, 0) through its group: 5 x 2 pixels.
  group("g/", 1, 20, 20, 1, 0);
  TestImage img(5, 2, 0xFF000000);
  img.set(0, 0, 0xFF000001);  // blue 1
  img.set(1, 0, 0x00FFFFFF);  // white, fully transparent
  img.set(2, 1, 0xFF010000);  // red 1
  ObjectNode* shape = leaf("g/s", 1, img, 1, 0);
  WindowObject& w = window_objects[0];
  w.handle = plat_window_create(PlatWindowDesc{});
  shape_drag_enabled = 1;
  shape_drag_layer = shape;
  struct Case {
    int32_t x, y;
    bool drags;
  };
  for (Case c : {Case{2, 0, true}, Case{3, 0, true}, Case{4, 1, true}, Case{4, 0, false}, Case{1, 0, false},
                 Case{5, 1, false}, Case{2, 2, false}}) {
    window_drag_request = 0;
    w.mouse_x = c.x;
    w.mouse_y = c.y;
    wnd_proc(PlatMessage{w.handle, WM_LBUTTONDOWN, 0, 0x00070009});
    EXPECT_EQ(window_drag_request.load(), c.drags ? 1 : 0) << c.x << "," << c.y;
    if (c.drags) {
      EXPECT_EQ(window_drag_position.load(), 0x00070009);
    }
  }
  shape_drag_enabled = 0;
  window_drag_request = 0;
  w.mouse_x = 2;
  wnd_proc(PlatMessage{w.handle, WM_LBUTTONDOWN, 0, 0});
  EXPECT_EQ(window_drag_request.load(), 0) << "no drag while the shape drag is off";
  shape_drag_layer = nullptr;
}

}  // namespace
