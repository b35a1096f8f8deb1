// The drawing-size rule with its edge cases and the sides above 8192 in one
// table, the screen buffer kept when the size stays, and the monitor table
// with the lookup of a window's monitor over a scripted list of displays.
#include "screen/screen_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/headless/headless.h"

namespace {

// The screen code under test keeps its state in globals, so the fixture puts them back to known
// values around each test. It has no members of its own, and the tests set the globals directly
// before calling in.
class ScreenGeometry : public ::testing::Test {
 protected:
  // Freeing the buffer here is what lets a test read a null screen_buffer as "nothing was
  // allocated". DrawingSizeRule also calls this once per table row.
  void SetUp() override {
    plat_headless_reset();
    msg_reset_run();
    full_screen = maximised = 0;
    scale_mode = 1;
    scale_kind = 0;
    draw_width = draw_height = 0;
    scr_free_screen_buffer();
  }
  void TearDown() override {
    scr_free_screen_buffer();
    full_screen = maximised = 0;
    scale_mode = 1;
    // The monitor table is cleared here and not in SetUp. A refill leaves entries behind its count
    // alone, so without this they would carry over into the next test.
    monitor_table = MonitorTable{};
    msg_reset_run();
  }
};

std::vector<int32_t> raised() {
  std::vector<int32_t> r;
  for (const MsgRecord& m : msg_raised_log()) r.push_back(m.number);
  return r;
}

TEST_F(ScreenGeometry, DrawingSizeRule) {
  // mw and mh are the monitor, gw and gh the game, sw and sh the area to draw into, which can
  // differ from the monitor: a maximised row has 1920 x 1017 on a 1080-row monitor.
  struct Case {
    const char* what;
    int mode;
    bool full, max;
    int32_t mw, mh, gw, gh, sw, sh, prev_w, prev_h;
    int32_t want_w, want_h, want_kind;  // kind -1: the previous one (5) stays
    bool refused = false;
  };
  // Kind 1 takes the area's width and derives the height, kind 2 the reverse: 800 x 600 in 1920 x
  // 1080 gives 1080 * 800 / 600 = 1440 columns under kind 2, or 1920 * 600 / 800 = 1440 rows under
  // kind 1. Fractions are dropped, so 2000 * 800 / 600 becomes 2666. A limited size turns into
  // half the monitor, not the monitor itself, and keeps its kind.
  const std::vector<Case> cases = {
      {"4:3 fit inside 16:9", 1, true, false, 1920, 1080, 800, 600, 1920, 1080, 0, 0, 1440, 1080, 2},
      {"4:3 fill 16:9, not limited", 2, true, false, 1920, 1080, 800, 600, 1920, 1080, 0, 0, 1920, 1440, 1},
      {"4:3 stretch", 3, true, false, 1920, 1080, 800, 600, 1920, 1080, 0, 0, 1920, 1080, 3},
      {"16:9 fit a 4:3 screen by its width", 1, true, false, 1600, 1200, 1280, 720, 1600, 1200, 0, 0, 1600, 900, 1},
      {"game size", 0, false, false, 1920, 1080, 800, 600, 800, 600, 0, 0, 800, 600, 0},
      {"game larger than its monitor: half the monitor", 0, false, false, 1920, 1080, 2560, 1440, 2560, 1440, 0, 0, 960,
       540, 0},
      {"maximised in game-size mode fits inside", 0, false, true, 1920, 1080, 800, 600, 1920, 1017, 0, 0, 1356, 1017,
       2},
      {"maximised in stretch mode fits inside", 3, false, true, 1920, 1080, 800, 600, 1920, 1017, 0, 0, 1356, 1017, 2},
      {"maximised in fill mode fits inside, not limited", 2, false, true, 1920, 1080, 800, 600, 4000, 2000, 0, 0, 2666,
       2000, 2},
      {"maximised in fit mode is limited", 1, false, true, 1920, 1080, 800, 600, 4000, 2000, 0, 0, 960, 540, 2},
      {"full screen ignores the maximised flag", 0, true, true, 1920, 1080, 800, 600, 1920, 1080, 0, 0, 800, 600, 0},
      {"unknown mode keeps the size, limited", 7, false, false, 1920, 1080, 800, 600, 1920, 1080, 3000, 2000, 960, 540,
       -1},
      {"unknown mode keeps a size that fits", 7, false, false, 1920, 1080, 800, 600, 1920, 1080, 800, 600, 800, 600,
       -1},
      {"game width 0", 1, true, false, 1920, 1080, 0, 600, 1920, 1080, 0, 0, 0, 1080, 2},
      {"game height 0", 1, true, false, 1920, 1080, 800, 0, 1920, 1080, 0, 0, 1920, 0, 1},
      {"game of no size: the width twice, then halved", 1, true, false, 1920, 1080, 0, 0, 1920, 1080, 0, 0, 960, 540,
       1},
      {"fill to a height above 8192", 2, true, false, 1920, 1080, 100, 1000, 1920, 1080, 0, 0, 1920, 19200, 1, true},
      {"fill to a width above 8192", 2, true, false, 1920, 1080, 1000, 100, 1920, 1080, 0, 0, 10800, 1080, 2, true},
      {"stretch to 8192 x 8192 fits", 3, true, false, 9000, 9000, 800, 600, 8192, 8192, 0, 0, 8192, 8192, 3},
  };
  for (const Case& c : cases) {
    // The framework runs SetUp once for the whole test, but each row needs an empty box list,
    // message log and quit flag, and no buffer left from the row before.
    SetUp();
    scale_mode = static_cast<uint8_t>(c.mode);
    full_screen = c.full;
    maximised = c.max;
    monitor_width = c.mw;
    monitor_height = c.mh;
    // Set after SetUp, which zeroes both. The previous size has no buffer behind it, so a row that
    // ends at the same size must leave screen_buffer null.
    draw_width = c.prev_w;
    draw_height = c.prev_h;
    // No row expects kind 5 from a rule, so finding it afterwards shows that the kind was not
    // written.
    scale_kind = 5;
    // The return value is 0 for refused sizes too; a refusal shows in the message box, the raised
    // number and the quit flag.
    EXPECT_EQ(scr_compute_draw_size(c.gw, c.gh, c.sw, c.sh), 0);
    EXPECT_EQ(draw_width, c.want_w) << c.what;
    EXPECT_EQ(draw_height, c.want_h) << c.what;
    EXPECT_EQ(scale_kind, c.want_kind == -1 ? 5 : c.want_kind) << c.what;
    if (c.refused) {
      // An assertion that ends the test, because the next checks index the first box.
      ASSERT_EQ(plat_headless_boxes().size(), 1u) << c.what;
      EXPECT_EQ(plat_headless_boxes()[0].caption_sjis, "");
      // The text carries the computed sides uncut, for example X=1920, Y=19200, and draw_width and
      // draw_height keep those values as well.
      EXPECT_EQ(plat_headless_boxes()[0].text_sjis,
                "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
                "\x42X=" +
                    std::to_string(c.want_w) + ", Y=" + std::to_string(c.want_h))
          << c.what;
      EXPECT_EQ(raised(), std::vector<int32_t>{100010}) << c.what;
      EXPECT_EQ(quit_requested.load(), 1) << c.what;
      EXPECT_EQ(screen_buffer, nullptr) << c.what;
    } else if (c.want_w != c.prev_w || c.want_h != c.prev_h) {
      EXPECT_TRUE(plat_headless_boxes().empty()) << c.what;
      // Four bytes per pixel, one row more than the height, and four further bytes. With width 0
      // that still makes 4 bytes, and 1920 x 0 makes 1920 * 4 * 1 + 4 = 7684, so the pointer is
      // non-null even for an empty picture.
      EXPECT_EQ(screen_buffer_size, static_cast<size_t>(c.want_w) * 4 * (c.want_h + 1) + 4) << c.what;
      EXPECT_NE(screen_buffer, nullptr) << c.what;
    } else {
      EXPECT_EQ(screen_buffer, nullptr) << c.what << ": no buffer is made for an unchanged size";
    }
  }
}

TEST_F(ScreenGeometry, AnUnchangedSizeKeepsTheBufferAndItsPicture) {
  monitor_width = 1920;
  monitor_height = 1080;
  scale_mode = 1;
  scr_compute_draw_size(800, 600, 1440, 1080);
  // Both rules give 1440 x 1080 here, since the area has the game's 4:3 shape; the tie goes to
  // kind 2.
  ASSERT_EQ(scale_kind, 2);
  uint8_t* before = screen_buffer;
  ASSERT_NE(before, nullptr);
  before[0] = 0x5A;
  // Stretching to the same screen gives the same size by another rule.
  scale_mode = 3;
  scr_compute_draw_size(800, 600, 1440, 1080);
  EXPECT_EQ(scale_kind, 3);
  EXPECT_EQ(screen_buffer, before);
  // The pointer alone could match if the block were freed and handed out again at the same
  // address, so the marked byte is checked too.
  EXPECT_EQ(screen_buffer[0], 0x5A);
  // A new size reallocates.
  scr_compute_draw_size(800, 600, 1000, 700);
  EXPECT_EQ(screen_buffer_size, 1000u * 4 * 701 + 4);
}

TEST_F(ScreenGeometry, MonitorTableHoldsSixteenAndKeepsWhatARefillDoesNotReach) {
  std::vector<PlatDisplay> seventeen;
  for (int i = 0; i < 17; ++i)
    seventeen.push_back(PlatDisplay{PlatRect{i * 100, 10, i * 100 + 100 + i, 210}, std::to_string(i)});
  plat_headless_set_displays(seventeen);
  EXPECT_EQ(scr_enum_monitors(), 0);
  EXPECT_EQ(monitor_table.count, 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(monitor_table.left[i], i * 100);
    EXPECT_EQ(monitor_table.top[i], 10);
    // Widths grow with the index, so a swapped or shifted entry would show: display 5 spans 500 to
    // 605 and must give 105.
    EXPECT_EQ(monitor_table.width[i], 100 + i);
    EXPECT_EQ(monitor_table.height[i], 200);
  }
  // One display left: the entries behind it stay as they were.
  plat_headless_set_displays({PlatDisplay{PlatRect{0, 0, 1280, 1024}, "X"}});
  scr_enum_monitors();
  EXPECT_EQ(monitor_table.count, 1);
  EXPECT_EQ(monitor_table.width[0], 1280);
  EXPECT_EQ(monitor_table.width[1], 101);
  EXPECT_EQ(monitor_table.width[15], 115);
  // Without a display list: the primary display alone.
  plat_headless_set_displays({});
  plat_headless_set_display(PlatDisplayInfo{800, 600, 32, 60});
  scr_enum_monitors();
  EXPECT_EQ(monitor_table.count, 1);
  EXPECT_EQ(monitor_table.width[0], 800);
  EXPECT_EQ(monitor_table.height[0], 600);
}

TEST_F(ScreenGeometry, AWindowsMonitorIsTheDisplayNearestItsCentre) {
  plat_headless_set_displays(
      {PlatDisplay{PlatRect{0, 0, 1920, 1080}, "A"}, PlatDisplay{PlatRect{1920, 0, 3200, 1024}, "B"},
       PlatDisplay{PlatRect{-1024, 0, 0, 768}, "B"}, PlatDisplay{PlatRect{0, 1080, 800, 1680}, ""}});
  scr_enum_monitors();
  auto window_at = [](int x, int y, int w, int h) {
    PlatWindowDesc d;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    return plat_window_create(d);
  };
  struct Case {
    const char* what;
    PlatWindowId window;
    int want;
    std::string name;
  };
  // The windows are created while this table is built. The lookup goes from the display's name to
  // the first entry with that name, which is why the nameless fourth display, holding centre (200,
  // 1300), yields 0 and not 3.
  const std::vector<Case> cases = {
      {"inside the first", window_at(100, 100, 640, 480), 0, "A"},
      {"centre on the second", window_at(2200, 100, 640, 480), 1, "B"},
      // Centre (2000, 1100): below both; the second is nearer (77 rows
      // against 81 columns and 21 rows).
      {"between, nearer the second", window_at(1800, 1000, 400, 200), 1, "B"},
      // A display named like an earlier one is found as that one.
      {"a name that an earlier display has", window_at(-900, 100, 400, 300), 1, "B"},
      {"a display without a name", window_at(100, 1200, 200, 200), 0, ""},
      {"no window", 0, 0, ""},
      {"a window that is gone", 999, 0, ""},
  };
  for (const Case& c : cases) {
    // Prefilled so that the lookup must overwrite it, also when it finds no window. Index 0 can
    // mean the first display or no match, and the name tells the two apart.
    std::string name = "stale";
    EXPECT_EQ(scr_find_window_monitor(c.window, &name), c.want) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
}

TEST_F(ScreenGeometry, AMonitorWithoutASizeGivesWayOnlyToAnEntryOfTheLastRefill) {
  plat_headless_set_displays(
      {PlatDisplay{PlatRect{0, 0, 1920, 1080}, "A"}, PlatDisplay{PlatRect{1920, 0, 3200, 1024}, "B"}});
  scr_enum_monitors();
  PlatWindowDesc d;
  d.x = 2000;
  d.y = 100;
  // This window stays in place for the whole test; the displays change around it.
  PlatWindowId on_b = plat_window_create(d);
  EXPECT_EQ(scr_find_window_monitor(on_b), 1);
  // An entry without a size gives way to the first one with a size.
  plat_headless_set_displays(
      {PlatDisplay{PlatRect{0, 0, 1920, 1080}, "A"}, PlatDisplay{PlatRect{1920, 0, 1920, 1024}, "B"}});
  scr_enum_monitors();
  EXPECT_EQ(scr_find_window_monitor(on_b), 0);
  // B alone is left, without a size: entry 1 still holds the old size of B
  // from two refills ago, but it lies behind the count and is not chosen.
  plat_headless_set_displays({PlatDisplay{PlatRect{0, 0, 1920, 0}, "B"}});
  plat_headless_set_displays({PlatDisplay{PlatRect{1920, 0, 3200, 1024}, "A"}, PlatDisplay{PlatRect{0, 0, 9, 9}, "x"}});
  // This refill writes width 9 into entry 1, and the next one, with a single display, does not
  // reach it.
  scr_enum_monitors();
  plat_headless_set_displays({PlatDisplay{PlatRect{1920, 0, 1920, 1024}, "B"}});
  scr_enum_monitors();
  // These two checks secure the setup: entry 1 must have a size and lie behind the count, or the 0
  // expected below would prove nothing.
  ASSERT_EQ(monitor_table.count, 1);
  ASSERT_EQ(monitor_table.width[1], 9);
  EXPECT_EQ(scr_find_window_monitor(on_b), 0);
}

}  // namespace
