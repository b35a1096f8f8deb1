#include "shell/menus.h"

// No menu sets exist yet, so nothing can be chosen.
uint32_t menu_track_popup(int, int, int) { return 0; }
