// Random scripts of text commands (appends, printed values, settings, styles
// with any operator and value, ends, queries) typed out over random passes
// with random key holds, clock jumps and pokes at the record as the system
// variables can make them: whatever they do, nothing reads or writes outside
// the record, its tables, the glyph image or the layer (the sanitizer build
// checks), and the text and the items stay within their arrays.
#include <random>

#include "shell/key_input.h"
#include "tests/layers/text_fixture.h"

namespace {

using namespace texttest;

class TextRandomTest : public TextTest, public ::testing::WithParamInterface<int> {};

TEST_P(TextRandomTest, RandomCommandsAndPassesStayInBounds) {
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) * 7919u + 1u);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto any_value = [&]() -> int64_t {
    switch (pick(0, 4)) {
      case 0: return pick(-3, 3);
      case 1: return pick(0, 300);
      case 2: return pick(-100000, 100000);
      case 3: return static_cast<int64_t>(rng()) << 20;
      default: return pick(0, 1) ? INT64_MIN : INT64_MAX;
    }
  };
  // Shift-JIS-like text: letters, control bytes, double-byte characters of
  // the line-breaking sets and kanji.
  const std::string pieces[] = {"a", "W", " ", "\x01", kA, kKanji, kClose, kOpen, kBang, kQuestion, kSmallTsu};
  auto any_text = [&](int n) {
    std::string t;
    for (int k = 0; k < n; ++k) t += pieces[pick(0, 10)];
    return t;
  };
  const uint32_t ink_seed = rng();
  fake_fonts.draw = [ink_seed](const std::string&, uint8_t* image, int32_t side) {
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x)
        if (((x * 31 + y * 17 + static_cast<int32_t>(ink_seed)) & 7) < 3) ink(image, side, x, y);
  };
  const char* settings_ids[] = {"mode",          "advance1",    "skip1",     "delay",      "new_line_code",
                                "new_page_code", "return_code", "page_code", "click_code", "complete",
                                "end_line",      "end_page",    "end_click"};
  const char* style_ids[] = {"slot",        "font",  "smoothing", "colour", "colour2", "gradient",
                             "orientation", "blend", "width",     "height", "bold"};
  const uint8_t ops[] = {kAssignSet, kAssignAdd, kAssignSubtract, kAssignMultiply, kAssignDivide};
  canvas("msg", pick(1, 200), pick(1, 120), pick(-5, 5), pick(-5, 5));
  int_variable(1000);
  run([&](ScriptBuilder& s) {
    s.cmd("text_settings", {{"layer", pick(0, 5) ? "msg" : "nothing"}});
    s.loop(-1);
    for (int k = 0; k < 60; ++k) {
      switch (pick(0, 7)) {
        case 0:
        case 1: s.cmd("text", {{"text", any_text(pick(1, 40))}}); break;
        case 2: {
          const int kind = pick(0, 2);
          if (kind == 0) s.cmd("print", {{"value", static_cast<long long>(any_value())}});
          if (kind == 1) s.cmd("print", {{"value", static_cast<double>(any_value()) / 7.0}});
          if (kind == 2) s.cmd("print", {{"value", any_text(pick(0, 30))}});
          break;
        }
        case 3: {
          std::vector<NamedArg> args;
          for (int n = pick(1, 3); n > 0; --n) {
            const int which = pick(0, 12);
            const char* id = settings_ids[which];
            // The mode is mostly 1; the codes and flags are mostly 0 or 1.
            const int64_t v = which == 0 ? pick(-1, 6) / 3 : which >= 4 ? pick(0, 2) : any_value();
            args.push_back({id, static_cast<long long>(v)});
          }
          s.cmd("text_settings", args);
          break;
        }
        case 4: {
          std::vector<NamedArg> args;
          for (int n = pick(1, 4); n > 0; --n)
            args.push_back({style_ids[pick(0, 10)], with_op(static_cast<long long>(any_value()), ops[pick(0, 4)])});
          s.cmd("style", args);
          break;
        }
        case 5: s.text_end(); break;
        case 6:
          s.cmd("style_query", {{pick(0, 1) ? "advance" : "glyph_height", 1},
                                {"sample", any_text(1)},
                                {"result", ArgValue(expr_ref(1000))}});
          break;
        default: s.cmd("text_query", {{"pen_x", 1}, {"result", ArgValue(expr_ref(1000))}}); break;
      }
    }
    s.wait(1).loop_end();
  });
  vm_hook_text_service = [](ScriptTask* t) { text_service_task(t); };
  for (int p = 0; p < 200; ++p) {
    for (int key : {1, 13, 17}) key_input_state.hold[key] = pick(0, 3) == 0 ? pick(1, 2) : 0;
    plat_headless_advance(static_cast<uint32_t>(pick(0, 3) ? pick(0, 40) : pick(0, 1) ? 100000 : 0x7FFFFFFF));
    // What the writable system variables may leave: any codes, lengths and
    // positions.
    if (pick(0, 29) == 0) {
      const int i = std::min(m().item_count + pick(0, 3), kMessageTextSize - 1);
      const uint8_t codes[] = {'1', '2', 'C', 'E', 'R', 'r', 'P', 'p', 0, 'x'};
      m().codes[i] = pick(0, 9) ? codes[pick(0, 9)] : static_cast<uint8_t>(pick(0, 255));
      m().item_count = std::max(m().item_count, i);
      m().text_length = pick(0, 2) ? std::min(m().text_length + pick(0, 3), kMessageTextSize - 1) : pick(0, 9);
    }
    if (pick(0, 19) == 0) m().text_position = pick(-10, kMessageTextSize + 10);
    if (pick(0, 19) == 0) m().item_widths[pick(0, kMessageTextSize - 1)] = static_cast<int16_t>(pick(-32768, 32767));
    // Refusals are fatal and end the game; the run goes on past them here, to
    // reach what follows.
    quit_requested = 0;
    pass();
    ASSERT_GE(m().item_count, 0);
    ASSERT_LT(m().item_count, kMessageTextSize);
    ASSERT_GE(m().text_length, 0);
    ASSERT_LT(m().text_length, kMessageTextSize);
    ASSERT_EQ(font_current_slot, 0);
  }
  key_input_state = KeyInputState{};
  text_skip_flag = 0;
}

INSTANTIATE_TEST_SUITE_P(Seeds, TextRandomTest, ::testing::Range(0, 24));

}  // namespace
