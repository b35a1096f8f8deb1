#include "screen/presentation.h"

// No composed picture exists yet, so nothing is presented.
int scr_present_window(int) { return 0; }
void scr_menu_bar_reveal_step() {}
void scr_draw_frame(int) {}
