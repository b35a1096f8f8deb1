// Script tasks: one thread of script execution each.
//
// A task is the payload of a leaf node of the task tree (`task_tree_root`).
// Once per interpreter pass every task that is enabled and running gets one
// turn: after its waits it calls the handler of each command of its current
// script in turn until a handler returns non-zero. A task also carries its
// open if blocks, its call stack and its open loops, and the parameters it
// was started with.
//
// Frames: each of the three stacks has 64 frame slots. Slot 0 is made with
// the task, the others the first time they are reached, by any route (an
// opening command, a goto into a nested label, a restored state text), so a
// frame that is read always exists.
//
// Everything here runs on the thread that runs the frame tick; no locks.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/program_files.h"

struct ObjectNode;
struct ScriptArg;

constexpr int kTaskFrameSlots = 64;  // frames per stack
constexpr int kTaskMaxDepth = 63;    // most blocks, calls or loops open at once
constexpr int kTaskParams = 17;      // parameter and result entries 1..16 (entry 0 unused)

// One open if block.
struct BlockFrame {
  uint8_t saved_loop_depth = 0;  // loop depth when the block was opened
  int32_t if_position = 0;       // position of the opening if command
  int32_t end_position = 0;      // position of the block's end command
};

// Frame k holds at the same time the return information of the call made
// from depth k, the parameters of the code running at depth k (what its
// caller passed), and the results of the last return to depth k. Index 0 of
// the parameter and result arrays is never filled.
struct CallFrame {
  uint8_t block_depth = 0;      // block depth at the call
  uint8_t loop_depth = 0;       // loop depth at the call
  int32_t return_position = 0;  // command after the call
  uint16_t script = 0;          // caller's script
  int32_t line = 0;             // source line of the call command
  int64_t int_params[kTaskParams] = {};
  double real_params[kTaskParams] = {};
  std::string text_params[kTaskParams];
  int64_t int_results[kTaskParams] = {};
  double real_results[kTaskParams] = {};
  std::string text_results[kTaskParams];
  uint8_t param_count = 0;
  uint8_t param_given[kTaskParams] = {};  // 1 for each parameter that received a value
  uint8_t result_count = 0;
  uint8_t result_given[kTaskParams] = {};
};

// One open loop.
struct LoopFrame {
  uint8_t saved_block_depth = 0;
  int32_t start_position = 0;  // command after the loop command
  int32_t end_position = 0;    // the loop's end command
  int64_t counter = 0;         // starts at 1
  int64_t count = 0;           // -1: endless
};

struct ScriptTask {
  int64_t pass_stamp = 0;        // pass_counter of the pass in which the task last ran
  uint8_t main_task = 0;         // 1 for "SYSTEM"
  uint8_t waiting_for_text = 0;  // set while message text output holds the task
  int32_t text_position_values[2] = {};
  uint8_t enabled = 1;
  uint8_t running = 1;
  int32_t wait_frames = 0;  // passes still to wait
  uint32_t wait_until = 0;  // millisecond clock value to wait for; 0 = none
  int32_t next_command = 0;

  // The current script's sections, copied from its ScriptRecord (all null
  // and a count of 0 while the task has no script).
  CommandHandler* handler_arrays = nullptr;  // N paused routines, then N normal ones
  const uint8_t* value_counts = nullptr;
  const uint8_t* argument_counts = nullptr;
  uint8_t* const* argument_records = nullptr;
  const ScriptArg* const* argument_lists = nullptr;  // the same records read and compiled once
  const uint8_t* expressions = nullptr;
  uint32_t expression_size = 0;
  const int32_t* line_numbers = nullptr;
  int32_t command_count = 0;
  uint16_t script = 0;

  uint8_t block_depth = 0;
  std::unique_ptr<BlockFrame> block_frames[kTaskFrameSlots];
  uint8_t call_depth = 0;
  std::unique_ptr<CallFrame> call_frames[kTaskFrameSlots];
  uint8_t loop_depth = 0;
  std::unique_ptr<LoopFrame> loop_frames[kTaskFrameSlots];

  int64_t int_params[kTaskParams] = {};
  double real_params[kTaskParams] = {};
  std::string text_params[kTaskParams];

  // Set once the task's node has been taken out of the tree; the node and
  // this record are freed at the end of the pass.
  uint8_t ended = 0;
};

