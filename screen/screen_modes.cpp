#include "screen/screen_modes.h"

// Full screen is never entered until screen-mode switching is built, so
// there is nothing to leave.
int scr_enter_window_mode() { return 0; }
