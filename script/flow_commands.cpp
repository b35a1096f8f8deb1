#include "script/flow_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "script/command_args.h"
#include "script/expression_compiled.h"
#include "script/expression_eval.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/value_arith.h"
#include "script/variables.h"

namespace {

constexpr int32_t kMsgNothingOpen = 101300;
constexpr int32_t kMsgDepthLimit = 101600;
constexpr int32_t kMsgLoopEndWithoutLoop = 108120;
constexpr int32_t kMsgLabelNotFound = 108180;

enum : uint8_t {
  kCodeElse = 35,
  kCodeBlockBreak = 36,
  kCodeBlockContinue = 37,
  kCodeEndBlock = 38,
  kCodeLabelExists = 42,
  kCodeLoopBreak = 46,
  kCodeLoopContinue = 47,
  kCodeLoopEnd = 48,
  kCodeReturn = 66,
};

// A label's text, evaluated into this buffer when it was not resolved when
// the script was linked.
char label_text[kExprTextSize];

// No construct of the kind is open (or fewer than asked for).
int nothing_open(uint8_t own, uint8_t opener) {
  const char* name = vm_command_name(own);
  msg_raise_at_fmt(kMsgNothingOpen, 1, {name, name, vm_command_name(opener)});
  return -1;
}

int depth_limit(uint8_t opener) {
  const char* name = vm_command_name(opener);
  msg_raise_at_fmt(kMsgDepthLimit, 1, {name, name, kTaskFrameSlots});
  return -1;
}

// Argument record j of the running command, or null when it has fewer.
const ScriptArg* record(const ScriptTask* t, uint32_t j) {
  const int32_t i = current_command_index;
  if (j >= t->argument_counts[i]) return nullptr;
  return t->argument_lists[i] + j;
}

// The command position a record carries; a missing record carries none.
int32_t target(const ScriptTask* t, uint32_t j) {
  const ScriptArg* r = record(t, j);
  return r ? static_cast<int32_t>(r->length) : 0;
}

// The integer value of a condition record.
int64_t condition(const ScriptArg* r) { return expr_compiled_int(r->expr, r->value_type); }

// n of a break or continue: argument 0, 1 when absent.
int64_t levels() {
  const int p = args_present(0);
  return p ? command_args.value[p] : 1;
}

// Looks a label up by the text of an expression: its index, or -1 after
// message 108180.
// The expression is the compiled one when there is one, else the code.
int32_t find_label_by_text(uint8_t value_type, const ExprCompiled* compiled, const uint8_t* code, uint32_t length) {
  label_text[0] = 0;
  int32_t n = compiled ? expr_compiled_string(label_text, *compiled, value_type)
                       : expr_string_entries[value_type](label_text, code, length);
  int32_t label = n > 0 ? vm_find_label(label_text, static_cast<size_t>(n)) : -1;
  if (label < 0) msg_raise_at_fmt(kMsgLabelNotFound, 1, {static_cast<const char*>(label_text)});
  return label;
}

// Links the label's script when it is not the task's current one; false
// when linking fails (the task is left as it was).
bool prepare_script(const ScriptTask* t, const LabelRecord& l) {
  return l.script == t->script || vm_link_script(l.script) == 1;
}

// Continues at the label, switching scripts when it lies in another one.
void jump_to(ScriptTask* t, const LabelRecord& l) {
  if (l.script != t->script || t->handler_arrays == nullptr) vm_task_set_script(t, l.script);
  t->next_command = l.position;
}

int break_or_continue_block(uint8_t code, bool is_break) {
  if (args_evaluate(code) != 0) return -1;
  ScriptTask* t = current_task;
  const int64_t n = levels();
  if (n <= 0) return 0;
  if (n > t->block_depth) return nothing_open(code, kCodeIf);
  const int k = t->block_depth - static_cast<int>(n);
  BlockFrame* f = vm_block_frame(t, k);
  if (f == nullptr) return -1;
  t->loop_depth = f->saved_loop_depth;
  if (is_break) {
    // The block stays open; its end command closes it.
    t->block_depth = static_cast<uint8_t>(k + 1);
    t->next_command = f->end_position;
  } else {
    // The if command tests its condition again and reopens the block.
    t->block_depth = static_cast<uint8_t>(k);
    t->next_command = f->if_position;
  }
  return 0;
}

int break_or_continue_loop(uint8_t code, bool is_break) {
  if (args_evaluate(code) != 0) return -1;
  ScriptTask* t = current_task;
  const int64_t n = levels();
  if (n <= 0) return 0;
  if (n > t->loop_depth) return nothing_open(code, kCodeLoop);
  const int k = t->loop_depth - static_cast<int>(n);
  LoopFrame* f = vm_loop_frame(t, k);
  if (f == nullptr) return -1;
  t->loop_depth = static_cast<uint8_t>(k + 1);
  t->block_depth = f->saved_block_depth;
  t->next_command = f->end_position;
  if (is_break) {
    // The loop's end command then closes it.
    f->counter = 0;
    f->count = 0;
  }
  return 0;
}

// The values of a call or a return: entries 1..16 of a frame.
struct FrameValues {
  int64_t* ints;
  double* reals;
  std::string* texts;
  uint8_t* given;
};

// At most 16 values fit a frame's entries.
int value_count(const ScriptTask* t) { return std::min<int>(t->value_counts[current_command_index], kTaskParams - 1); }

// Value i comes from argument id `first` + i (an integer), `first` + 16 + i
// (a real) or `first` + 32 + i (a text); a value none of them gives is
// cleared and flagged as not given.
void take_values(int count, int first, FrameValues out) {
  const CommandArgs& a = command_args;
  for (int i = 1; i <= count; ++i) {
    out.given[i] = 1;
    if (int p = args_present(first + i)) {
      out.ints[i] = a.value[p];
    } else if (int q = args_present(first + 16 + i)) {
      // Evaluated through the entry of its own value type.
      out.reals[i] = a.compiled[q] ? expr_compiled_real(*a.compiled[q], a.value_type[q])
                                   : expr_real_entries[a.value_type[q]](a.expr[q], a.expr_length[q]);
    } else if (int s = args_present(first + 32 + i)) {
      out.texts[i] = a.text[s] ? a.text[s] : "";
    } else {
      out.ints[i] = 0;
      out.reals[i] = 0.0;
      out.texts[i].clear();
      out.given[i] = 0;
    }
  }
}

}  // namespace

