/*
 * Keeps a list of functions that each describe one script through builder calls, and turns every
 * one into the bytes of a body. Each function gets a new builder, so labels and commands do not
 * carry over, and the bodies come out in the order of the list.
 */
#include "tests/support/interpreter_seeds.h"

#include <functional>

#include "tests/support/expr_encoder.h"
#include "tests/support/program_writer.h"

namespace {

void shapes(std::vector<std::function<void(ScriptBuilder&)>>* out) {
  auto& v = *out;
  v.push_back([](ScriptBuilder& s) {
    s.if_(ExprCode().var(1000).integer(0).op('='))
        .assign(expr_ref(1000), 1, kAssignAdd)
        .else_if(1)
        .block_break()
        .else_()
        .block_continue()
        .end_if()
        .wait(1);
  });
  v.push_back([](ScriptBuilder& s) { s.loop(3).loop(-1).loop_break(2).loop_end().loop_continue().loop_end().wait(1); });
  v.push_back([](ScriptBuilder& s) { s.call("A", {1, 2.5, "x"}).call("LOOP").goto_("B"); });
  v.push_back([](ScriptBuilder& s) { s.goto_("L3").wait(1).command(48).command(38).ret(); });
  v.push_back([](ScriptBuilder& s) {
    // The query is given variable 1002 by reference for its result; the next task reads it back by
    // value as its state.
    s.cmd("task", {{"name", "t"}, {"label", "T"}, {"key", with_op(3, kAssignSubtract)}, {"i1", 4}})
        .cmd("task_query", {{"name", "t"}, {"result", ArgValue(expr_ref(1002))}, {"state", 1}})
        .cmd("task", {{"name", "u"}, {"label", "LOOP"}, {"state", ArgValue(expr_var(1002), kValueTextInt)}})
        .cmd("task_end", {{"name", "t"}})
        .cmd("script_query", {{"count", 1}, {"result", ArgValue(expr_ref(1000))}})
        .wait_ms(30)
        .wait(2);
  });
  v.push_back([](ScriptBuilder& s) {
    // The label's name goes into variable 1002 first, so the jump takes its target from an
    // expression instead of a fixed text.
    s.cmd("label_exists", {{"label", "A"}, {"result", ArgValue(expr_ref(1001))}})
        .assign(expr_ref(1002), "L5")
        .goto_expr(ArgValue(expr_var(1002), kValueTextInt));
  });
  v.push_back([](ScriptBuilder& s) {
    // All 64 blocks are open at once before the first one closes.
    for (int k = 0; k < 64; ++k) s.if_(1);
    for (int k = 0; k < 64; ++k) s.end_if();
  });
  // The label stands directly before the call, so the call leads back to itself.
  v.push_back([](ScriptBuilder& s) { s.label("R").call("R"); });
  v.push_back([](ScriptBuilder&) {});  // a body without commands
}

}  // namespace

std::vector<std::vector<uint8_t>> interpreter_seed_bodies() {
  std::vector<std::function<void(ScriptBuilder&)>> list;
  shapes(&list);
  std::vector<std::vector<uint8_t>> bodies;
  for (const auto& shape : list) {
    ScriptBuilder s("main.txt");
    shape(s);
    bodies.push_back(script_body_file(s.commands(), {0, 0, 0, 0}));
  }
  return bodies;
}
