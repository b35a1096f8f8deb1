// The four game windows (0 the main window, 1 to 3 sub-windows).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/window.h"

struct ObjectNode;

// A byte that the main thread and the frame-tick thread both use; copies
// like a plain byte so that records holding it can be reset.
struct SharedByte {
  std::atomic<uint8_t> value{0};
  SharedByte() = default;
  SharedByte(uint8_t v) : value(v) {}
  SharedByte(const SharedByte& o) : value(o.value.load()) {}
  SharedByte& operator=(const SharedByte& o) {
    value = o.value.load();
    return *this;
  }
  SharedByte& operator=(uint8_t v) {
    value = v;
    return *this;
  }
  operator uint8_t() const { return value.load(); }
};

// The header of a window's 32-bit picture as the presentation describes it
// (40 bytes and an empty 4-byte colour table): the presentation sets width
// and height before each drawing, a negative height putting the top row
// first.
struct WindowBitmapHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;  // 0: plain pixels
  uint32_t size_image = 0;
  int32_t x_pixels_per_metre = 0;
  int32_t y_pixels_per_metre = 0;
  uint32_t colours_used = 0;
  uint32_t colours_important = 0;
  uint8_t colours[4] = {};
};

struct WindowObject {
  int32_t index = 0;
  int32_t logical_width = 640;
  int32_t logical_height = 480;
  int32_t alpha = 0;    // 0..256, 256 opaque
  uint8_t visible = 0;  // 1: shown with the first composed frame
  uint8_t class_registered = 0;
  uint8_t close_mode = 0;  // 0 the scripts decide, 1 ask, 2 end, 3 close this window only
  uint8_t maximise_allowed = 0;
  uint8_t minimise_allowed = 0;
  std::string title;                  // Shift-JIS
  ObjectNode* shown_layer = nullptr;  // the group layer this window shows
  std::string menu_name;
  uint8_t present_mark = 0;  // 1 while the window shows drawn content
  PlatWindowId handle = 0;
  SharedByte active;    // 1 while the window is the active window
  int32_t mouse_x = 0;  // the cursor in the window's logical coordinates
  int32_t mouse_y = 0;
  uint8_t outside = 0;      // the cursor is outside the logical area
  uint8_t far_outside = 0;  // ... and outside the letterbox margins around it
  // The cursor's auto-hide: the three show-again conditions (movement,
  // buttons, wheel), whether it hid the cursor, and when.
  uint8_t auto_hide_on_move = 0;
  uint8_t auto_hide_on_button = 0;
  uint8_t auto_hide_on_wheel = 0;
  uint8_t auto_hidden = 0;
  uint32_t auto_hide_stamp = 0;
  WindowBitmapHeader bitmap_header;
};

extern WindowObject window_objects[4];
// -1 while the slot has no window, 1 while it has one.
extern int32_t window_exists[4];

// Start-up: every slot without a window, its record reset. 0.
int wnd_objects_create();
void wnd_object_reset(WindowObject* w, int index);
// The values of a window about to be created (the title cut to 262 bytes
// on a character boundary). 0.
int wnd_object_setup(WindowObject* w, const std::string& title);
// The bitmap header cleared, then 40 bytes, the logical size, 1 plane, 32
// bits a pixel.
void wnd_set_bitmap_header(WindowObject* w);
// Creates the record's window under `class_name` (registered once per
// slot) with `title`: 1, or 0 when the class or the window cannot be made.
// The window starts hidden, with the styles of its slot and the game's
// frame settings, its outer frame centred in the work area (a sub-window of
// a framed game at (0, 0)).
int wnd_create(WindowObject* w, const std::string& class_name, const std::string& title);
// Width and height the window's decoration adds around its client area.
void wnd_frame_extra(PlatWindowId window, int32_t* width, int32_t* height);
// The record of a window, or null.
WindowObject* wnd_object_of(PlatWindowId window);
