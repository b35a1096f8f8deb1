// Message text typed out on the virtual clock with scripted key holds and a
// fake glyph source: character delays at 16 ms passes and after a stall,
// skip and advance keys, line breaking as a table, the dropped rest, the
// task's release; glyph stamps against a plain reference (gradient kinds x
// orientations, blend over, turned cells at the edges), outline and shadow.
#include "layers/message_text_output.h"

#include <array>

#include "platform/headless/headless.h"
#include "shell/key_input.h"
#include "tests/layers/text_fixture.h"

namespace {

using namespace texttest;

class TextOutputTest : public TextTest {
 protected:
  ObjectNode* layer = nullptr;

  void SetUp() override {
    TextTest::SetUp();
    vm_hook_text_service = [](ScriptTask* t) { text_service_task(t); };
    key_input_state = KeyInputState{};
    plat_headless_set_time(1000);
    // Every character fills its image with ink.
    fake_fonts.draw = [](const std::string&, uint8_t* image, int32_t side) {
      std::memset(image, 0, static_cast<size_t>(side) * side / 8);
    };
  }
  void TearDown() override {
    key_input_state = KeyInputState{};
    text_skip_flag = 0;
    TextTest::TearDown();
  }

  // A text layer of w x h, and a script that sets it, appends `body` and
  // ends the block, then counts its passes after the end in variable 1000.
  void type(int32_t w, int32_t h, const std::function<void(ScriptBuilder&)>& body) {
    layer = canvas("msg", w, h);
    int_variable(1000);
    run([&](ScriptBuilder& s) {
      s.cmd("text_settings", {{"layer", "msg"}});
      body(s);
      s.text_end();
      s.loop(-1).assign(expr_ref(1000), 1, kAssignAdd).wait(1).loop_end();
    });
  }
  // One pass `ms` after the last one.
  void pass_after(uint32_t ms) {
    plat_headless_advance(ms);
    pass();
  }
  // Holds: a key's hold count for the next pass (0 releases it).
  static void hold(int key, int64_t count) { key_input_state.hold[key] = count; }
  bool released() { return system_task()->waiting_for_text == 0; }
  uint32_t pixel(int32_t x, int32_t y) {
    uint32_t p;
    std::memcpy(&p, rec(layer)->pixels + (static_cast<size_t>(y) * rec(layer)->width + x) * 4, 4);
    return p;
  }
  // The cells of 20 x 20 that hold ink, row by row ('#' ink, '.' none).
  std::string grid(int columns, int rows) {
    std::string g;
    for (int r = 0; r < rows; ++r) {
      if (r) g += '|';
      for (int c = 0; c < columns; ++c) g += (pixel(c * 20 + 10, r * 20 + 10) >> 24) == 255 ? '#' : '.';
    }
    return g;
  }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

TEST_F(TextOutputTest, DelaysAtSixteenMillisecondPassesAndAfterAStall) {
  type(320, 60, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"delay", 50}, {"end_click", 0}});
    s.cmd("text", {{"text", repeat(kKanji, 12)}});
  });
  // The first character is drawn at once, then one every 50 ms: about
  // every third pass.
  std::vector<int32_t> drawn;
  for (int k = 0; k < 11; ++k) {
    pass_after(k == 0 ? 0 : 16);
    drawn.push_back(m().text_position / 2);
  }
  EXPECT_EQ(drawn, (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4}));
  EXPECT_EQ(m().pen_x, 80);
  // A pass 200 ms late draws every character whose time has passed.
  pass_after(200);
  EXPECT_EQ(m().text_position / 2, 8);
  EXPECT_FALSE(released());
  EXPECT_EQ(int_var(1000), 0);
  // The rest and the end: the record is emptied and the task runs on in the
  // same pass.
  pass_after(1000);
  EXPECT_EQ(m().text_position, 0);
  EXPECT_TRUE(released());
  EXPECT_EQ(int_var(1000), 1);
}

TEST_F(TextOutputTest, TheClockSurvivesItsWrap) {
  plat_headless_set_time(0xFFFFFFF0u);
  type(320, 60, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"delay", 30}, {"end_click", 0}});
    s.cmd("text", {{"text", repeat(kKanji, 3)}});
  });
  pass();
  EXPECT_EQ(m().text_position, 2);
  pass_after(31);  // past the wrap
  EXPECT_EQ(m().text_position, 4);
}

