// Geometry of the main window's screen and the CPU frame buffer.
//
// The main window shows the game's picture fitted into a "screen": the
// display in full screen, the window's client area otherwise. These fields
// are the screen state of the main window; everything here runs on the
// thread of the frame tick and the window procedure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"

extern uint8_t full_screen;  // 1 while the main window is in full screen
extern uint8_t maximised;    // 1 while the main window is maximised in window mode
// 0 game size, 1 fit inside, 2 fill, 3 stretch (from the player's settings).
extern uint8_t scale_mode;
extern uint8_t scale_kind;  // the rule last applied
// Size of the monitor that holds the main window, in pixels.
extern int32_t monitor_width;
extern int32_t monitor_height;
// The area the picture is fitted into, and the size it is drawn at.
extern int32_t screen_width;
extern int32_t screen_height;
extern int32_t draw_width;
extern int32_t draw_height;
// Offset of the drawn picture inside the main window's client area.
extern int32_t letterbox_x;
extern int32_t letterbox_y;
// Colour depth a display mode must have to be chosen.
extern int32_t display_bits;

// The CPU frame buffer of the drawing size: one spare row and one spare
// pixel beyond the picture. Null when none is held. Neither side of a
// drawing size may exceed the limit (the scalers' maps hold that many
// rows and columns).
constexpr int32_t kScreenBufferWidthLimit = 8192;
extern uint8_t* screen_buffer;
extern size_t screen_buffer_size;

// Monitors in desktop coordinates. A refill writes from entry 0 on and
// leaves the entries it does not reach as they were.
constexpr int kMonitorTableSize = 16;
struct MonitorTable {
  int32_t left[kMonitorTableSize];
  int32_t top[kMonitorTableSize];
  int32_t width[kMonitorTableSize];
  int32_t height[kMonitorTableSize];
  int32_t count;
};
extern MonitorTable monitor_table;

// Reallocates the screen buffer for a drawing size: a side above 8192 is
// refused with a box ("ＣＧサイズが大きすぎます。X=%d, Y=%d") and fatal message
// 100010, a failed allocation gives fatal message 104030; either leaves no
// buffer. The contents are not cleared. On the main thread while the
// game-loop thread runs the ticks, only the size is kept, for
// scr_take_buffer_request.
void scr_realloc_screen_buffer(int32_t width, int32_t height);
// Frame tick: reallocates the buffer for the last size the main thread
// asked for meanwhile, if any.
void scr_take_buffer_request();
// Sets draw_width, draw_height and scale_kind for a game size and screen
// size by the scale mode, halved to the monitor unless the mode fills; a
// changed drawing size reallocates the buffer. 0.
int scr_compute_draw_size(int32_t game_width, int32_t game_height, int32_t screen_w, int32_t screen_h);
// Refills monitor_table from the desktop's displays (at most 16). 0.
int scr_enum_monitors();
// Index into monitor_table of the monitor nearest to the window's centre;
// its device name goes to `device_name` when given (empty when it cannot be
// matched). 0 without the window.
int scr_find_window_monitor(PlatWindowId window, std::string* device_name = nullptr);
// Frees the screen buffer (end of a run) and forgets a size still asked for.
void scr_free_screen_buffer();
