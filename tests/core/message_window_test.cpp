/*
 * Drives the message path from a raise to the window, the editor it starts and the queue between
 * threads, and checks the result in the headless platform's records. The fixture puts real script
 * files on disk and installs the hooks; a test then sets a script position, queues button presses,
 * raises a message and reads back windows, editor queries, spawns or boxes. The message state, the
 * hooks and the headless records are shared globals, so loops over cases reset the run and the
 * window records before each case. In the thread tests a message raised off the main thread, or
 * while the engine lock is held, has to wait until msg_drain_pending runs on the main thread.
 */
#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "message_test_hooks.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_message_window.h"
#include "platform/message_box.h"
#include "tests/support/memory_limit.h"

namespace {

// Edit works on files that exist, so each test gets its own folder tree with scripts inside the
// game folder and a link that leads out of it.
class MessageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // root_ can be taken from it only after the call.
    char tmpl[] = "/tmp/quolen_msg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The space in the folder name makes the spawn checks prove that a path stays one argument.
    // The trailing slash matters too, since expected paths are built by appending the file name
    // directly.
    std::string game = root_ + "/My Game/";
    std::filesystem::create_directories(game + "Scr");
    for (const char* f : {"s.txt", "first.txt", "Scr/\xE3\x82\xBD.txt"}) std::ofstream(game + f) << "x\n";
    // A link in the game folder to a script outside it.
    std::ofstream(root_ + "/outside.txt") << "x\n";
    std::filesystem::create_symlink(root_ + "/outside.txt", game + "linked.txt");
    // install() leaves the folder as it is, so it is set here; the argument true turns debug mode
    // on for every test that does not change it.
    MessageHooks::folder = game;
    MessageHooks::install(true);
  }
  void TearDown() override {
    MessageHooks::remove();
    std::filesystem::remove_all(root_);
  }
  std::string root_;
  static void at(const std::string& file, int32_t line) { MessageHooks::at(file, line); }
  // A reference and not a copy: the fixture is constructed before SetUp fills the folder, so a
  // copy made here would miss this test's path.
  const std::string& game_dir = MessageHooks::folder;
};

TEST_F(MessageWindow, EditButtonFollowsDebugModeAndTheScriptPosition) {
  // Debug mode alone decides whether Edit is present, and a script position is needed as well to
  // enable it. Enter may fall on Edit only when it can be pressed, so the third row, present but
  // disabled, still has Exit as its default.
  const struct {
    bool debug;
    bool positioned;
    bool present, enabled;
    int default_button;
  } cases[] = {
      {false, true, false, false, plat_message_window_exit},
      {false, false, false, false, plat_message_window_exit},
      {true, false, true, false, plat_message_window_exit},
      {true, true, true, true, plat_message_window_edit},
  };
  for (const auto& c : cases) {
    msg_reset_run();
    plat_headless_message_window_reset();
    MessageHooks::debug = c.debug;
    // at() can only switch the position on. Without this line the second case would inherit the
    // position of the first.
    MessageHooks::running = false;
    if (c.positioned) at("s.txt", 4);
    msg_raise_at(100010, 0);
    auto w = plat_headless_message_windows();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].window.edit_present, c.present);
    EXPECT_EQ(w[0].window.edit_enabled, c.enabled);
    EXPECT_EQ(w[0].window.default_button, c.default_button);
    // 7 is the value the owner window hook returns.
    EXPECT_EQ(w[0].window.owner, 7u);
  }
  // The counter is cleared by install() and not in the loop, so it sums one request for each of
  // the four windows.
  EXPECT_EQ(MessageHooks::cursor_requests, 4);
}