TEST_F(TextOutputTest, AHeldSkipKeyTypesAtOncePassingClickWaits) {
  type(320, 60, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"delay", 500}});
    s.cmd("text", {{"text", repeat(kKanji, 3)}});
    s.cmd("text_settings", {{"click_code", 1}});
    s.cmd("text", {{"text", repeat(kA, 3)}});
  });
  // The click code ends the script's turn: the rest and the end come in the
  // next pass.
  pass();
  hold(17, 4);
  pass_after(16);
  // All of the first part, its click wait passed by the held key.
  EXPECT_EQ(m().text_position, 6);
  EXPECT_EQ(m().waiting_for_click, 0);
  pass_after(16);
  EXPECT_EQ(m().text_position, 12);
  pass_after(16);
  EXPECT_TRUE(released());
  EXPECT_EQ(text_skip_flag, 0);
}

TEST_F(TextOutputTest, AnAdvanceKeyShowsTheRestThenPassesTheClickWait) {
  type(320, 60, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"delay", 500}});
    s.cmd("text", {{"text", repeat(kKanji, 4)}});
  });
  pass_after(16);
  EXPECT_EQ(m().text_position, 2);
  hold(1, 1);  // pressed: the rest up to the click wait shows at the next pass
  pass_after(16);
  EXPECT_EQ(m().text_position, 2);
  EXPECT_EQ(text_skip_flag, 1);
  hold(1, 2);  // held, not pressed
  pass_after(16);
  EXPECT_EQ(m().text_position, 8);
  EXPECT_EQ(m().waiting_for_click, 1);
  pass_after(1000);
  EXPECT_FALSE(released());
  hold(1, 1);
  pass_after(16);
  EXPECT_EQ(m().waiting_for_click, 0);
  hold(1, 2);
  pass_after(16);
  EXPECT_TRUE(released());
}

TEST_F(TextOutputTest, ARecordEmptiedAtAClickWaitLeavesNoClickWaitBehind) {
  // A second task empties the record while the first block waits for its
  // click; the next block's characters are then typed in full, an advance
  // key pressed while they type only showing the rest.
  layer = canvas("msg", 200, 60);
  run([](ScriptBuilder& s) {
    s.cmd("text_settings", {{"layer", "msg"}, {"delay", 50}, {"end_line", 0}, {"end_page", 0}});
    s.cmd("text", {{"text", "a"}});
    s.text_end();
    s.cmd("text", {{"text", repeat(kKanji, 3)}});
    s.text_end();
    s.loop(-1).wait(1).loop_end();
    s.label("RESET");
    s.cmd("text_settings", {{"complete", 1}});
    s.loop(-1).wait(1).loop_end();
  });
  pass_after(16);
  ASSERT_EQ(m().waiting_for_click, 1);
  ASSERT_NE(add_task("RESET", 5, "RESET"), nullptr);
  pass_after(16);
  EXPECT_EQ(m().waiting_for_click, 0);
  pass_after(16);
  pass_after(16);
  ASSERT_EQ(m().text_position, 2);  // the second block's first character
  hold(1, 1);
  pass_after(16);
  hold(1, 2);
  pass_after(16);
  EXPECT_EQ(m().text_position, 6);
  EXPECT_EQ(m().pen_x, 10 + 3 * 20);  // "a" of the first block, then the three
  EXPECT_EQ(m().waiting_for_click, 1);
}

TEST_F(TextOutputTest, LineBreaking) {
  // Cells of 20 on a line of 102 pixels: ordinary characters take x = 0, 20
  // and 40; the last cell (x = 60) is left to a hanging character.
  struct Case {
    const char* what;
    std::string text;
    std::string grid;
  };
  const std::string k = kKanji;
  const Case cases[] = {
      {"a kanji in the last cell moves", k + k + k + k, "###.|#...|...."},
      {"a closing bracket hangs in the last cell", k + k + k + kClose, "####|....|...."},
      {"a small kana hangs", k + k + k + kSmallTsu + k, "####|#...|...."},
      {"an opening bracket with two cells left", k + k + kOpen + k, "##..|##..|...."},
      {"an opening bracket with three cells left", k + kOpen + k, "#...|##..|...."},
      {"an exclamation and question stay a pair", k + k + kBang + kQuestion + k, "####|#...|...."},
      {"an exclamation alone", k + k + kBang + k, "###.|#...|...."},
      {"a single-byte character in the last cell", k + k + k + "a", "###.|#...|...."},
      {"the bottom drops the rest", repeat(k, 13), "###.|###.|###."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    type(102, 66, [&](ScriptBuilder& s) {
      s.cmd("text_settings", {{"end_click", 0}, {"end_line", 0}, {"end_page", 0}});
      s.cmd("text", {{"text", c.text}});
    });
    // Each block is typed and the task released in its first pass.
    pass_after(16);
    EXPECT_EQ(grid(4, 3), c.grid);
    EXPECT_TRUE(released());
    EXPECT_TRUE(messages().empty()) << message_list();
  }
}

TEST_F(TextOutputTest, NothingIsDrawnAfterADroppedRest) {
  type(102, 46, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"end_click", 0}, {"end_line", 0}, {"end_page", 0}});
    s.cmd("text", {{"text", repeat(kKanji, 8)}});
    s.cmd("text_settings", {{"page_code", 1}});
    s.cmd("text", {{"text", repeat(kKanji, 2)}});
  });
  pass_after(16);
  // The new page clears the layer and homes the pen; the characters behind
  // it belong to the dropped rest.
  EXPECT_EQ(grid(4, 2), "....|....");
  EXPECT_EQ(m().pen_x, 0);
  EXPECT_TRUE(released());
}

