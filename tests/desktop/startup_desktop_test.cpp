// The real program started in a game folder as a player starts it, on a
// display: the demo runs until a key ends it; a folder without a game shows
// the licence notice and still ends when asked. Without a display, the start
// ends at once and says why.
#include <cstdio>

#include "tests/desktop/engine_process.h"
#include "tests/support/demo_game.h"

namespace {

using namespace std::chrono_literals;

bool have_xdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

TEST_F(Desktop, DemoRunsUntilEscapeIsPressedInItsWindow) {
  if (!have_xdotool()) GTEST_SKIP() << "no xdotool";
  std::string game = make_folder("Demo");
  ASSERT_TRUE(demo_game_program().write_pack(game, "demo.qpf"));
  Engine e = start_engine(game, root + "/run", root + "/demo.trace");
  ASSERT_TRUE(wait_for_text(e, "window shown", 20s)) << read_file(e.trace);
  // Keys of other windows, and time, do not end it.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(still_running(e.pid)) << "the demo runs its frames until its key";
  std::string focus = "xdotool search --sync --name 'QUOLEN' windowfocus --sync";
  ASSERT_EQ(std::system((focus + " key space").c_str()), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(still_running(e.pid)) << "Space does not end the game";
  // The game ends on the key going down; its release goes to no window.
  ASSERT_EQ(std::system((focus + " keydown Escape").c_str()), 0);
  EXPECT_EQ(wait_exit(e.pid, 20s), 0) << "Escape reaches the script, which ends the game";
  EXPECT_EQ(std::system("xdotool keyup Escape"), 0);
}

TEST_F(Desktop, FolderWithoutAGameShowsTheNoticeAndEndsWhenAsked) {
  std::string empty = make_folder("NotAGame");
  Engine e = start_engine(empty, root + "/run", root + "/empty.trace");
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(still_running(e.pid)) << "the licence notice waits for the player";
  EXPECT_EQ(read_file(e.trace).find("main window created"), std::string::npos);
  kill(e.pid, SIGTERM);
  EXPECT_EQ(wait_exit(e.pid, 20s), 0);
}

// A player without a display (a terminal without X): there is no window to
// show the game in, so the start ends with the box that says so (on the
// standard error, as no dialog can show either) instead of running a game
// nobody sees.
TEST(DesktopWithoutDisplay, StartEndsWithTheWindowBox) {
  char tmpl[] = "/tmp/quolen-nodisplay-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  mkdir((root + "/run").c_str(), 0700);
  mkdir((root + "/Demo").c_str(), 0755);
  ASSERT_TRUE(demo_game_program().write_pack(root + "/Demo", "demo.qpf"));
  Engine e =
      start_engine(root + "/Demo", root + "/run", root + "/trace", {"DISPLAY", "WAYLAND_DISPLAY"}, root + "/stderr");
  EXPECT_EQ(wait_exit(e.pid, 30s), 0);
  EXPECT_EQ(read_file(e.trace).find("main window created"), std::string::npos) << read_file(e.trace);
  // "ウィンドウが生成できませんでした。"
  EXPECT_NE(
      read_file(root + "/stderr")
          .find(
              "\xE3\x82\xA6\xE3\x82\xA3\xE3\x83\xB3\xE3\x83\x89\xE3\x82\xA6\xE3\x81\x8C\xE7\x94\x9F\xE6\x88\x90\xE3\x81"
              "\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82"),
      std::string::npos)
      << read_file(root + "/stderr");
  if (std::system(("rm -rf '" + root + "'").c_str()) != 0) {
  }
}

}  // namespace