// The script's spelling differs from the disk in three ways: a lower-case folder, a backslash as
// separator and a Shift-JIS file name. All three must be resolved before the path reaches the
// editor.
TEST_F(MessageWindow, EditStartsTheEditorWithFileAndLineAsArguments) {
  at("scr\\\x83\x5C.txt", 12);  // ソ: trail byte 0x5C stays in the name
  plat_headless_set_editor("/opt/editors/sakura.exe");
  // Two presses are queued but three are recorded below: with the queue used up, the headless
  // window answers Exit, which ends the message.
  plat_headless_queue_message_window_presses({plat_message_window_edit, plat_message_window_edit});
  msg_raise_at_fmt(104060, 1, {"a.png"});
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);
  // The window stays open after Edit; it ends at Exit.
  EXPECT_EQ(windows[0].pressed,
            (std::vector<int>{plat_message_window_edit, plat_message_window_edit, plat_message_window_exit}));
  // Found in the folder whatever the case of its components.
  std::string path = game_dir + "Scr/\xE3\x82\xBD.txt";
  // The editor is looked up anew at each press, so two presses leave two equal queries.
  EXPECT_EQ(plat_headless_editor_queries(), (std::vector<std::string>{path, path}));
  auto spawns = plat_headless_spawns();
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_EQ(spawns[0].program, "/opt/editors/sakura.exe");
  EXPECT_EQ(spawns[0].args, (std::vector<std::string>{"/opt/editors/sakura.exe", path, "-Y=12"}));
}

TEST_F(MessageWindow, EditorIsKnownByItsHostFileName) {
  // Host paths are UTF-8: the folder あ (E3 81 82) ends in a byte that opens
  // a two-byte Shift-JIS character, and must not hide the '/' behind it.
  at("s.txt", 3);
  plat_headless_set_editor("/opt/\xE3\x81\x82/sakura");
  plat_headless_queue_message_window_presses({plat_message_window_edit});
  msg_raise_at(100010, 0);
  auto spawns = plat_headless_spawns();
  ASSERT_EQ(spawns.size(), 1u);
  // The line argument is the proof that the name was recognised as sakura: a program the table
  // does not know gets the path alone, as the gedit row in EditorCommandLines shows.
  EXPECT_EQ(spawns[0].args, (std::vector<std::string>{"/opt/\xE3\x81\x82/sakura", game_dir + "s.txt", "-Y=3"}));
}

TEST_F(MessageWindow, EditDoesNothingWithoutAnEditorOrAFile) {
  const struct {
    const char* file;
    const char* editor;
    // How often the platform is asked for an editor. Zero shows that the file was refused before
    // that step; the first case gets as far as asking and stops because no editor is set.
    size_t queries;
  } cases[] = {
      {"s.txt", "", 1},                       // no editor for the file
      {"missing.txt", "/bin/ed", 0},          // no such file
      {"..\\..\\etc\\passwd", "/bin/ed", 0},  // never outside the game folder
      {"linked.txt", "/bin/ed", 0},           // not through a link either
      {"scr", "/bin/ed", 0},                  // a folder is no script file
      {"", "/bin/ed", 0},                     // a script without a source name
  };
  for (const auto& c : cases) {
    msg_reset_run();
    plat_headless_message_window_reset();
    plat_headless_set_editor(c.editor);
    at(c.file, 2);
    plat_headless_queue_message_window_presses({plat_message_window_edit});
    msg_raise_at(100010, 0);
    EXPECT_EQ(plat_headless_editor_queries().size(), c.queries) << c.file;
    EXPECT_TRUE(plat_headless_spawns().empty()) << c.file;
  }
}

TEST_F(MessageWindow, TheWindowKeepsTheTargetItWasShownWith) {
  // A message raised while the window is open (here by the first Edit press)
  // changes nothing the open window works with.
  at("first.txt", 1);
  plat_headless_set_editor("/usr/bin/EmEditor");
  plat_headless_queue_message_window_presses({plat_message_window_edit, plat_message_window_edit});
  // This hook runs while an Edit press is handled, which makes it a way to raise a message from
  // inside the open window. The flag is set before the nested raise, so a further call of the hook
  // simply returns the folder.
  msg_source_folder = [] {
    static bool once = false;
    if (!once) {
      once = true;
      at("second.txt", 99);
      msg_raise_at(100010, 0);  // logged, not shown
    }
    return MessageHooks::folder;
  };
  msg_raise_at(100010, 0);
  auto spawns = plat_headless_spawns();
  ASSERT_EQ(spawns.size(), 2u);
  for (const auto& s : spawns)
    EXPECT_EQ(s.args, (std::vector<std::string>{"/usr/bin/EmEditor", game_dir + "first.txt", "/l", "1"}));
  EXPECT_EQ(plat_headless_message_windows().size(), 1u);
  EXPECT_EQ(msg_raised_log().size(), 2u);
}

