// Settings of the game's engine configuration ("qnbin\qncfg.qbn").
#pragma once
#include <cstdint>

// 1: the frames run on a separate game-loop thread; 0: on the main thread.
extern uint8_t game_loop_thread_enabled;
// The main window has a sizing frame.
extern uint8_t main_window_resizable;
