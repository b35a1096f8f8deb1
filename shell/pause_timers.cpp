#include "shell/pause_timers.h"

uint8_t script_timer_running[kScriptTimers + 1] = {1, 1, 1, 1, 1};
uint32_t script_timer_base[kScriptTimers + 1];
uint64_t script_timer_stop_time[kScriptTimers + 1];