// The task being run and its node (null outside a task's turn), the index of
// the command being run, and the last handler result.
extern ScriptTask* current_task;
extern ObjectNode* current_task_node;
extern int32_t current_command_index;
extern int32_t task_yield;
// Debug exit by the four screen corners.
extern uint64_t debug_command_count;
extern uint8_t debug_corner_flags;

// Pause state of the shell: while `inactive_pause` is set and
// `run_in_background` is clear, tasks run through their paused handler
// array. The shell's pause handling writes both (possibly on another thread).
extern std::atomic<uint8_t> inactive_pause;
extern std::atomic<uint8_t> run_in_background;

// What the interpreter needs from the layers above it; each is set by its
// owner at start-up, and null means "nothing to do".
// The pause bookkeeping of one round of the paused step.
extern void (*vm_hook_update_pause)();
// Dispatches waiting window messages; false once the engine no longer runs.
extern bool (*vm_hook_pump_messages)();
// The mouse cursor in screen coordinates; false when unknown.
extern bool (*vm_hook_cursor_position)(int32_t* x, int32_t* y);
// The per-pass service of message text output for a task.
extern void (*vm_hook_text_service)(ScriptTask* task);
// Shows a plain message box and returns the button pressed. Boxes belong on
// the main thread; the shell points this at a routine that runs the box there
// when the frames run on the game-loop thread. Starts as plat_message_box.
extern int (*vm_hook_message_box)(const std::string& caption, const std::string& text, int style);

// Makes a new task the payload of `node`: the record and its first block,
// call and loop frames, enabled and running. Null for a null node, or after
// message 100010.
ScriptTask* obj_attach_task(ObjectNode* node);

// Frame k of a stack, made zero-filled on first use; null after message
// 100010 (or for k outside 0..63). The vm_new_ routines make a missing one.
BlockFrame* vm_new_block_frame(ScriptTask* task, int k);
CallFrame* vm_new_call_frame(ScriptTask* task, int k);
LoopFrame* vm_new_loop_frame(ScriptTask* task, int k);
inline BlockFrame* vm_block_frame(ScriptTask* task, int k) {
  if (k >= 0 && k < kTaskFrameSlots && task->block_frames[k]) return task->block_frames[k].get();
  return vm_new_block_frame(task, k);
}
inline CallFrame* vm_call_frame(ScriptTask* task, int k) {
  if (k >= 0 && k < kTaskFrameSlots && task->call_frames[k]) return task->call_frames[k].get();
  return vm_new_call_frame(task, k);
}
inline LoopFrame* vm_loop_frame(ScriptTask* task, int k) {
  if (k >= 0 && k < kTaskFrameSlots && task->loop_frames[k]) return task->loop_frames[k].get();
  return vm_new_loop_frame(task, k);
}

// Makes script n the task's current script, linking it first: 1, or 0 when
// it cannot be linked (the task is left as it was; the linker has raised its
// message).
int vm_task_set_script(ScriptTask* task, uint16_t n);
// Points the task at label `label` of label_table: its script (linked) and
// position. 1, or 0 when the label's script cannot be linked.
int vm_task_enter_label(ScriptTask* task, int32_t label);

// Name of command `slot` in the command list ("" when it has none), for
// messages.
const char* vm_command_name(uint8_t slot);

// Source line of command i of the task's current script (0 when i lies
// outside it).
int32_t vm_task_line(const ScriptTask* task, int32_t i);

// Takes a task's node out of the tree and marks the task ended; the node and
// its task are freed by vm_free_ended_tasks.
void vm_end_task(ObjectNode* node);
// Frees the nodes of every task ended so far (end of a pass).
void vm_free_ended_tasks();
// Frees a task node that is not linked anywhere, with its task.
void vm_free_task_node(ObjectNode* node);

// Builds the task tree of a starting engine: an unnamed root with a task,
// under it a group with the empty name (key 100) and the leaf "SYSTEM"
// (key 100), the main task; `task_folder` becomes empty. Any earlier tree is
// freed. 0, or -1 after message 100010.
int vm_create_task_tree();
// Frees the whole task tree (and the tasks waiting to be freed).
void vm_free_task_tree();

// Starts the "SYSTEM" task at a label (the program loader's last step): 0,
// or -1 when there is no SYSTEM node or its task cannot take the label.
int vm_start_system_task(int32_t label_index);

// One interpreter pass over the children of `node`: 0.
int vm_run_tasks(ObjectNode* node);

// Script commands.
int cmd_wait();  // slot 91
