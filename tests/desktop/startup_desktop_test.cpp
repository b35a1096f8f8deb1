// The real program started in a game folder as a player starts it, on a
// display: the demo runs until a key ends it; a folder without a game shows
// the licence notice and still ends when asked.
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

}  // namespace
