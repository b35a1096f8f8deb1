// Shared set-up of the interpreter tests: a compiled game written with the
// program writer, handed over to the engine, loaded with the interpreter's
// and the variables' handlers bound, and run pass by pass on the headless
// backend (virtual clock, recorded message boxes).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "platform/headless/headless.h"
#include "platform/message_box.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "script/interpreter_pass.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "tests/script/program_fixture.h"

// A test-only handler in an unassigned slot that logs which task ran it in
// which pass, so tests see the order of turns.
constexpr uint8_t kProbeSlot = 15;
struct ProbeEntry {
  std::string task;
  uint64_t pass;
  bool operator==(const ProbeEntry&) const = default;
};
inline std::vector<ProbeEntry> probe_log;
inline int probe_handler() {
  probe_log.push_back({current_task_node ? current_task_node->name : "?", pass_counter});
  return 0;
}

// A second probe that logs the running task's block, call and loop depths.
constexpr uint8_t kDepthProbeSlot = 17;
struct Depths {
  int block, call, loop;
  bool operator==(const Depths&) const = default;
};
inline std::vector<Depths> depth_log;
inline int depth_probe_handler() {
  depth_log.push_back({current_task->block_depth, current_task->call_depth, current_task->loop_depth});
  return 0;
}

class InterpreterTest : public ProgramTest {
 protected:
  GameProgram game;

  void SetUp() override {
    ProgramTest::SetUp();
    reset_interpreter();
    plat_headless_reset();
    vm_bind_handlers();
    var_bind_handlers();
    qbn_bind_handler(kProbeSlot, probe_handler);
    qbn_bind_handler(kDepthProbeSlot, depth_probe_handler);
    ASSERT_EQ(vm_create_task_tree(), 0);
  }
  void TearDown() override {
    vm_free_task_tree();
    reset_interpreter();
    ProgramTest::TearDown();
  }

  static void reset_interpreter() {
    probe_log.clear();
    depth_log.clear();
    pass_counter = 0;
    another_pass_requested = 0;
    current_task = nullptr;
    current_task_node = nullptr;
    current_command_index = 0;
    task_yield = 0;
    debug_command_count = 0;
    debug_corner_flags = 0;
    inactive_pause = 0;
    run_in_background = 1;
    vm_hook_update_pause = nullptr;
    vm_hook_pump_messages = nullptr;
    vm_hook_cursor_position = nullptr;
    vm_hook_text_service = nullptr;
    args_main_window_size = nullptr;
    args_reset_check_switches();
    command_args = CommandArgs{};
  }

  // The main script (script 0, "main.txt"); SYSTEM starts at its first label.
  ScriptBuilder& main() { return game.script(0, "main.txt"); }

  // Integer variable n (a global of the program, 0 at start), declared for
  // the game before it is loaded.
  void int_variable(uint16_t n, int64_t initial = 0) {
    VariableDefSpec v;
    v.number = n;
    v.int_value = initial;
    game.variables.push_back(v);
  }
  void real_variable(uint16_t n) {
    VariableDefSpec v;
    v.number = n;
    v.type = 2;
    game.variables.push_back(v);
  }
  void text_variable(uint16_t n) {
    VariableDefSpec v;
    v.number = n;
    v.type = 3;
    game.variables.push_back(v);
  }

  // Hands the game over and loads it up to the SYSTEM task's start.
  void load() {
    game.hand_over();
    ASSERT_EQ(qbn_load_all(), 0) << "messages: " << message_list();
  }

  // One pass as the frame tick runs it.
  static void pass() {
    another_pass_requested = 0;
    pass_counter += 1;
    vm_run_tasks(task_tree_root);
  }
  static void passes(int n) {
    for (int k = 0; k < n; ++k) pass();
  }

  static int64_t int_var(int32_t n, int32_t i = 0) { return var_get_int(n, i); }
  static double real_var(int32_t n, int32_t i = 0) { return var_get_real(n, i); }
  static std::string text_var(int32_t n, int32_t i = 0) {
    const char* s = var_get_string(n, i);
    return s ? s : "";
  }

  static ObjectNode* task_node(const char* path) { return obj_find_path(task_tree_root, path, 0); }
  static ScriptTask* task(const char* path) {
    ObjectNode* n = task_node(path);
    return n ? static_cast<ScriptTask*>(n->payload) : nullptr;
  }
  static ScriptTask* system_task() { return task("SYSTEM"); }

  static std::string message_list() {
    std::string s;
    for (const MsgRecord& r : msg_raised_log()) s += std::to_string(r.number) + " ";
    return s;
  }
  // The last message raised, or 0.
  static int32_t last_message() {
    auto log = msg_raised_log();
    return log.empty() ? 0 : log.back().number;
  }
  static std::string last_message_text() {
    auto log = msg_raised_log();
    return log.empty() ? std::string() : log.back().text;
  }

  // Gives message `number` a catalogue text in the game (so tests can read
  // its arguments).
  void message_text(int32_t number, const std::string& text) { game.messages.push_back({number, text}); }

  // A task node at `path` with key `key`, started at `label`.
  static ScriptTask* add_task(const char* path, int64_t key, const char* label) {
    ObjectNode* node = obj_create_node(task_tree_root, path, key, 0);
    if (node == nullptr) return nullptr;
    ScriptTask* t = obj_attach_task(node);
    int32_t l = vm_find_label(label, std::strlen(label));
    if (t == nullptr || l < 0 || vm_task_enter_label(t, l) != 1) return nullptr;
    return t;
  }
};
