// One run of a game folder on the headless backend: the engine's own entry
// (app_win_main), start-up and frame tick, with a virtual clock that moves
// by the frame period, input from the run's input events delivered as the
// host's window messages, message boxes answered by their default button
// (or the input's answer), and the frame count watched from outside the
// tick.
//
// The run changes the current folder to the game's and leaves the engine's
// process state as the run ended it: one run per process.
#pragma once
#include "tools/qn_headless/run_options.h"
#include "tools/qn_headless/run_report.h"

// Runs the game; pictures asked for are written into options.frames_out as
// the run goes. `error` is set (and the report left partial) only when the
// frames-out folder cannot be made or written.
RunReport qnh_run(const RunOptions& options, std::string* error);
