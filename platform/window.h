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
#include <vector>

#include "platform/window_messages.h"

using PlatWindowId = uint32_t;

struct PlatMessage {
  PlatWindowId window = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

constexpr int kPlatWindowCentred = INT32_MIN;

struct PlatWindowDesc {
  std::string class_name;  // identity of the window (the engine's instance name)
  std::string title_sjis;  // Shift-JIS title; converted at this layer's edge
  // Where the outer frame's top-left corner goes (the decoration the host
  // adds lies inside it, the client area below and right of it), or
  // kPlatWindowCentred to centre the window on the desktop.
  int x = kPlatWindowCentred, y = kPlatWindowCentred;
  int width = 640, height = 480;  // the client area
  bool visible = false;
  bool resizable = false;
  bool borderless = false;     // no decoration at all (a pop-up)
  bool skip_taskbar = false;   // no taskbar button (a tool window)
  bool always_on_top = false;  // above every window that is not
};

// Video and event set-up; false when no display can be opened.
bool plat_video_init();
void plat_video_quit();

// Window classes are bookkeeping: registering records the name (and its
// procedure's owner, the engine) and fails only when the host cannot take
// another one.
bool plat_window_register_class(const std::string& class_name);
// The window is made with the desktop's icon of the program.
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

// Outer frame of the window in screen coordinates (the client area and the
// decoration around it); false when the window does not exist.
bool plat_window_rect(PlatWindowId id, PlatRect* out);
// Screen position of the client area's top-left corner.
bool plat_window_client_origin(PlatWindowId id, int* x, int* y);
// Moves the window so that its outer frame is (x, y, width, height); with
// repaint the whole client area is shown again afterwards. Nothing happens
// when the frame is already there.
void plat_window_move(PlatWindowId id, int x, int y, int width, int height, bool repaint);
// Width and height that the decoration adds around the client area.
bool plat_window_frame_extra(PlatWindowId id, int* width, int* height);
bool plat_window_is_maximized(PlatWindowId id);
// Smallest and largest outer size the user may give the window (0: no limit).
void plat_window_set_size_limits(PlatWindowId id, int min_width, int min_height, int max_width, int max_height);

// What the host does with a message the engine leaves to it: a close
// command closes the window (WM_CLOSE), a minimise, maximise or restore
// command changes the window (unless the host already did), a press on the
// caption (WM_NCLBUTTONDOWN, HTCAPTION) starts moving the window. Every
// other message needs nothing. Returns 0.
int64_t plat_def_window_proc(const PlatMessage& m);
// Undoes a minimise or maximise the host already carried out and the
// engine refused (restores the window).
void plat_window_undo_state(PlatWindowId id);

// The primary display.
struct PlatDisplayInfo {
  int width = 0, height = 0;  // pixels
  int bits = 0;               // bits per pixel of a desktop pixel in memory
  int refresh = 0;            // Hz, 0 when unknown
};
// False (and zeros) when no display can be opened.
bool plat_display_info(PlatDisplayInfo* out);
// Every display of the desktop in its order: its rectangle in desktop
// coordinates and its device name. Empty when no display can be opened.
struct PlatDisplay {
  PlatRect bounds;
  std::string name;
};
std::vector<PlatDisplay> plat_displays();
// The primary display's area that windows may use (without panels and
// taskbars), in desktop coordinates; false when it cannot be read.
bool plat_work_area(PlatRect* out);

// The mouse cursor: shown or hidden over the engine's windows, and its
// position in screen coordinates (false when unknown).
void plat_cursor_show(bool shown);
bool plat_cursor_position(int* x, int* y);

// The keyboard as the system holds it for this program, indexed by
// virtual-key code: bit 7 set while the key is down, bit 0 the toggle state
// of Caps Lock, Num Lock and Scroll Lock. Slots 1, 2, 4, 5 and 6 hold the
// left, right, middle and the two extra mouse buttons; 16, 17 and 18 are
// down while either Shift, Ctrl or Alt key is.
void plat_keyboard_state(uint8_t state[256]);
// Forgets the keys held while no window of the program had the focus.
void plat_keyboard_forget();

// Files dropped on a window: the names (Shift-JIS host paths; names without
// a Shift-JIS form are left out) of the drop that a WM_DROPFILES carries.
std::vector<std::string> plat_drop_query(uint64_t drop);
// Frees the drop's names.
void plat_drop_finish(uint64_t drop);

// Lets the system screen saver start (true) or keeps it off (false).
void plat_screen_saver_allow(bool allow);
// Turns off text composition by an input method for the program's windows.
void plat_text_input_stop();

// Takes the next message when one waits. With remove false it stays queued.
bool plat_peek_message(PlatMessage* out, bool remove);
// Waits for the next message (for modal loops); false after WM_QUIT.
bool plat_get_message(PlatMessage* out);
void plat_post_message(PlatWindowId id, uint32_t message, uint64_t wparam, int64_t lparam);
void plat_post_quit(int exit_code);
