// One interpreter pass over the task tree, and the counters the frame tick
// keeps around it.
#pragma once
#include <cstdint>

// Interpreter passes so far; the frame tick counts one before every pass.
extern uint64_t pass_counter;
// Cleared before every pass; a command sets it to ask for one more pass in
// the same frame.
extern uint32_t another_pass_requested;

// Runs every enabled, running task of the task tree once; non-zero asks the
// engine to quit.
uint8_t vm_run_pass();

// Entry of every slot of a script's paused handler array: waits while the
// engine is paused, then runs the current command's normal handler.
int vm_step_paused();

// Binds the interpreter's command handlers (dispatch, flow, tasks, waits)
// into their slots and gives the program loader the SYSTEM task's start.
// Called at start-up before the command list is loaded.
void vm_bind_handlers();
