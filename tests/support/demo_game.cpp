#include "tests/support/demo_game.h"

GameProgram demo_game_program() {
  GameProgram game;
  game.config.width = 640;
  game.config.height = 480;
  game.config.title = "QUOLEN \x83\x66\x83\x82";  // "QUOLEN デモ"
  game.variable_count = 1100;

  ScriptBuilder& main = game.script(0, "main.txt");
  main.label("SYSTEM_START")
      .cmd("frame_rate", {{"fps", 60}})
      .declare_int(expr_var(kDemoFrames), 0)
      .declare_int(expr_var(kDemoSeconds), 0)
      .declare_int(expr_var(kDemoParity), 0)
      .cmd("task", {{"name", "clock"}, {"label", "CLOCK"}, {"key", 1}})
      .loop(-1)
      .wait(1)
      .assign(expr_ref(kDemoFrames), 1, kAssignAdd)
      .call("PARITY", {expr_var(kDemoFrames)})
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
  // The second task: one count per second.
  sub.label("CLOCK").loop(-1).wait_ms(1000).assign(expr_ref(kDemoSeconds), 1, kAssignAdd).loop_end();
  return game;
}
