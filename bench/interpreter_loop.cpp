// The interpreter's inner loop: a compiled loop of one million iterations
// (a counter, a comparison, an assignment and the loop end) run through the
// real interpreter pass, reported as commands per second, next to the same
// loop in Lua 5.4 over global variables in the same process:
//   for _ = 1, n do counter = counter + 1; if counter > 0 then copy = counter end end
// BM_InterpreterLoopVsLua runs the engine's pass and Lua's loop one after
// the other in every iteration and reports both in ns per loop iteration
// and `ratio_to_lua`, the engine's time over Lua's.
//
// One iteration of the loop runs five commands:
//   counter += 1; if counter > 0; copy = counter; end of the block; loop end
#include <benchmark/benchmark.h>

#include "bench/lua_peer.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "script/interpreter_pass.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "tests/support/program_writer.h"
#include "tests/support/script_engine_setup.h"

namespace {

constexpr uint16_t kCounter = 1000, kCopy = 1001;
constexpr int64_t kIterations = 1000000;
constexpr int64_t kCommandsPerIteration = 5;
// The loop command and the wait that ends the turn.
constexpr int64_t kCommandsPerPass = kIterations * kCommandsPerIteration + 2;

// Loads the game: true when the SYSTEM task stands at its start label.
bool load_loop_game() {
  if (script_engine_setup() != 0) return false;

  GameProgram game;
  VariableDefSpec counter, copy;
  counter.number = kCounter;
  copy.number = kCopy;
  game.variables = {counter, copy};
  game.script(0, "loop.txt")
      .label("SYSTEM_START")
      .loop(kIterations)
      .assign(expr_ref(kCounter), 1, kAssignAdd)
      .if_(ExprCode().var(kCounter).integer(0).op('>'))
      .assign(expr_ref(kCopy), ArgValue(expr_var(kCounter)))
      .end_if()
      .loop_end()
      .wait(1)
      .goto_("SYSTEM_START");
  game.hand_over();
  return qbn_load_all() == 0;
}

const char kLuaLoop[] = R"(
counter = 0
copy = 0
function loop(n)
  for _ = 1, n do
    counter = counter + 1
    if counter > 0 then copy = counter end
  end
end
)";

// The SYSTEM task of the loop game, ready for one more pass.
ScriptTask* loop_task() {
  ObjectNode* system = obj_find_path(task_tree_root, "SYSTEM", 0);
  return system ? static_cast<ScriptTask*>(system->payload) : nullptr;
}

// One pass: the loop command, a million iterations, and the wait that ends
// the turn.
void run_loop_pass(ScriptTask* task) {
  task->next_command = 0;
  task->wait_frames = 0;
  another_pass_requested = 0;
  pass_counter += 1;
  vm_run_pass();
}

bool loop_ran(int64_t passes) {
  return quit_requested.load() == 0 && var_get_int(kCopy, 0) == var_get_int(kCounter, 0) &&
         var_get_int(kCounter, 0) == kIterations * passes;
}

void BM_InterpreterLoop(benchmark::State& state) {
  if (!load_loop_game()) {
    state.SkipWithError("the loop game did not load");
    return;
  }
  ScriptTask* task = loop_task();
  int64_t commands = 0;
  for (auto _ : state) {
    run_loop_pass(task);
    commands += kCommandsPerPass;
  }
  if (!loop_ran(static_cast<int64_t>(state.iterations()))) state.SkipWithError("the loop did not run as written");
  state.SetItemsProcessed(commands);
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  vm_free_task_tree();
}
BENCHMARK(BM_InterpreterLoop)->Unit(benchmark::kMillisecond);

void BM_LuaLoop(benchmark::State& state) {
  LuaPeer lua;
  if (!lua.run(kLuaLoop)) {
    state.SkipWithError("the Lua loop did not load");
    return;
  }
  for (auto _ : state) lua.call("loop", kIterations);
  if (lua.integer("counter") != kIterations * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("the Lua loop did not run");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kIterations);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_InterpreterLoopVsLua(benchmark::State& state) {
  LuaPeer lua;
  if (!load_loop_game() || !lua.run(kLuaLoop)) {
    state.SkipWithError("a loop did not load");
    return;
  }
  ScriptTask* task = loop_task();
  double engine = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = BenchClock::now();
    run_loop_pass(task);
    const double t = bench_seconds_since(t0);
    state.SetIterationTime(t);
    engine += t;
    auto t1 = BenchClock::now();
    lua.call("loop", kIterations);
    peer += bench_seconds_since(t1);
  }
  const auto passes = static_cast<int64_t>(state.iterations());
  if (!loop_ran(passes) || lua.integer("counter") != kIterations * passes)
    state.SkipWithError("a loop did not run as written");
  const double loop_iterations = static_cast<double>(passes * kIterations);
  state.counters["ns/iteration"] = engine * 1e9 / loop_iterations;
  state.counters["lua_ns/iteration"] = peer * 1e9 / loop_iterations;
  state.counters["ratio_to_lua"] = engine / peer;
  state.counters["commands/s"] = static_cast<double>(passes * kCommandsPerPass) / engine;
  vm_free_task_tree();
}
BENCHMARK(BM_InterpreterLoopVsLua)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
