#include "shell/pause_timers.h"

uint8_t script_timer_running[kScriptTimers + 1] = {1, 1, 1, 1, 1};
uint32_t script_timer_base[kScriptTimers + 1];
uint64_t script_timer_stop_time[kScriptTimers + 1];

// The pause of an inactive window comes with the system-settings command,
// which turns running in the background off; until then the game always
// runs in the background and never pauses.
void app_update_pause() {}