int cmd_if() {
  ScriptTask* t = current_task;
  if (t->block_depth >= kTaskMaxDepth) return depth_limit(kCodeIf);
  BlockFrame* f = vm_block_frame(t, t->block_depth);
  if (f == nullptr) return -1;
  const ScriptArg* cond = record(t, 0);
  f->saved_loop_depth = t->loop_depth;
  f->if_position = current_command_index;
  f->end_position = target(t, 2);
  t->block_depth += 1;
  if (cond == nullptr || condition(cond) == 0) {
    const int32_t otherwise = target(t, 1);
    t->next_command = otherwise != 0 ? otherwise : f->end_position;
  }
  return 0;
}

int cmd_elseif() {
  ScriptTask* t = current_task;
  if (t->block_depth == 0) return nothing_open(kCodeElseIf, kCodeIf);
  const ScriptArg* cond = record(t, 0);
  if (cond == nullptr) return 0;
  if (condition(cond) == 0) {
    const int32_t otherwise = target(t, 1);
    if (otherwise != 0) {
      t->next_command = otherwise;
    } else {
      BlockFrame* f = vm_block_frame(t, t->block_depth - 1);
      if (f == nullptr) return -1;
      t->next_command = f->end_position;
    }
  }
  return 0;
}

int cmd_else() {
  ScriptTask* t = current_task;
  if (t->block_depth == 0) return nothing_open(kCodeElse, kCodeIf);
  BlockFrame* f = vm_block_frame(t, t->block_depth - 1);
  if (f == nullptr) return -1;
  t->next_command = f->end_position;
  return 0;
}

int cmd_block_break() { return break_or_continue_block(kCodeBlockBreak, true); }
int cmd_block_continue() { return break_or_continue_block(kCodeBlockContinue, false); }

int cmd_end_block() {
  ScriptTask* t = current_task;
  if (t->block_depth == 0) return nothing_open(kCodeEndBlock, kCodeIf);
  t->block_depth -= 1;
  if (BlockFrame* f = vm_block_frame(t, t->block_depth)) f->end_position = 0;
  return 0;
}

int cmd_loop() {
  if (args_evaluate(kCodeLoop) != 0) return -1;
  ScriptTask* t = current_task;
  if (t->loop_depth >= kTaskMaxDepth) return depth_limit(kCodeLoop);
  LoopFrame* f = vm_loop_frame(t, t->loop_depth);
  if (f == nullptr) return -1;
  f->saved_block_depth = t->block_depth;
  f->start_position = current_command_index + 1;
  f->end_position = target(t, 1);
  f->counter = 1;
  f->count = command_args.count >= 1 ? command_args.value[1] : 0;
  t->loop_depth += 1;
  if (f->count == 0) {
    f->counter = 0;
    t->next_command = f->end_position;
  }
  return 0;
}

int cmd_loop_end() {
  ScriptTask* t = current_task;
  if (t->loop_depth == 0) {
    msg_raise_at(kMsgLoopEndWithoutLoop, 1);
    return -1;
  }
  LoopFrame* f = vm_loop_frame(t, t->loop_depth - 1);
  if (f == nullptr) return -1;
  if (f->count != -1 && f->counter >= f->count) {
    t->loop_depth -= 1;
    f->counter = 0;
    f->count = 0;
    f->start_position = 0;
  } else {
    f->counter = expr_add_wrap(f->counter, 1);
    t->next_command = f->start_position;
    t->block_depth = f->saved_block_depth;
  }
  return 0;
}

int cmd_loop_break() { return break_or_continue_loop(kCodeLoopBreak, true); }
int cmd_loop_continue() { return break_or_continue_loop(kCodeLoopContinue, false); }

