#include "shell/program_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/object_tree.h"
#include "layers/layer_record.h"
#include "platform/clock.h"
#include "platform/host_paths.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"
#include "script/program_files.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "tests/shell/engine_reset.h"

namespace {

// Each test runs the engine in its own game folder (a packed game that idles)
// with its own private runtime folder, so locks of one test never meet
// another's.
class ProgramEntry : public ::testing::Test {
 protected:
  TempFolder runtime, games;
  GameProgram game = idle_game();
  std::string folder;
  std::string saved_cwd = plat_current_folder();
  std::string saved_runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";

  void SetUp() override {
    reset_engine_state();
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    enter_game("Game");
  }
  void TearDown() override {
    plat_set_current_folder(saved_cwd);
    if (saved_runtime.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  }
  std::string enter_game(const std::string& name) {
    std::string dir = games.path + "/" + name;
    mkdir(dir.c_str(), 0755);
    plat_set_current_folder(dir);
    folder = dir;
    return dir;
  }
  // Closes the main window (window 1 of a fresh backend) at a virtual time.
  static void close_at(uint32_t ms) { plat_headless_push_message_at(ms, PlatMessage{1, WM_SYSCOMMAND, SC_CLOSE, 0}); }
  int run() {
    EXPECT_TRUE(game.write_pack(folder));
    return app_win_main(0, nullptr);
  }
};

TEST_F(ProgramEntry, RunsPacedFramesUntilTheWindowIsClosed) {
  close_at(1000);
  EXPECT_EQ(run(), 0);
  // 60 frames per second for one second of virtual time.
  EXPECT_NEAR(static_cast<double>(frame_counter), 60.0, 1.0);
  auto windows = plat_headless_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].class_name, instance_name);
  EXPECT_TRUE(windows[0].destroyed);
  EXPECT_EQ(app_running.load(), 0);
}

TEST_F(ProgramEntry, ExitCodeIsTheQuitMessageCode) {
  plat_headless_push_message_at(100, PlatMessage{0, WM_QUIT, 3, 0});
  EXPECT_EQ(run(), 3);
}

TEST_F(ProgramEntry, MainWindowThatCannotBeMadeEndsTheStartWithItsBox) {
  plat_headless_fail_window_creation(true);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(frame_counter, 0u) << "no main loop";
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(plat_sjis_to_utf8(boxes[0].caption_sjis), "エラー");
  EXPECT_EQ(plat_sjis_to_utf8(boxes[0].text_sjis), "ウィンドウが生成できませんでした。");
  EXPECT_EQ(boxes[0].style, MB_SYSTEMMODAL);
}

TEST_F(ProgramEntry, SecondCopyOfTheSameGameRaisesTheFirstAndEnds) {
  app_init_paths();
  PlatLock* first = nullptr;
  ASSERT_EQ(plat_lock_try(app_instance_lock_name(instance_name), &first), PlatLockResult::acquired);
  ASSERT_TRUE(plat_instance_listen(first));

  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat_headless_windows().empty()) << "the second copy opens no window";
  EXPECT_EQ(frame_counter, 0u);
  EXPECT_EQ(plat_instance_poll(first), 1);
  EXPECT_EQ(plat_headless_raise_requests(), 1u);
  plat_lock_release(first);
}

// The first copy sits in a modal window and answers no raise request: every
// further copy of it still ends at once, and other games still start.
TEST_F(ProgramEntry, CopiesOfABusyGameNeverBlockOtherStarts) {
  app_init_paths();
  PlatLock* first = nullptr;
  ASSERT_EQ(plat_lock_try(app_instance_lock_name(instance_name), &first), PlatLockResult::acquired);
  ASSERT_TRUE(plat_instance_listen(first));
  for (int copy = 0; copy < 20; ++copy) EXPECT_EQ(run(), 0) << copy;
  EXPECT_TRUE(plat_headless_windows().empty());
  PlatLock* startup = nullptr;
  EXPECT_EQ(plat_lock_try("quolen1", &startup), PlatLockResult::acquired) << "no copy kept the start-up lock";
  plat_lock_release(startup);
  enter_game("OtherGame");
  close_at(200);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(plat_headless_windows().size(), 1u) << "another game starts beside";
  plat_lock_release(first);
}

TEST_F(ProgramEntry, SecondCopyWhoseFirstHasNoWindowYetEndsSilently) {
  app_init_paths();
  PlatLock* first = nullptr;
  ASSERT_EQ(plat_lock_try(app_instance_lock_name(instance_name), &first), PlatLockResult::acquired);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat_headless_windows().empty());
  EXPECT_EQ(plat_headless_raise_requests(), 0u);
  plat_lock_release(first);
}

