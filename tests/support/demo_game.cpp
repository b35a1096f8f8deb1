#include "tests/support/demo_game.h"

#include "core/resource_lookup.h"

namespace {

// System variables the demo reads: the hold counters of the key slots and
// the last key pressed.
constexpr uint16_t kKeyHoldCounters = 134;
constexpr uint16_t kLastKeyDown = 135;
constexpr int64_t kEscape = 27;
constexpr int64_t kSpace = 32;

}  // namespace

TestImage demo_background_image() {
  TestImage img(640, 480);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x)
      img.set(x, y, 0xFF600000u | static_cast<uint32_t>(y * 255 / 479) << 8 | static_cast<uint32_t>(x * 255 / 639));
  return img;
}

TestImage demo_sprite_image() {
  // A disc with a darker rim, opaque inside and fully transparent outside.
  TestImage img(64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const int32_t dx = 2 * x - 63, dy = 2 * y - 63, d = dx * dx + dy * dy;
      img.set(x, y, d > 60 * 60 ? 0x00000000u : d > 52 * 52 ? 0xFF804010u : 0xFFFFC020u);
    }
  return img;
}

int32_t demo_sprite_x(int64_t frames) { return static_cast<int32_t>(frames % 288 * 2); }

GameProgram demo_game_program(int32_t width, int32_t height) {
  GameProgram game;
  game.config.width = width;
  game.config.height = height;
  game.config.close_mode = 1;
  game.config.title = "QUOLEN \x83\x66\x83\x82";  // "QUOLEN デモ"
  game.variable_count = 1100;
  VariableDefSpec holds;
  holds.number = kKeyHoldCounters;
  holds.dims = {1024};
  VariableDefSpec last_key;
  last_key.number = kLastKeyDown;
  game.variables = {holds, last_key};
  // Image names are looked up without their extension: "bg" finds the QCG
  // stored as "bg.png".
  QcgWriterOptions two_parts;
  two_parts.storage = 1;
  BmpWriterOptions with_alpha;
  with_alpha.bits = 32;
  game.resources.push_back({"bg.png", qcg_writer_build(demo_background_image(), two_parts), file_kind_qcg});
  game.resources.push_back({"sprite.bmp", bmp_writer_build(demo_sprite_image(), with_alpha), file_kind_bmp});

  ScriptBuilder& main = game.script(0, "main.txt");
  main.label("SYSTEM_START")
      .cmd("frame_rate", {{"fps", 60}})
      .declare_int(expr_var(kDemoFrames), 0)
      .declare_int(expr_var(kDemoSeconds), 0)
      .declare_int(expr_var(kDemoParity), 0)
      .declare_int(expr_var(kDemoLastKey), 0)
      .declare_int(expr_var(kDemoSpaceHold), 0)
      .declare_string(expr_var(kDemoSecondsText), "")
      .declare_int(expr_var(kDemoLoaded), 0)
      .declare_int(expr_var(kDemoDice), 0)
      .cmd("task", {{"name", "clock"}, {"label", "CLOCK"}, {"key", 1}})
      .cmd("layer", {{"path", "bg"}, {"image", "bg"}, {"key", 1}})
      .cmd("layer", {{"path", "sprite"}, {"image", "sprite"}, {"key", 2}, {"x", 0}, {"y", kDemoSpriteY}})
      .loop(-1)
      .wait(1)
      .assign(expr_ref(kDemoFrames), 1, kAssignAdd)
      .call("PARITY", {expr_var(kDemoFrames)})
      .cmd("layer", {{"path", "sprite"}, {"x", ExprCode().var(kDemoFrames).integer(288).op('%').integer(2).op('*')}})
      .assign(expr_ref(kDemoLastKey), expr_var(kLastKeyDown))
      .assign(expr_ref(kDemoSpaceHold), ExprCode().element(kKeyHoldCounters, {expr_integer(kSpace)}))
      .if_(ExprCode().var(kLastKeyDown).integer(kEscape).op('='))
      .cmd("exit")
      .end_if()
      .loop_end();

  ScriptBuilder& sub = game.script(1, "sub.txt");
  // PARITY: sets kDemoParity to the frame count's parity and returns it.
  sub.label("PARITY")
      .if_(ExprCode().var(kDemoFrames).integer(2).op('%').integer(0).op('='))
      .assign(expr_ref(kDemoParity), 0)
      .ret({0})
      .end_if()
      .assign(expr_ref(kDemoParity), 1)
      .ret({1});
  // The second task: one count per second, written out as a text, a die
  // rolled, and the count saved to "demo.sd" and loaded back.
  sub.label("CLOCK")
      .loop(-1)
      .wait_ms(1000)
      .assign(expr_ref(kDemoSeconds), 1, kAssignAdd)
      .cmd("convert", {{"source", ArgValue(expr_ref(kDemoSeconds))},
                       {"dest", ArgValue(expr_ref(kDemoSecondsText))},
                       {"number_text", 1}})
      .cmd("math", {{"result", ArgValue(expr_ref(kDemoDice))}, {"a", 1}, {"b", 6}, {"random", 1}})
      .cmd("save", {{"file", "demo"}, {"slot", 1}, {"variable", ArgValue(expr_ref(kDemoSeconds))}})
      .cmd("load", {{"file", "demo"}, {"slot", 1}, {"variable", ArgValue(expr_ref(kDemoLoaded))}})
      .loop_end();
  return game;
}
