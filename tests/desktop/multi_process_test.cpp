// One copy of a game per game folder, with the real program on a display.
#include "tests/desktop/engine_process.h"
#include "tests/support/demo_game.h"

namespace {

using namespace std::chrono_literals;

TEST_F(Desktop, OneCopyPerGameFolderAndASecondStartBringsTheFirstForward) {
  std::string game_a = make_folder("GameA"), game_b = make_folder("GameB");
  ASSERT_TRUE(demo_game_program().write_pack(game_a, "demo.qpf"));
  ASSERT_TRUE(demo_game_program().write_pack(game_b, "demo.qpf"));
  Engine a = start_engine(game_a, root + "/run", root + "/a.trace");
  ASSERT_TRUE(wait_for_text(a, "main window created", 20s)) << read_file(a.trace);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(still_running(a.pid)) << "the first copy keeps running its frames";

  Engine again = start_engine(game_a, root + "/run", root + "/again.trace");
  EXPECT_EQ(wait_exit(again.pid, 20s), 0);
  EXPECT_EQ(read_file(again.trace).find("main window created"), std::string::npos);
  EXPECT_TRUE(wait_for_text(a, "raise request", 10s));

  Engine b = start_engine(game_b, root + "/run", root + "/b.trace");
  EXPECT_TRUE(wait_for_text(b, "main window created", 20s)) << "another folder is another game";
  EXPECT_TRUE(still_running(a.pid));

  // Asking the programs to end closes their windows and ends them cleanly.
  kill(a.pid, SIGTERM);
  kill(b.pid, SIGTERM);
  EXPECT_EQ(wait_exit(a.pid, 20s), 0);
  EXPECT_EQ(wait_exit(b.pid, 20s), 0);
}

}  // namespace