TEST_F(TextOutputTest, NewLinesWithoutANewPageKeepThePenBelowTheLayer) {
  // Blocks that end with a new line but no new page move the pen down one
  // line each; after enough of them (as the pen stands here) it stays at the
  // lowest row instead of wrapping round to the top, and the text is
  // dropped below the layer.
  type(102, 66, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"end_click", 0}, {"end_page", 0}});
    s.cmd("style", {{"height", 256}});
    s.cmd("text_settings", {{"new_line_code", 1}});
    s.cmd("text", {{"text", kKanji}});
  });
  m().pen_y = INT32_MAX - 100;
  pass_after(16);
  EXPECT_EQ(m().pen_y, INT32_MAX);
  EXPECT_EQ(grid(4, 3), "....|....|....");
  EXPECT_TRUE(released());
}

TEST_F(TextOutputTest, BlocksWithoutOutput) {
  // Mode 0: discarded at the end, nothing drawn.
  type(100, 40, [](ScriptBuilder& s) {
    s.cmd("text_settings", {{"mode", 0}});
    s.cmd("text", {{"text", kKanji}});
  });
  pass_after(16);
  EXPECT_TRUE(released());
  EXPECT_EQ(m().item_count, 0);
  EXPECT_EQ(grid(1, 1), ".");
  // Without a text layer the task waits; a bad code stops the output.
  TearDown();
  SetUp();
  int_variable(1000);
  run([](ScriptBuilder& s) {
    s.cmd("text", {{"text", kKanji}});
    s.text_end();
  });
  passes(3);
  EXPECT_FALSE(released());
  layer = canvas("msg", 100, 40);
  m().text_layer = layer;
  m().codes[1] = 'X';
  pass_after(16);
  EXPECT_EQ(messages(), std::vector<int32_t>{900010});
  EXPECT_EQ(m().code_index, 1);
  EXPECT_FALSE(released());
}

TEST_F(TextOutputTest, MessageTextUsesSlotZerosFont) {
  type(100, 40, [](ScriptBuilder& s) {
    s.cmd("style", {{"slot", 2}, {"font", 3}});
    s.cmd("text", {{"text", kKanji}});
  });
  font_current_slot = 2;  // as a drawing command may leave it
  pass_after(16);
  ASSERT_FALSE(fake_fonts.opened.empty());
  EXPECT_EQ(fake_fonts.opened.back(), "Fixed");
  EXPECT_EQ(font_current_slot, 2);
}

TEST(TextGradient, CornersByKindAndOrientation) {
  const int32_t c1 = 0x102030, c2 = 0x30A050;
  const int32_t mid = 0x206040;
  // Patterns P0..P8 as (top-left, top-right, bottom-left, bottom-right).
  const std::array<int32_t, 4> p[9] = {{c1, c1, c1, c1},   {c1, c1, c2, c2},   {c2, c2, c1, c1},
                                       {c1, c2, c1, c2},   {c2, c1, c2, c1},   {c1, mid, mid, c2},
                                       {mid, c1, c2, mid}, {c2, mid, mid, c1}, {mid, c2, c1, mid}};
  // Rows: kinds 0..8 and 9 (drawn as 0); columns: orientations 1, 2, 3, 0.
  const int table[10][4] = {{0, 0, 0, 0}, {3, 2, 4, 1}, {4, 1, 3, 2}, {2, 4, 1, 3}, {1, 3, 2, 4},
                            {8, 7, 6, 5}, {5, 8, 7, 6}, {6, 5, 8, 7}, {7, 6, 5, 8}, {0, 0, 0, 0}};
  const int orientations[4] = {1, 2, 3, 0};
  for (int kind = 0; kind < 10; ++kind)
    for (int o = 0; o < 4; ++o) {
      const TextCorners c = text_gradient_corners(kind, orientations[o], c1, c2);
      EXPECT_EQ((std::array<int32_t, 4>{c.top_left, c.top_right, c.bottom_left, c.bottom_right}), p[table[kind][o]])
          << kind << " " << orientations[o];
    }
  // Orientation 4 and up draw upright; a second colour of -1 is the colour;
  // midpoints round toward zero.
  EXPECT_EQ(text_gradient_corners(1, 7, c1, c2).bottom_left, c2);
  EXPECT_EQ(text_gradient_corners(5, 0, c1, -1).top_right, c1);
  EXPECT_EQ(text_gradient_corners(5, 0, 0x000003, 0x000000).top_right, 0x000002);
}