struct EditorCase {
  const char* program;
  // The tail of a command line as one string, with the quotes and leading space each editor
  // expects.
  std::string parameters;
  // The same parameters already split, without quotes. The program is not among them; the spawn
  // tests see it added in front.
  std::vector<std::string> args;
};

TEST_F(MessageWindow, EditorCommandLines) {
  const std::string p = "C:/my \"games\"/s.txt";  // spaces and quotes stay inside one argument
  // In three rows the line number becomes part of the path argument: JmEdit2 puts /12 right after
  // the closing quote, MIW and whinny put theirs inside the quotes, so the list has one element.
  // The row sakura.ex shows that a partial extension is not dropped, which leaves the name unknown
  // and the path alone.
  const EditorCase cases[] = {
      {"apsaly.exe", " /j12 " + p, {"/j12", p}},
      {"EmEditor.exe", " \"" + p + "\" /l 12", {p, "/l", "12"}},
      {"Ginnie.exe", " \"" + p + "\" /r12", {p, "/r12"}},
      {"GinnieFE.exe", " \"" + p + "\" /r12", {p, "/r12"}},
      {"Jcref.exe", " \"" + p + "\" /r12", {p, "/r12"}},
      {"JmEdit2.exe", " \"" + p + "\"/12", {p + "/12"}},
      {"K2Editor.exe", " " + p + " /j12", {p, "/j12"}},
      {"MIW.exe", " \"" + p + "+12\"", {p + "+12"}},
      {"oseditor2.exe", " /j12 " + p, {"/j12", p}},
      {"otbedit.exe", " " + p + " /r12", {p, "/r12"}},
      {"QXW32.exe", " -J12 \"" + p + "\"", {"-J12", p}},
      {"tepa.exe", " /j12 \"" + p + "\"", {"/j12", p}},
      {"TeraPad.exe", " /jl=12 " + p, {"/jl=12", p}},
      {"whinny.exe", " \"" + p + "/12\"", {p + "/12"}},
      {"WZEDITOR.exe", " " + p + " /j12", {p, "/j12"}},
      {"sakura.exe", " \"" + p + "\" -Y=12", {p, "-Y=12"}},
      {"hidemaru.exe", " /j12 \"" + p + "\"", {"/j12", p}},
      {"gedit", " " + p, {p}},
      {"notepad.exe", " " + p, {p}},
      // Names are compared without case, and host programs drop ".exe".
      {"SAKURA.EXE", " \"" + p + "\" -Y=12", {p, "-Y=12"}},
      {"terapad", " /jl=12 " + p, {"/jl=12", p}},
      {"Hidemaru", " /j12 \"" + p + "\"", {"/j12", p}},
      {"sakura.ex", " " + p, {p}},
      {"", " " + p, {p}},
  };
  for (const EditorCase& c : cases) {
    MsgEditorCommand cmd = msg_editor_command(c.program, p, 12);
    EXPECT_EQ(cmd.parameters, c.parameters) << c.program;
    EXPECT_EQ(cmd.args, c.args) << c.program;
  }
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(MessageWindow, MessageFromAnotherThreadIsShownOnTheMainThread) {
  // The test thread takes the main thread's role before the worker starts, so the worker's raise
  // counts as coming from elsewhere.
  msg_set_main_thread();
  std::thread::id main_id = std::this_thread::get_id();
  std::thread::id worker_id;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    msg_raise_fmt(104010, 1, {"bgm.ogg"});
    msg_drain_pending();  // does nothing off the main thread
  });
  // After the join the worker's write to worker_id may be read without a lock, and its raise and
  // its drain are both over.
  worker.join();
  EXPECT_TRUE(plat_headless_message_windows().empty());
  EXPECT_TRUE(msg_pending());
  EXPECT_EQ(quit_requested.load(), 1);  // acted on at once
  msg_drain_pending();
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].thread, main_id);
  EXPECT_NE(windows[0].thread, worker_id);
  EXPECT_NE(windows[0].window.text_sjis.find("bgm.ogg"), std::string::npos);
  EXPECT_FALSE(msg_pending());
  // A second drain must find the queue empty and not show the message again.
  msg_drain_pending();
  EXPECT_EQ(plat_headless_message_windows().size(), 1u);
}

