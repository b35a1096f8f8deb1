// libFuzzer target over linked script bodies run by the interpreter.
//
// An input is a script body file whose sections are not scrambled. It is
// linked as script 0 of a small program (the standard command list, two
// further scripts, labels into all three, a few variables) and run by the
// SYSTEM task for a few passes, with the interpreter's, the variables' and
// the tasks' commands bound. Every command goes through a counting wrapper
// that ends the run like a quit once a budget is spent, so a script that
// never yields ends too. Whatever the body holds, linking refuses it with a
// message or the interpreter runs it without reading outside its arrays.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "platform/headless/headless.h"
#include "script/interpreter_pass.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "tests/support/program_writer.h"
#include "tests/support/script_engine_setup.h"

namespace {

constexpr int kBudget = 4000;  // commands per input
constexpr int kPasses = 6;
int commands_run = 0;
CommandHandler real_handlers[kCommandSlots];
int32_t start_label = -1;

template <size_t Slot>
int budgeted() {
  if (++commands_run > kBudget) {
    quit_requested = 1;
    return -1;
  }
  return real_handlers[Slot]();
}

template <size_t... Slots>
constexpr std::array<CommandHandler, sizeof...(Slots)> make_wrappers(std::index_sequence<Slots...>) {
  return {budgeted<Slots>...};
}
constexpr auto kWrappers = make_wrappers(std::make_index_sequence<kCommandSlots>());

// The program around the fuzzed script: scripts 1 and 2 with labels a body
// can call, go to or start tasks at, and labels into script 0 itself at
// several depths.
GameProgram surrounding_program() {
  GameProgram game;
  game.variable_count = 1100;
  for (uint16_t n : {1000, 1001}) {
    VariableDefSpec v;
    v.number = n;
    game.variables.push_back(v);
  }
  VariableDefSpec text;
  text.number = 1002;
  text.type = 3;
  game.variables.push_back(text);
  game.script(0, "main.txt").label("SYSTEM_START").wait(1);
  ScriptBuilder& one = game.script(1, "one.txt");
  one.label("A").ret({7, 2.5, "r"});
  one.label("T").wait(1).ret();
  one.label("LOOP").loop(3).wait(1).loop_end().ret();
  game.script(2, "two.txt").label("B").if_(1).goto_("A").end_if();
  const uint8_t depths[][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 1}, {63, 0}, {0, 63}, {5, 5}, {0, 0}};
  for (uint32_t k = 0; k < 8; ++k)
    game.extra_labels.push_back({std::string("L").append(std::to_string(k)), k * 3, 0, depths[k][0], depths[k][1], {}});
  return game;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (script_engine_setup() != 0) return 0;
  for (int k = 0; k < kCommandSlots; ++k) {
    real_handlers[k] = command_handler_bindings[k] ? command_handler_bindings[k] : cmd_unassigned;
    command_handler_bindings[k] = kWrappers[static_cast<size_t>(k)];
  }
  surrounding_program().hand_over();
  start_label = qbn_load_program_files();
  vm_link_script(1);
  vm_link_script(2);
  // The fuzzed bodies come unscrambled: a zero key leaves them as they are.
  for (uint8_t& b : script_body_key) b = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (start_label < 0) return 0;
  msg_reset_run();
  var_table_allocate(program_variable_count + 1);
  var_init_from_defs(-1);
  script_table[0].reset();
  commands_run = 0;
  if (vm_create_task_tree() == 0 && vm_link_script_image(0, std::vector<uint8_t>(data, data + size), "fuzz") == 1 &&
      vm_start_system_task(start_label) == 0) {
    for (int k = 0; k < kPasses && quit_requested.load() == 0; ++k) {
      plat_headless_advance(20);
      another_pass_requested = 0;
      pass_counter += 1;
      vm_run_pass();
    }
  }
  vm_free_task_tree();
  return 0;
}