// A plain reference of one stamp: per pixel, the ink counted bit by bit,
// the gradient by its formula, the place by the orientation.
void reference_stamp(std::vector<uint32_t>& px, int32_t W, int32_t H, const uint8_t* image, int32_t side, bool smooth,
                     int32_t c1, int32_t c2, int kind, int orientation, int32_t w, int32_t h, int32_t x, int32_t y,
                     bool blend) {
  const int turn = orientation >= 1 && orientation <= 3 ? orientation : 0;
  const int32_t fw = turn % 2 ? h : w, fh = turn % 2 ? w : h;
  if (x < 0 || y < 0 || x + fw > W || y + fh > H) return;
  const TextCorners c = text_gradient_corners(kind, orientation, c1, c2);
  auto bit = [&](int32_t ix, int32_t iy) { return ((image[iy * (side / 8) + ix / 8] >> (7 - ix % 8)) & 1) == 0; };
  const int32_t divisor = std::max(1, 100 * h / w);
  for (int32_t i = 0; i < h; ++i) {
    const int32_t row = std::min(100 * i / divisor, smooth ? side / 4 - 1 : side - 1);
    for (int32_t j = 0; j < w; ++j) {
      uint32_t colour = 0;
      for (int sh = 0; sh < 24; sh += 8) {
        auto ch = [&](int32_t v) { return (v >> sh) & 0xFF; };
        const int32_t l = h > 1 ? ch(c.top_left) + (ch(c.bottom_left) - ch(c.top_left)) * i / (h - 1) : ch(c.top_left);
        const int32_t r =
            h > 1 ? ch(c.top_right) + (ch(c.bottom_right) - ch(c.top_right)) * i / (h - 1) : ch(c.top_right);
        colour |= static_cast<uint32_t>(w > 1 ? l + (r - l) * j / (w - 1) : l) << sh;
      }
      int32_t lx = x + j, ly = y + i;
      if (turn == 1) lx = x + h - 1 - i, ly = y + j;
      if (turn == 2) lx = x + w - 1 - j, ly = y + h - 1 - i;
      if (turn == 3) lx = x + i, ly = y + w - 1 - j;
      uint32_t& d = px[static_cast<size_t>(ly) * W + lx];
      if (smooth) {
        int k = 0;
        for (int by = 0; by < 4; ++by)
          for (int bx = 0; bx < 4; ++bx) k += bit(4 * j + bx, 4 * row + by);
        const int32_t g = std::min(255, 18 * k);
        if (!blend) {
          d = colour | static_cast<uint32_t>(g) << 24;
        } else {
          const int32_t a = g + 1, da = static_cast<int32_t>(d >> 24);
          const int32_t out = (da + a - da * a / 256 - 1) % 256;
          uint32_t v = static_cast<uint32_t>(out) << 24;
          for (int sh = 0; sh < 24; sh += 8) {
            const int32_t cc = (colour >> sh) & 0xFF, dd = (d >> sh) & 0xFF;
            v |= static_cast<uint32_t>(dd + (cc - dd) * a / (out + 1)) << sh;
          }
          d = v;
        }
      } else if (bit(j, row)) {
        d = colour | 0xFF000000u;
      } else if (!blend) {
        d = 0xFF000000u;
      }
    }
  }
}

class TextStampTest : public TextOutputTest {};