// Without any folder for its locks the engine does not end silently: the
// plain box says why.
TEST_F(ProgramEntry, NoFolderForTheLocksIsReportedInTheBox) {
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved;
  for (const char* n : {"TMPDIR", "XDG_CACHE_HOME"})
    saved.push_back({n, std::getenv(n) ? std::getenv(n) : "", std::getenv(n) != nullptr});
  const std::string shared = games.path + "/shared";
  mkdir(shared.c_str(), 0777);
  mkdir((shared + "/quolen-" + std::to_string(getuid())).c_str(), 0755);  // not private
  { std::ofstream(games.path + "/not-a-folder") << "x"; }
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", shared.c_str(), 1);
  setenv("XDG_CACHE_HOME", (games.path + "/not-a-folder").c_str(), 1);
  EXPECT_EQ(run(), 0);
  for (const Saved& v : saved) v.had ? setenv(v.name.c_str(), v.value.c_str(), 1) : unsetenv(v.name.c_str());
  EXPECT_TRUE(plat_headless_windows().empty());
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(plat_sjis_to_utf8(boxes[0].caption_sjis), "エラー");
  const std::string text = plat_sjis_to_utf8(boxes[0].text_sjis);
  EXPECT_NE(text.find("フォルダ"), std::string::npos) << text;
  EXPECT_NE(text.find(games.path + "/not-a-folder/quolen"), std::string::npos) << "names the folder it could not make";
  EXPECT_EQ(boxes[0].style, MB_SYSTEMMODAL);
}

TEST_F(ProgramEntry, CopyStartingAtTheSameMomentEndsAtOnce) {
  PlatLock* other = nullptr;
  ASSERT_EQ(plat_lock_try("quolen1", &other), PlatLockResult::acquired);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(plat_headless_windows().empty());
  plat_lock_release(other);
}

TEST_F(ProgramEntry, GameInAnotherFolderRunsBeside) {
  app_init_paths();
  PlatLock* first = nullptr;
  ASSERT_EQ(plat_lock_try(app_instance_lock_name(instance_name), &first), PlatLockResult::acquired);
  enter_game("OtherGame");
  close_at(200);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(plat_headless_windows().size(), 1u);
  EXPECT_GT(frame_counter, 0u);
  plat_lock_release(first);
}

// The identity is the real path as it is: two folders whose names differ in
// case are two folders here, so their copies run side by side.
TEST_F(ProgramEntry, IdentityIsTheRealPathWithColons) {
  std::string dir = enter_game("MixedCase Game");
  app_init_paths();
  std::string real = plat_real_path(dir);
  std::string want = real + "/" + plat_program_file().substr(plat_program_file().rfind('/') + 1);
  for (char& c : want)
    if (c == '/') c = ':';
  EXPECT_EQ(instance_name, want);
  EXPECT_EQ(program_folder, real + "/");
  EXPECT_EQ(program_path, plat_program_file());
  EXPECT_NE(app_instance_lock_name("a:b"), app_instance_lock_name("a:c"));

  enter_game("Copy");
  app_init_paths();
  PlatLock* first = nullptr;
  ASSERT_EQ(plat_lock_try(app_instance_lock_name(instance_name), &first), PlatLockResult::acquired);
  enter_game("copy");
  close_at(200);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(plat_headless_windows().size(), 1u) << "the copy in \"copy\" runs beside the one in \"Copy\"";
  EXPECT_GT(frame_counter, 0u);
  plat_lock_release(first);
}

uint8_t exit_on_fifth_pass() {
  if (pass_counter == 5) return static_cast<uint8_t>(cmd_exit());
  return 0;
}

TEST_F(ProgramEntry, ExitCommandWithRestartStartsTheProgramAgainWithoutArguments) {
  struct Case {
    bool given;
    int64_t value;
    bool restarts;
  };
  for (Case c : {Case{true, 1, true}, Case{true, 256, false}, Case{true, 0, false}, Case{false, 0, false}}) {
    reset_engine_state();
    if (c.given) {
      command_args.presence[0] = 1;
      command_args.value[1] = c.value;
    }
    frame_tick_steps.interpreter_pass = exit_on_fifth_pass;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(pass_counter, 5u);
    EXPECT_EQ(quit_requested.load(), 1);
    auto spawns = plat_headless_spawns();
    ASSERT_EQ(spawns.size(), c.restarts ? 1u : 0u) << c.value;
    if (c.restarts) {
      EXPECT_EQ(spawns[0].program, program_path);
      EXPECT_EQ(spawns[0].args, std::vector<std::string>{program_path});
    }
  }
}

TEST_F(ProgramEntry, QuitSetOutsideATickStillClosesTheEngine) {
  // Held ticks never report the quit; the loop itself must close the window.
  frame_hold = 1;
  std::thread t([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    quit_requested = 1;
  });
  EXPECT_EQ(run(), 0);
  t.join();
  EXPECT_TRUE(plat_headless_window(1).destroyed);
}

