#include "tests/support/demo_game.h"

namespace {

// System variables the demo reads: the hold counters of the key slots and
// the last key pressed.
constexpr uint16_t kKeyHoldCounters = 134;
constexpr uint16_t kLastKeyDown = 135;
constexpr int64_t kEscape = 27;
constexpr int64_t kSpace = 32;

}  // namespace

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
      .loop(-1)
      .wait(1)
      .assign(expr_ref(kDemoFrames), 1, kAssignAdd)
      .call("PARITY", {expr_var(kDemoFrames)})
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
