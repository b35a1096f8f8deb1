// The interpreter's inner loop: a compiled loop of one million iterations
// (a counter, a comparison, an assignment and the loop end) run through the
// real interpreter pass, reported as commands per second.
//
// One iteration of the loop runs five commands:
//   counter += 1; if counter > 0; copy = counter; end of the block; loop end
#include <benchmark/benchmark.h>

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

void BM_InterpreterLoop(benchmark::State& state) {
  if (!load_loop_game()) {
    state.SkipWithError("the loop game did not load");
    return;
  }
  ObjectNode* system = obj_find_path(task_tree_root, "SYSTEM", 0);
  auto* task = static_cast<ScriptTask*>(system->payload);
  int64_t commands = 0;
  for (auto _ : state) {
    task->next_command = 0;
    task->wait_frames = 0;
    another_pass_requested = 0;
    pass_counter += 1;
    vm_run_pass();
    commands += kCommandsPerPass;
  }
  if (quit_requested.load() != 0 || var_get_int(kCopy, 0) != var_get_int(kCounter, 0) ||
      var_get_int(kCounter, 0) != kIterations * static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("the loop did not run as written");
  }
  state.SetItemsProcessed(commands);
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  vm_free_task_tree();
}
BENCHMARK(BM_InterpreterLoop)->Unit(benchmark::kMillisecond);

}  // namespace
