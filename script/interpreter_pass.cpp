/*
 * Runs one pass over the task tree from its root and supplies the loader with the routines it
 * needs beforehand. Binding only records handlers; they become callable when qbn_read_commands
 * refills the handler table, so it has to come first.
 */
#include "script/interpreter_pass.h"

#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/flow_commands.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/task_commands.h"

uint64_t pass_counter = 0;
uint32_t another_pass_requested = 0;

// The result is narrowed to eight bits, so a quit request must be non-zero in its low byte.
uint8_t vm_run_pass() { return static_cast<uint8_t>(vm_run_tasks(task_tree_root)); }

void vm_bind_handlers() {
  static const struct {
    uint8_t slot;
    CommandHandler handler;
  } kBindings[] = {
      {0, cmd_noop_0},         {9, cmd_ignore},        {11, cmd_elseif},         {13, cmd_set_check_switches},
      {14, cmd_noop_14},       {32, cmd_goto},         {33, cmd_call},           {34, cmd_if},
      {35, cmd_else},          {36, cmd_block_break},  {37, cmd_block_continue}, {38, cmd_end_block},
      {41, cmd_ignore},        {42, cmd_label_exists}, {45, cmd_loop},           {46, cmd_loop_break},
      {47, cmd_loop_continue}, {48, cmd_loop_end},     {56, cmd_noop_56},        {57, cmd_noop_57},
      {58, cmd_noop_58},       {63, cmd_noop_63},      {64, cmd_ignore},         {66, cmd_return},
      {67, cmd_ignore},        {69, cmd_ignore},       {70, cmd_ignore},         {71, cmd_ignore},
      {75, cmd_noop_75},       {81, cmd_script_query}, {82, cmd_task_start},     {83, cmd_task_end},
      {84, cmd_task_query},    {88, cmd_noop_88},      {91, cmd_wait},
  };
  // A slot bound nowhere falls back to cmd_unassigned, which raises a message and returns -1.
  for (const auto& b : kBindings) qbn_bind_handler(b.slot, b.handler);
  // While this pointer is null, qbn_load_all returns -1 even after every file has loaded.
  qbn_start_system_task = vm_start_system_task;
}
