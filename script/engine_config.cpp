#include "script/engine_config.h"

uint8_t game_loop_thread_enabled = 0;
uint8_t main_window_resizable = 0;
