#include "script/task_commands.h"

#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/expression_eval.h"
#include "script/interpreter_pass.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/task_state_text.h"
#include "script/value_arith.h"
#include "script/variables.h"

namespace {

constexpr int32_t kMsgGroupName = 101293;
constexpr int32_t kMsgTaskNotFound = 101400;
constexpr int32_t kMsgMainTask = 101420;
constexpr int32_t kMsgLabelNotFound = 108180;

enum : uint8_t {
  kCodeScriptQuery = 81,
  kCodeTaskStart = 82,
  kCodeTaskEnd = 83,
  kCodeTaskQuery = 84,
};

constexpr size_t kPathSize = 1024;
const char kMainTaskName[] = "SYSTEM";

// The text of argument `id`, or null when the command does not have it.
const char* text_argument(int id) {
  const int p = args_present(id);
  if (p == 0) return nullptr;
  return command_args.text[p] ? command_args.text[p] : "";
}

// The state text of argument 67, or null when absent. A text argument holds
// at most 4,095 bytes and a state text can be longer: when the argument's
// text is the cut start of the text variable element it read, that element
// is taken whole.
const char* state_text_argument(size_t* length) {
  const char* text = text_argument(67);
  if (text == nullptr) return nullptr;
  *length = std::strlen(text);
  const int p = args_present(67);
  const int32_t n = command_args.var_number[p];
  const ScriptVariable* v = var_record(n);
  if (v == nullptr || v->type != kVarString) return text;
  const char* whole = var_get_string(n, static_cast<int32_t>(command_args.var_element[p]));
  if (whole == nullptr) return text;
  const size_t whole_length = std::strlen(whole);
  if (whole_length > *length && expr_cut_on_character(whole, whole_length, kExprTextMax) == *length &&
      std::memcmp(whole, text, *length) == 0) {
    *length = whole_length;
    return whole;
  }
  return text;
}

// The integer value of argument `id`, or `fallback` when it is absent.
int64_t value_argument(int id, int64_t fallback) {
  const int p = args_present(id);
  return p ? command_args.value[p] : fallback;
}

// A task named by a command: the normalised path, whether it names a
// group, and its node (null when there is none).
struct NamedTask {
  char path[kPathSize] = {};
  ObjectNode* node = nullptr;
};

// Normalises `name` and looks up the leaf: 0, or -1 after a message (a path
// error, or 101293 when the name ends in '/' and so names a group).
int find_named(uint8_t code, const char* name, NamedTask* out) {
  const int32_t r = obj_normalize_path(out->path, sizeof out->path, name, task_folder, 0);
  if (r < 0) return -1;
  if (r == 1) {
    msg_raise_at_fmt(kMsgGroupName, 1, {vm_command_name(code), static_cast<const char*>(out->path)});
    return -1;
  }
  out->node = task_tree_root ? obj_find_path(task_tree_root, out->path, 0) : nullptr;
  return 0;
}

ScriptTask* task_of(const ObjectNode* node) { return node ? static_cast<ScriptTask*>(node->payload) : nullptr; }

// The order key after the key argument's operator: based on the low 32 bits
// of the current key, never below 1 after -=, *= or /=.
int64_t next_key(int64_t current) {
  const int p = args_present(3);
  const int64_t base = static_cast<int32_t>(current);
  const uint8_t op = command_args.op[p];
  int64_t key = args_apply_operator(op, base, command_args.value[p]);
  if ((op == 2 || op == 3 || op == 4) && key < 1) key = 1;
  return key;
}

// Result variable of argument position p.
int32_t result_variable(int p) { return command_args.var_number[p]; }
int32_t result_element(int p) { return static_cast<int32_t>(command_args.var_element[p]); }

// 0, 0.0 or the empty text, by the variable's type.
void store_nothing(int p) { var_clear_element(result_variable(p), result_element(p)); }

void store_int(int p, int64_t value) { var_set_int(result_variable(p), result_element(p), value); }
void store_text(int p, const std::string& text) {
  var_set_string_bytes(result_variable(p), result_element(p), text.data(), text.size());
}

const std::string& source_name(uint16_t script) {
  static const std::string kNone;
  return script < script_source_names.size() ? script_source_names[script] : kNone;
}

}  // namespace

int cmd_task_start() {
  if (args_evaluate(kCodeTaskStart) != 0) return -1;
  NamedTask named;
  const char* name = text_argument(0);
  ObjectNode* node = nullptr;
  if (name != nullptr && name[0] != 0) {
    if (find_named(kCodeTaskStart, name, &named) != 0) return -1;
    node = named.node;
  } else {
    node = current_task_node;
  }
  ScriptTask* t = task_of(node);
  if (node != nullptr && t == nullptr) node = nullptr;

  int64_t key = 1;
  if (args_present(3)) {
    key = next_key(node ? node->order_key : 1);
    if (node) obj_set_order_key(node, key);
  }

  const char* label_name = text_argument(66);
  if (node == nullptr && label_name == nullptr) {
    msg_raise_at_fmt(kMsgTaskNotFound, 1, {vm_command_name(kCodeTaskStart), static_cast<const char*>(named.path)});
    return -1;
  }
  if (label_name != nullptr) {
    const int32_t label = vm_find_label(label_name, std::strlen(label_name));
    if (label < 0) {
      msg_raise_at_fmt(kMsgLabelNotFound, 1, {label_name});
      return -1;
    }
    const LabelRecord& l = label_table[static_cast<size_t>(label)];
    // Linked before anything is made, so a task never stands without a script.
    if (vm_link_script(l.script) != 1) return -1;
    if (node == nullptr) {
      node = obj_create_node(task_tree_root, named.path, key, 0);
      if (node == nullptr) return -1;
      t = obj_attach_task(node);
      if (t == nullptr) {
        obj_unlink_node(node);
        obj_free_node(node);
        return -1;
      }
    }
    vm_task_enter_label(t, label);
    for (int i = 1; i < kTaskParams; ++i) {
      t->int_params[i] = 0;
      t->real_params[i] = 0.0;
      t->text_params[i].clear();
    }
    for (int i = 1; i <= 10; ++i) {
      if (int p = args_present(3 + i)) t->int_params[i] = command_args.value[p];
      if (int p = args_present(13 + i)) t->real_params[i] = static_cast<double>(command_args.value[p]);
    }
  }
  if (int p = args_present(1)) t->enabled = static_cast<uint8_t>(command_args.value[p]);
  if (int p = args_present(2)) t->running = static_cast<uint8_t>(command_args.value[p]);
  size_t state_length = 0;
  if (const char* state = state_text_argument(&state_length)) {
    // A text that cannot be restored stops the command, whether the reader
    // reported it (0) or failed (negative).
    if (vm_task_state_from_text(state, state_length, t) <= 0) return -1;
  }
  if (args_present(69)) {
    another_pass_requested = 1;
    if (args_present(3)) obj_set_order_key(node, next_key(node->order_key));
  }
  return 0;
}