TEST_F(MessageWindow, NoWindowWhileTheEngineLockIsHeld) {
  {
    // Held by the main thread itself: being on the right thread is not enough to open a window.
    // What is raised in this block stays queued until the drain near the end of the test.
    std::lock_guard<EngineLock> hold(engine_lock);
    msg_raise(100010, 1);
    EXPECT_TRUE(plat_headless_message_windows().empty());
    msg_box_fmt(nullptr, "FS", {});
    EXPECT_TRUE(plat_headless_boxes().empty());
  }
  // Another thread holding it counts too.
  std::atomic<bool> held{false}, release{false};
  // The two flags form a handshake. The box call waits for held, so the lock is certainly taken at
  // that moment, and the holder keeps it until release is set.
  std::thread holder([&] {
    std::lock_guard<EngineLock> hold(engine_lock);
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  msg_box_fmt("c", "second", {});
  EXPECT_TRUE(plat_headless_boxes().empty());
  release = true;
  // The lock must be free before the drain, or the queued window and boxes would have to go on
  // waiting.
  holder.join();
  msg_drain_pending();
  EXPECT_EQ(plat_headless_message_windows().size(), 1u);
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text_sjis, "FS");
  EXPECT_EQ(boxes[1].text_sjis, "second");
}

// Deciding whether a window may open starts no thread: with no address
// space left for one, the first message of the run (out of memory) is still
// raised and shown, and never throws.
TEST_F(MessageWindow, TheFirstMessageNeedsNoThread) {
  if (!QUOLEN_ADDRESS_LIMITS_WORK) GTEST_SKIP() << "address-space limits do not work under the sanitizer";
  // The headroom is 2 MiB, less than the 8 MiB stack a thread usually reserves on Linux. The body
  // runs in a child process and reports by exit code: 2 for a missing quit request, 3 for a
  // missing window, 0 for success.
  EXPECT_EQ(run_with_address_headroom(
                2u << 20, [] { msg_reset_run(); },
                [] {
                  msg_raise(100010, 1);
                  if (quit_requested.load() != 1) return 2;
                  return plat_headless_message_windows().size() == 1 ? 0 : 3;
                }),
            0);
}

TEST_F(MessageWindow, BoxFromAnotherThreadIsQueued) {
  msg_set_main_thread();
  int answer = 0;
  std::thread worker([&] { answer = msg_box_fmt("DEBUG Message", "%d", {-5}); });
  worker.join();
  // The worker gets IDOK at once, before the box has been shown to anyone, so a caller off the
  // main thread cannot wait for a real answer.
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(plat_headless_boxes().empty());
  msg_drain_pending();
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption_sjis, "DEBUG Message");
  EXPECT_EQ(boxes[0].text_sjis, "-5");
}

TEST_F(MessageWindow, TwoThreadsRaisingAtOnce) {
  msg_set_main_thread();
  std::atomic<int> ready{0};
  auto raiser = [&](const char* name) {
    // Each thread counts itself in and spins until both have arrived, so that the two loops
    // overlap instead of running one after the other.
    ++ready;
    while (ready < 2) std::this_thread::yield();
    // The last of each thread's 200 raises has severity 1. Both threads ask to quit, yet the
    // request is expected to be 1 and not 2.
    for (int k = 0; k < 200; ++k) msg_raise_fmt(104060, k == 199 ? 1 : 0, {name});
  };
  std::thread a(raiser, "aaaaaaaaaaaaaaaaaaaa.png");
  std::thread b(raiser, "bbbbbbbbbbbbbbbbbbbb.png");
  a.join();
  b.join();
  EXPECT_EQ(quit_requested.load(), 1);
  msg_drain_pending();
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);  // exactly one shown
  std::set<std::string> seen;
  // The log is bounded, so it may hold few or no texts of the thread that finished first. The
  // check is therefore that every text seen is allowed, not that both were seen.
  for (const MsgRecord& r : msg_raised_log()) seen.insert(r.text);
  // Every logged text is whole: one of the two, never a mix.
  std::set<std::string> allowed;
  for (const char* n : {"aaaaaaaaaaaaaaaaaaaa.png", "bbbbbbbbbbbbbbbbbbbb.png"})
    allowed.insert(msg_format(msg_lookup_text(104060), {n}));
  for (const std::string& s : seen) EXPECT_TRUE(allowed.count(s)) << s;
  EXPECT_TRUE(allowed.count(windows[0].window.text_sjis));
}

}  // namespace
