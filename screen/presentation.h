// Per-window presentation of the composed picture.
//
// Each frame the tick presents window objects 0 to 3: a window with nothing
// to show is painted black once; one whose root layer was composed is drawn
// into its client area: sub-windows 1:1 at the root's position, the main
// window at the drawing size (1:1 when that is the game size, otherwise
// scaled into screen_buffer by the CPU scalers, or stretched by the
// presenter), centred in full screen and in a maximised window.
#pragma once

// Presents window object 0..3; returns the quit flag.
int scr_present_window(int window_index);
// The full-screen menu-bar reveal step, once per frame.
void scr_menu_bar_reveal_step();
// Draws window object 0..3's shown layer at once, for its update rectangle
// (a repaint marks it whole first). While
// the game-loop thread runs the ticks, a repaint asked on another thread is
// drawn by that thread's next presentation instead.
void scr_draw_frame(int window_index);
