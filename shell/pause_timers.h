// The four pausable script timers (1..4; index 0 unused).
#pragma once
#include <cstdint>

constexpr int kScriptTimers = 4;
extern uint8_t script_timer_running[kScriptTimers + 1];     // 1: the timer counts
extern uint32_t script_timer_base[kScriptTimers + 1];       // clock value the time is measured from
extern uint64_t script_timer_stop_time[kScriptTimers + 1];  // clock value when it was stopped

// Once per frame (the input update) and in the paused handler's loop: enters
// or leaves the pause of an inactive main window.
void app_update_pause();