TEST_F(TextStampTest, StampsMatchTheReference) {
  constexpr int32_t W = 40, H = 30;
  layer = canvas("msg", W, H);
  // A glyph of stripes and a diagonal, so blocks hold every ink count.
  fake_fonts.draw = [](const std::string&, uint8_t* image, int32_t side) {
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x)
        if ((x + 2 * y) % 5 < 2 || x == y) ink(image, side, x, y);
  };
  struct Place {
    int32_t w, h, x, y;
  };
  // Inside, touching the right and bottom edges upright (turned, the cell
  // of 12 x 7 crosses them), and a cell of one row.
  const Place places[] = {{12, 7, 3, 4}, {12, 7, 28, 23}, {7, 12, 33, 18}, {9, 1, 0, 0}};
  std::vector<uint32_t> background(W * H);
  for (size_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint32_t>(i * 2654435761u);
  for (int smooth = 0; smooth < 2; ++smooth)
    for (int blend = 0; blend < 2; ++blend)
      for (int kind : {0, 1, 5, 8, 12})
        for (int orientation = 0; orientation < 5; ++orientation)
          for (const Place& pl : places) {
            SCOPED_TRACE(testing::Message()
                         << "smooth " << smooth << " blend " << blend << " kind " << kind << " orientation "
                         << orientation << " at " << pl.x << "," << pl.y << " " << pl.w << "x" << pl.h);
            std::memcpy(rec(layer)->pixels, background.data(), background.size() * 4);
            int32_t advance = 0, height = 0;
            font_render_glyph(kKanji.c_str(), pl.w, pl.h, 0, smooth, &advance, &height);
            const FontSlot& slot = font_slots[0];
            std::vector<uint32_t> want = background;
            reference_stamp(want, W, H, slot.image, slot.image_side, smooth, 0xF08020, 0x1040C0, kind, orientation,
                            pl.w, pl.h, pl.x, pl.y, blend);
            (smooth ? text_stamp_smooth : text_stamp_plain)(0x1040C0, 0xF08020, kind, orientation, pl.w, pl.h, pl.x,
                                                            pl.y, blend, layer);
            std::vector<uint32_t> got(W * H);
            std::memcpy(got.data(), rec(layer)->pixels, got.size() * 4);
            for (size_t i = 0; i < got.size(); ++i)
              if (got[i] != want[i]) {
                ADD_FAILURE() << "pixel " << i % W << "," << i / W << " got " << std::hex << got[i] << " want "
                              << want[i];
                break;
              }
          }
}

TEST_F(TextStampTest, OutlineAndShadowPositions) {
  layer = canvas("msg", 40, 40);
  // One ink pixel at the top-left of a plain glyph, blended over: each
  // stamp leaves one pixel.
  fake_fonts.draw = [](const std::string&, uint8_t* image, int32_t side) { ink(image, side, 0, 0); };
  auto stamped = [&](int32_t outline) {
    std::memset(rec(layer)->pixels, 0, 40 * 40 * 4);
    const int32_t advance = text_draw_glyph(kKanji.c_str(), 0xFFFFFF, -1, 0, 0, 4, 4, 0, 0, outline, 20, 20, 1, layer);
    EXPECT_EQ(advance, 4);
    std::vector<std::pair<int, int>> at;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (pixel(x, y) != 0) at.push_back({x - 20, y - 20});
    return at;
  };
  using Offsets = std::vector<std::pair<int, int>>;
  EXPECT_EQ(stamped(0), (Offsets{{0, 0}}));
  EXPECT_EQ(stamped(3), (Offsets{{-3, -3}, {0, -3}, {3, -3}, {-3, 0}, {0, 0}, {3, 0}, {-3, 3}, {0, 3}, {3, 3}}));
  EXPECT_EQ(stamped(12), (Offsets{{2, 0}, {0, 2}, {2, 2}}));
  // A cell crossing the edge is not drawn; the pen still advances.
  std::memset(rec(layer)->pixels, 0, 40 * 40 * 4);
  EXPECT_EQ(text_draw_glyph(kKanji.c_str(), 0xFFFFFF, -1, 0, 0, 4, 4, 0, 0, 0, 37, 0, 1, layer), 4);
  EXPECT_EQ(pixel(37, 0), 0u);
  // Outlines and shadows that push a stamp past the 32-bit range draw
  // nothing (the sanitizer build checks the sums).
  for (const auto& [outline, x, y] : std::vector<std::array<int32_t, 3>>{
           {12, INT32_MAX, INT32_MAX}, {10, INT32_MIN, INT32_MIN}, {INT32_MAX, 0, 0}, {INT32_MAX, INT32_MAX, 3}})
    EXPECT_EQ(text_draw_glyph(kKanji.c_str(), 0xFFFFFF, -1, 0, 0, 4, 4, 0, 0, outline, x, y, 1, layer), 4);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(pixel(x, y), 0u) << x << "," << y;
}

}  // namespace
