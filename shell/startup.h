// Start-up sequence and engine defaults.
#pragma once
#include <string>

// Brings the engine from a bare process to a running game: 0 to run the
// main loop, any other value (-1, or 1 when the compiled program failed to
// load) to go straight to the shut-down.
int app_start();

// The steps of the start-up that have their own routine.
// Builds the descrambling material of the pack and script readers. 0.
int app_prepare_descrambling();
// The engine's defaults (once per process): the random generators' seeds,
// the blend tables, the evaluator's and the key tables, the command
// handlers, message text state and the font list.
void app_init_defaults();
// Sets `work_folder_not_writable` when no file can be made in the work
// folder. 0.
int app_probe_writable();
// Makes the four object trees of a starting engine.
void app_create_root_objects();
// Starts the worker pool with `worker_count` workers.
void app_start_workers();
// Starts the game-loop thread when the engine configuration asks for it.
void app_start_game_thread();
// True from the start of the game-loop thread until it is joined, that is
// while the frame ticks run there. Main thread only.
bool app_game_thread_runs();
// The system timer's finest period, for the run.
void app_timer_period_begin();

// Binds the shell's script commands into the command handler table.
void app_bind_shell_handlers();
// Shows a plain message box on the main thread, from whichever thread asks.
int app_message_box_on_main(const std::string& caption, const std::string& text, int style);
