// Per-window presentation of the composed picture.
#pragma once

// Presents window object 0..3 when it changed; non-zero ends the tick with quit.
int scr_present_window(int window_index);
// The full-screen menu-bar reveal step, once per frame.
void scr_menu_bar_reveal_step();
// Draws window object 0..3's shown layer at once (repaint).
void scr_draw_frame(int window_index);
