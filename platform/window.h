// Game windows and the event pump.
//
// A window is known by a small positive id (0 is "no window"). Events arrive
// as PlatMessage records in the window-message vocabulary of
// window_messages.h: closing a window by its frame or by a signal arrives as
// WM_SYSCOMMAND/SC_CLOSE, so the engine's own close handling decides what
// happens; WM_QUIT arrives only after plat_post_quit.
//
// Threads: create, destroy, show and present run on the main thread. Posting
// (plat_post_message, plat_post_quit) is safe from any thread; the message
// is delivered by the next peek on the main thread.
//
// Desktop: SDL2 windows. Headless: windows are in-memory records whose
// state and last presented frame tests read back through headless.h.
#pragma once
#include <cstdint>
#include <string>

using PlatWindowId = uint32_t;

struct PlatMessage {
  PlatWindowId window = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

struct PlatWindowDesc {
  std::string class_name;  // identity of the window (the engine's instance name)
  std::string title_sjis;  // Shift-JIS title; converted at this layer's edge
  int x = -1, y = -1;      // -1: centred on the desktop
  int width = 640, height = 480;
  bool visible = false;
  bool resizable = false;
};

// Video and event set-up; false when no display can be opened.
bool plat_video_init();
void plat_video_quit();

PlatWindowId plat_window_create(const PlatWindowDesc& desc);
void plat_window_destroy(PlatWindowId id);
bool plat_window_exists(PlatWindowId id);
// SW_SHOW, SW_HIDE, SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE.
void plat_window_show(PlatWindowId id, int show_command);
bool plat_window_is_minimized(PlatWindowId id);
bool plat_window_is_visible(PlatWindowId id);
// Brings the window to the front and gives it the input focus.
void plat_window_raise(PlatWindowId id);
void plat_window_set_title(PlatWindowId id, const std::string& title_sjis);
void plat_window_set_resizable(PlatWindowId id, bool resizable);
// The first window created with this class name that still exists, or 0.
PlatWindowId plat_window_find(const std::string& class_name);
// Marks every window for a full repaint (the next present shows everything).
void plat_window_redraw_all();
// Shows a 32-bit BGRA picture (top row first, stride bytes per row) in the
// window's client area, stretched to fill it.
void plat_window_present(PlatWindowId id, const uint8_t* bgra, int width, int height, int stride);

// Takes the next message when one waits. With remove false it stays queued.
bool plat_peek_message(PlatMessage* out, bool remove);
// Waits for the next message (for modal loops); false after WM_QUIT.
bool plat_get_message(PlatMessage* out);
void plat_post_message(PlatWindowId id, uint32_t message, uint64_t wparam, int64_t lparam);
void plat_post_quit(int exit_code);