int cmd_task_end() {
  if (args_evaluate(kCodeTaskEnd) != 0) return -1;
  const char* command = vm_command_name(kCodeTaskEnd);
  ObjectNode* node = current_task_node;
  if (const char* name = text_argument(0)) {
    NamedTask named;
    if (find_named(kCodeTaskEnd, name, &named) != 0) return -1;
    // The main task is known by its flag as well as by its name, so no other
    // spelling of its path ends it.
    const ScriptTask* found = task_of(named.node);
    if (std::strcmp(named.path, kMainTaskName) == 0 || (found && found->main_task)) {
      msg_raise_at_fmt(kMsgMainTask, 1, {command});
      return -1;
    }
    if (named.node == nullptr || found == nullptr) {
      msg_raise_at_fmt(kMsgTaskNotFound, 1, {command, static_cast<const char*>(named.path)});
      return -1;
    }
    node = named.node;
  } else {
    const ScriptTask* t = task_of(node);
    if (t == nullptr) return -1;
    if (t->main_task) {
      msg_raise_at_fmt(kMsgMainTask, 1, {command});
      return -1;
    }
  }
  const bool self = node == current_task_node;
  vm_end_task(node);
  return self ? -1 : 0;
}

int cmd_task_query() {
  if (args_evaluate(kCodeTaskQuery) != 0) return -1;
  const int result = args_present(1);
  ObjectNode* node = current_task_node;
  bool is_current = true;
  if (const char* name = text_argument(0)) {
    NamedTask named;
    if (find_named(kCodeTaskQuery, name, &named) != 0) return -1;
    node = named.node;
    is_current = node != nullptr && node == current_task_node;
  }
  if (result == 0) return 0;
  const ScriptTask* t = task_of(node);
  if (t == nullptr) {
    store_nothing(result);
    return 0;
  }
  // The line of the task's last command: for the running task the command
  // being run, for another the one before its next command.
  const int32_t last_line = vm_task_line(t, is_current ? current_command_index : t->next_command - 1);
  const CallFrame* outer = t->call_depth > 0 ? t->call_frames[0].get() : nullptr;
  static const uint8_t kOrder[] = {2, 3, 4, 5, 6, 9, 8, 11, 12, 13, 16, 17, 18, 7, 10, 19};
  for (uint8_t selector : kOrder) {
    if (!args_present(selector)) continue;
    switch (selector) {
      case 2: store_int(result, 1); break;
      case 3: store_int(result, t->enabled); break;
      case 4: store_int(result, t->running); break;
      case 5: store_int(result, node->order_key); break;
      case 6: store_text(result, source_name(t->script)); break;
      case 7: store_int(result, t->script); break;
      case 8: store_int(result, last_line); break;
      case 9: store_text(result, source_name(outer ? outer->script : t->script)); break;
      case 10: store_int(result, outer ? outer->script : t->script); break;
      case 11: store_int(result, outer ? outer->line : last_line); break;
      case 12: store_int(result, t->text_position_values[0]); break;
      case 13: store_int(result, t->text_position_values[1]); break;
      case 16: store_int(result, t->block_depth); break;
      case 17: store_int(result, t->call_depth); break;
      case 18: store_int(result, t->loop_depth); break;
      case 19: {
        // Written whole, whatever its length, never into a fixed buffer.
        std::string state;
        vm_task_state_to_text(&state, t);
        store_text(result, state);
        break;
      }
    }
    break;
  }
  return 0;
}

int cmd_script_query() {
  if (args_evaluate(kCodeScriptQuery) != 0) return -1;
  const int result = args_present(4);
  if (result == 0) return 0;
  const int64_t n = value_argument(3, 0);
  if (args_present(1)) {
    store_int(result, script_count);
  } else if (args_present(2)) {
    const bool inside = n >= 1 && n <= script_count && static_cast<size_t>(n) <= script_values.size();
    store_int(result, inside ? script_values[static_cast<size_t>(n - 1)] : 0);
  } else if (args_present(0)) {
    const bool inside = n >= 1 && n <= script_count && static_cast<size_t>(n) <= script_source_names.size();
    store_text(result, inside ? script_source_names[static_cast<size_t>(n - 1)] : std::string());
  } else {
    store_int(result, 0);
  }
  return 0;
}