int cmd_goto() {
  ScriptTask* t = current_task;
  const ScriptArg* r = record(t, 0);
  int32_t label = -1;
  if (r != nullptr && r->length >= kResolvedGotoFlag) {
    // Resolved when the script was linked.
    const uint32_t index = r->length & (kResolvedGotoFlag - 1);
    if (index < label_table.size()) label = static_cast<int32_t>(index);
    if (label < 0) msg_raise_at_fmt(kMsgLabelNotFound, 1, {""});
  } else if (r != nullptr) {
    label = find_label_by_text(r->value_type, &r->expr, nullptr, 0);
  } else {
    msg_raise_at_fmt(kMsgLabelNotFound, 1, {""});
  }
  if (label < 0) return -1;
  const LabelRecord& l = label_table[static_cast<size_t>(label)];
  int blocks = l.block_depth, loops = l.loop_depth;
  if (t->call_depth > 0) {
    // Inside a call the label's depths count from those at the call.
    CallFrame* caller = vm_call_frame(t, t->call_depth - 1);
    if (caller == nullptr) return -1;
    blocks += caller->block_depth;
    loops += caller->loop_depth;
  }
  if (blocks > kTaskMaxDepth) return depth_limit(kCodeIf);
  if (loops > kTaskMaxDepth) return depth_limit(kCodeLoop);
  if (!prepare_script(t, l)) return -1;
  t->block_depth = static_cast<uint8_t>(blocks);
  t->loop_depth = static_cast<uint8_t>(loops);
  jump_to(t, l);
  return 0;
}

int cmd_call() {
  if (args_evaluate_call(kCodeCall) != 0) return -1;
  ScriptTask* t = current_task;
  if (t->call_depth >= kTaskMaxDepth) return depth_limit(kCodeCall);
  CallFrame* callee = vm_call_frame(t, t->call_depth + 1);
  CallFrame* caller = vm_call_frame(t, t->call_depth);
  if (callee == nullptr || caller == nullptr) return -1;
  const CommandArgs& a = command_args;
  // The label: its index resolved at link time, else its text.
  int32_t label = -1;
  if (int p = args_present(0)) {
    const uint32_t index = static_cast<uint32_t>(a.value_type[p]) | static_cast<uint32_t>(a.op[p]) << 8;
    if (index != 0 && index < label_table.size()) {
      label = static_cast<int32_t>(index);
    } else {
      // The label argument's value-type byte now holds part of the label
      // index, so its text is always evaluated as a text with integer
      // arithmetic, as it was when the script was linked.
      label = find_label_by_text(kExprModeTextInt, a.compiled[p], a.expr[p], a.expr_length[p]);
    }
  } else {
    msg_raise_at_fmt(kMsgLabelNotFound, 1, {""});
  }
  if (label < 0) return -1;
  const LabelRecord& l = label_table[static_cast<size_t>(label)];
  if (!prepare_script(t, l)) return -1;

  const int values = value_count(t);
  callee->param_count = static_cast<uint8_t>(values);
  const bool label_only = a.count == 1 && args_present(0) == 1;
  if (!label_only) {
    take_values(values, 0, {callee->int_params, callee->real_params, callee->text_params, callee->param_given});
  }

  caller->return_position = t->next_command;
  caller->script = t->script;
  caller->line = vm_task_line(t, current_command_index);
  caller->block_depth = t->block_depth;
  caller->loop_depth = t->loop_depth;
  t->call_depth += 1;
  jump_to(t, l);
  return 0;
}

int cmd_return() {
  if (args_evaluate(kCodeReturn) != 0) return -1;
  ScriptTask* t = current_task;
  if (t->call_depth == 0) {
    if (t->main_task) return nothing_open(kCodeReturn, kCodeCall);
    // A return with no caller ends the task.
    vm_end_task(current_task_node);
    return -1;
  }
  CallFrame* f = vm_call_frame(t, t->call_depth - 1);
  if (f == nullptr) return -1;
  if (f->script != t->script && vm_link_script(f->script) != 1) return -1;
  const int values = value_count(t);
  f->result_count = static_cast<uint8_t>(values);
  take_values(values, -1, {f->int_results, f->real_results, f->text_results, f->result_given});
  t->call_depth -= 1;
  // The depths at the call come back, so a return from inside an open block
  // or loop of the callee leaves the caller as it was.
  t->block_depth = f->block_depth;
  t->loop_depth = f->loop_depth;
  if (f->script != t->script) vm_task_set_script(t, f->script);
  t->next_command = f->return_position;
  return 0;
}

int cmd_label_exists() {
  if (args_evaluate(kCodeLabelExists) != 0) return -1;
  const int result = args_present(1);
  if (result == 0) return 0;
  const int p = args_present(0);
  const char* name = p && command_args.text[p] ? command_args.text[p] : "";
  const bool found = vm_find_label(name, std::strlen(name)) >= 0;
  var_set_int(command_args.var_number[result], static_cast<int32_t>(command_args.var_element[result]), found ? 1 : 0);
  return 0;
}