TEST_F(ProgramEntry, QuitRequestOffTheMainThreadLeavesTheWindowToTheMainThread) {
  window_objects[0].handle = plat_window_create(PlatWindowDesc{});
  std::atomic<bool> done{false};
  std::thread game([&] {
    app_request_quit();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(quit_requested.load(), 1) << "the quit flag is set at once";
  PlatMessage m;
  EXPECT_FALSE(plat_peek_message(&m, false)) << "the close waits for the main thread";
  while (!done) app_drain_main_thread_calls();
  game.join();
  EXPECT_EQ(window_objects[0].close_mode, 2);
  ASSERT_TRUE(plat_peek_message(&m, true));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.window, window_objects[0].handle);
}

std::atomic<int> ticks_on_main{0}, ticks_elsewhere{0}, tick_threads{0};
std::thread::id main_thread_id, tick_thread_id;
void count_tick_thread() {
  const std::thread::id self = std::this_thread::get_id();
  (self == main_thread_id ? ticks_on_main : ticks_elsewhere)++;
  if (self != tick_thread_id) {
    tick_thread_id = self;
    ++tick_threads;
  }
  if (ticks_elsewhere == 10) plat_post_message(1, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST_F(ProgramEntry, GameLoopThreadRunsTheTicksInPlaceOfTheMainThread) {
  game.config.game_loop_thread = 1;
  main_thread_id = std::this_thread::get_id();
  ticks_on_main = 0;
  ticks_elsewhere = 0;
  tick_threads = 0;
  tick_thread_id = std::thread::id();
  frame_tick_steps.input_update = count_tick_thread;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(ticks_on_main.load(), 0);
  EXPECT_GE(ticks_elsewhere.load(), 10);
  EXPECT_EQ(tick_threads.load(), 1) << "every tick ran on the one game-loop thread";
  EXPECT_EQ(game_thread_state.load(), 1) << "the clean-up waited for the thread to finish";
}

}  // namespace

namespace {

TEST(ShellHandlers, ShellCommandsAreBoundToTheirSlots) {
  app_bind_shell_handlers();
  EXPECT_EQ(command_handler_bindings[12], &cmd_exit);
  EXPECT_EQ(command_handler_bindings[27], &cmd_frame_rate);
  EXPECT_EQ(command_handler_bindings[39], &cmd_input_settings);
}

}  // namespace

namespace {

TEST(ShellBoxes, ABoxAskedForOffTheMainThreadIsShownByTheMainThread) {
  reset_engine_state();
  plat_headless_queue_box_answer(IDYES);
  std::atomic<int> answer{0};
  std::thread t([&] { answer = app_message_box_on_main("c", "q", MB_YESNO); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(plat_headless_boxes().empty()) << "not shown before the main thread serves it";
  while (answer == 0) app_drain_main_thread_calls();
  t.join();
  EXPECT_EQ(answer.load(), IDYES);
  ASSERT_EQ(plat_headless_boxes().size(), 1u);
  EXPECT_EQ(plat_headless_boxes()[0].text_sjis, "q");
}

}  // namespace

namespace {

// A game whose frames run on the game-loop thread and whose script gives
// the main window's canvas a new size every frame, so every tick composes
// and draws it.
GameProgram canvas_resizing_game() {
  GameProgram game;
  game.config.game_loop_thread = 1;
  game.config.close_mode = 2;
  game.script(0, "main.txt")
      .label("SYSTEM_START")
      .loop(-1)
      .cmd("layer", {{"path", ":W0/"}, {"width", 640}, {"height", 480}})
      .wait(1)
      .cmd("layer", {{"path", ":W0/"}, {"width", 720}, {"height", 560}})
      .wait(1)
      .loop_end();
  return game;
}

// Repaints for the main thread to handle while the tick runs: a few on
// every tick, then the close.
void repaint_each_tick(bool begins) {
  if (!begins) return;
  for (int k = 0; k < 4; ++k) plat_post_message(1, WM_PAINT, 0, 0);
  if (frame_counter == 150) plat_post_message(1, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The game-loop thread owns the layers: a repaint that the window procedure
// handles on the main thread meanwhile leaves the drawing to the next tick,
// which draws the whole picture, while the canvas changes size.
TEST_F(ProgramEntry, RepaintsOnTheMainThreadLeaveTheLayersToTheGameLoopThread) {
  game = canvas_resizing_game();
  frame_tick_observer = repaint_each_tick;
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(msg_raised_log().empty());
  const PlatHeadlessWindow w = plat_headless_window(1);
  EXPECT_GT(w.present_count, 0u);
  EXPECT_TRUE(w.frame_width == 640 || w.frame_width == 720) << w.frame_width;
}

// The window's client area grows and shrinks on every tick, each change
// reported to the main thread, then the close.
void resize_each_tick(bool begins) {
  if (!begins) return;
  const bool large = frame_counter % 2 == 0;
  for (int k = 0; k < 4; ++k) {
    plat_headless_set_window_client(1, 0, 0, large ? 1280 : 320, large ? 960 : 240);
    plat_post_message(1, WM_SIZE, 0, 0);
  }
  if (frame_counter == 150) plat_post_message(1, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The screen buffer that the tick scales the picture into belongs to the
// thread that runs the ticks: a size change that the window procedure
// handles on the main thread meanwhile leaves the buffer to the next tick,
// so a picture is never scaled into a block the main thread has just
// reallocated.
TEST_F(ProgramEntry, SizeChangesOnTheMainThreadLeaveTheScreenBufferToTheGameLoopThread) {
  game = canvas_resizing_game();
  frame_tick_observer = resize_each_tick;
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(msg_raised_log().empty());
  const PlatHeadlessWindow w = plat_headless_window(1);
  EXPECT_GT(w.present_count, 0u);
  EXPECT_TRUE(w.frame_width == 640 || w.frame_width == 1280 || w.frame_width == 320) << w.frame_width;
}

// On the game-loop thread's first tick: a 4 x 4 white shape layer, the
// shape drag switched on over it and the cursor inside it; on the second a
// press for the main thread.
void shape_press_ticks(bool begins) {
  if (!begins) return;
  if (frame_counter == 1) {
    ObjectNode* n = obj_create_node(layer_tree_root, "W0/s", 1, 0);
    LayerRecord* r = obj_attach_layer(n);
    r->pixels = layer_alloc_pixels(nullptr, 4, 4, nullptr);
    std::memset(r->pixels, 0xFF, 4 * 4 * 4);
    r->width = r->height = 4;
    shape_drag_layer = n;
    shape_drag_enabled = 1;
    window_objects[0].mouse_x = window_objects[0].mouse_y = 2;
  }
  if (frame_counter == 2) plat_post_message(1, WM_LBUTTONDOWN, 0, 0x00020002);
  // Closed on the tick after the one that took the press (its move request
  // is posted before the close), or at last after 600 ticks.
  static bool press_waits = false;
  if (frame_counter == 1) press_waits = false;
  const bool waits = shape_press_request.load() != 0;
  if ((press_waits && !waits) || frame_counter == 600) plat_post_message(1, WM_SYSCOMMAND, SC_CLOSE, 0);
  press_waits = waits;
}

// A press on the shape while the game-loop thread owns the layers: a later
// tick makes the test, and the host is asked to move the window.
TEST_F(ProgramEntry, ShapeDragTestOfAPressIsLeftToTheGameLoopThread) {
  game.config.game_loop_thread = 1;
  frame_tick_observer = shape_press_ticks;
  EXPECT_EQ(run(), 0);
  bool moved = false;
  for (const PlatMessage& m : plat_headless_defaulted())
    moved |= m.message == WM_NCLBUTTONDOWN && m.wparam == HTCAPTION && m.lparam == 0x00020002;
  EXPECT_TRUE(moved);
}

std::atomic<int> drops_made{0};
// Drops three files, one of them with a long name, on every tick.
void drop_each_tick(bool begins) {
  if (!begins) return;
  const int n = ++drops_made;
  plat_headless_drop_files(1, {"/g/" + std::string(static_cast<size_t>(100 + n % 50), 'a'), "/g/b", "/g/c"});
  if (n == 300) plat_post_message(1, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Files dropped again while a script on the game-loop thread reads the names
// of the last drop: the script sees the old list or the new one, whole.
TEST_F(ProgramEntry, DroppedNamesAreReplacedWholeWhileTheGameLoopThreadReadsThem) {
  game = GameProgram{};
  game.config.game_loop_thread = 1;
  game.config.close_mode = 2;
  game.variable_count = 1400;
  VariableDefSpec names, count, copy;
  names.number = 14;
  names.type = 3;
  names.dims = {65536};
  count.number = 15;
  copy.number = 1300;
  copy.type = 3;
  game.variables = {names, count, copy};
  game.script(0, "main.txt")
      .label("SYSTEM_START")
      .loop(-1)
      .if_(ExprCode().var(15).integer(0).op('>'))
      .loop(2000)
      .assign(expr_ref(1300), ExprCode().element(14, {ExprCode().integer(2)}))
      .loop_end()
      .end_if()
      .wait(1)
      .loop_end();
  drops_made = 0;
  frame_tick_observer = drop_each_tick;
  EXPECT_EQ(run(), 0);
  EXPECT_GE(drops_made.load(), 300);
  for (const MsgRecord& m : msg_raised_log()) ADD_FAILURE() << "message " << m.number;
  EXPECT_EQ(dropped_file_count, 3);
}

}  // namespace
