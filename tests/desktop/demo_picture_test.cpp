// The real program's picture as the X server shows it: the demo's window,
// captured with xwd, holds the demo's background 1:1 on the rows no other
// picture covers, and the sprite on its row.
#include <cstdio>

#include "tests/desktop/engine_process.h"
#include "tests/support/demo_game.h"
#include "tests/support/xwd_capture.h"

namespace {

using namespace std::chrono_literals;

// The X window of the demo, found by its title.
unsigned long demo_window() {
  FILE* f = popen("xdotool search --sync --name 'QUOLEN' 2>/dev/null", "r");
  if (!f) return 0;
  unsigned long id = 0;
  if (std::fscanf(f, "%lu", &id) != 1) id = 0;
  pclose(f);
  return id;
}

TEST_F(Desktop, TheDemosWindowShowsItsPicture) {
  if (std::system("command -v xdotool >/dev/null 2>&1 && command -v xwd >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no xdotool or xwd";
  std::string game = make_folder("Demo");
  ASSERT_TRUE(demo_game_program().write_pack(game, "demo.qpf"));
  Engine e = start_engine(game, root + "/run", root + "/demo.trace");
  ASSERT_TRUE(wait_for_text(e, "window shown", 20s)) << read_file(e.trace);
  const unsigned long window = demo_window();
  ASSERT_NE(window, 0u);
  const TestImage bg = demo_background_image();
  // The rows between the photo (to row 135) and the sprite's row, and
  // between the sprite and the spinner (from row 400), show the background
  // alone.
  constexpr int32_t kAbove = 136, kBelow = kDemoSpriteY + 64, kAboveRows = kDemoSpriteY - kAbove,
                    kBelowRows = kDemoSpinnerY - kBelow;
  const std::vector<uint8_t> above = xwd_colours_of(bg.pixels.data(), 640 * 4, 0, kAbove, 640, kAboveRows);
  const std::vector<uint8_t> below = xwd_colours_of(bg.pixels.data(), 640 * 4, 0, kBelow, 640, kBelowRows);
  // The first frames follow the window's showing; the picture is there once
  // the background is.
  XwdPicture got;
  std::string difference = "no capture";
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (xwd_capture(window, &got) && got.width == 640 && got.height == 480) {
      difference = xwd_first_difference(xwd_part(got, 0, kAbove, 640, kAboveRows), above, 640);
      if (difference.empty()) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(difference, "");
  EXPECT_EQ(xwd_first_difference(xwd_part(got, 0, kBelow, 640, kBelowRows), below, 640), "");
  // The sprite's inner colour (R 0xFF, G 0xC0, B 0x20) on its middle row.
  const std::vector<uint8_t> row = xwd_part(got, 0, kDemoSpriteY + 32, 640, 1);
  int sprite = 0;
  for (size_t x = 0; x < 640; ++x) sprite += row[3 * x] == 0x20 && row[3 * x + 1] == 0xC0 && row[3 * x + 2] == 0xFF;
  EXPECT_GT(sprite, 40);
  kill(e.pid, SIGTERM);
  EXPECT_EQ(wait_exit(e.pid, 20s), 0);
}

}  // namespace
