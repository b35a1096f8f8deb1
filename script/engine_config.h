// Settings of the game's engine configuration ("qnbin\qncfg.qbn").
//
// The script compiler writes the file; the engine reads it once at start-up,
// after the window objects exist and before the main window is created.
// File layout (little-endian; a flag is a 4-byte field whose low byte is the
// value):
//   0  16  not read
//   16  4  game width (0 together with height 0: the desktop size)
//   20  4  game height
//   24  4  close mode of the main window
//   28  8  image extension order: four 16-bit codes (1 png, 2 bmp, 3 jpg, 4 gif)
//   36  4  sound extension order: two 16-bit codes (1 ogg, 2 wav)
//   40  4  game-loop thread (0 or 1)
//   44  4  debug mode           48  4  sound enabled
//   52  4  sizing frame         56  4  caption and border
//   60  4  stored, unused       64  4  loose files first, program not packed
//   68  4  loose files first, program packed
//   72  4  not read
//   76  2  title length T       78  T  window title, Shift-JIS, no terminator
// The source-order and extension settings it feeds belong to the resource
// store (core/resource_lookup.h): disk_first_unpacked, disk_first_packed,
// image_extension_order, sound_extension_order.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// 1: the frames run on a separate game-loop thread; 0: on the main thread.
extern uint8_t game_loop_thread_enabled;
// The main window has a sizing frame.
extern uint8_t main_window_resizable;
// The main window has a caption and border (0: a borderless pop-up window).
extern uint8_t main_window_framed;
extern uint8_t debug_mode;     // 1: debug mode (the message window's Edit button, the corner exit)
extern uint8_t sound_enabled;  // the game uses sound

// What the configuration gives the main window object: its logical size and
// close mode. The start-up sequence copies them into window object 0 once
// the file is read.
extern int32_t game_width;
extern int32_t game_height;
extern uint8_t main_window_close_mode;
// The window title (Shift-JIS); never empty once the file is read.
extern std::string game_title;

// Size of the GPU screen texture; derived from the game size when still 0.
extern int32_t screen_texture_width;
extern int32_t screen_texture_height;

// The desktop size, for a game size of 0 by 0. The shell points it at its
// system information at start-up; unset, the desktop counts as 0 by 0.
extern void (*config_desktop_size)(int32_t* width, int32_t* height);

constexpr int32_t kConfigTitleLimit = 128;  // longest window title in bytes
constexpr size_t kConfigHeaderSize = 78;    // bytes before the title

// Reads "qnbin\qncfg.qbn": 0 loaded, 1 a value out of range (after its
// message), -1 when fetching or reading the file failed (after the message).
int qbn_load_config();
// The same from a file image already in memory.
int qbn_read_config(std::span<const uint8_t> image);
// The texture side for a game side: the smallest of 256, 512, 1024, 2048
// and 4096 that holds it, or 4096.
int32_t config_texture_side(int32_t game_side);
// Puts every setting of this file back to its value before any file was read.
void config_reset();
