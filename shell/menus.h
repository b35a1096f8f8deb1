// Menus of the scripts.
#pragma once
#include <cstdint>

// Shows the pop-up of menu set `set` at screen position (x, y) and returns
// the command id chosen, 0 when none was.
uint32_t menu_track_popup(int set, int x, int y);
