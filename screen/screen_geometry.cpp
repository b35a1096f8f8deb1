#include "screen/screen_geometry.h"

#include <cstdlib>

#include "core/messages.h"
#include "platform/window.h"

uint8_t full_screen = 0;
uint8_t maximised = 0;
uint8_t scale_mode = 1;
uint8_t scale_kind = 0;
int32_t monitor_width = 0;
int32_t monitor_height = 0;
int32_t screen_width = 0;
int32_t screen_height = 0;
int32_t draw_width = 0;
int32_t draw_height = 0;
int32_t letterbox_x = 0;
int32_t letterbox_y = 0;
int32_t display_bits = 0;
uint8_t* screen_buffer = nullptr;
size_t screen_buffer_size = 0;
MonitorTable monitor_table{};

namespace {

// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
const char kTooLargeText[] =
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42"
    "X=%d, Y=%d";

}  // namespace

void scr_free_screen_buffer() {
  std::free(screen_buffer);
  screen_buffer = nullptr;
  screen_buffer_size = 0;
}

void scr_realloc_screen_buffer(int32_t width, int32_t height) {
  if (width > kScreenBufferWidthLimit) {
    msg_box_fmt("", kTooLargeText, {width, height});
    scr_free_screen_buffer();
    msg_raise(100010, 1);
    return;
  }
  // The size is worked out in size_t: width x 4 x (height + 1) + 4.
  size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  size_t h = height > 0 ? static_cast<size_t>(height) : 0;
  size_t bytes = w * 4 + w * 4 * h + 4;
  void* p = std::realloc(screen_buffer, bytes);
  if (p == nullptr) {
    scr_free_screen_buffer();
    msg_raise_fmt(104030, 1, {""});
    return;
  }
  screen_buffer = static_cast<uint8_t*>(p);
  screen_buffer_size = bytes;
}

// The drawing-size rule comes with the presentation of the picture; until
// then the drawing size is left as it is.
int scr_compute_draw_size(int32_t, int32_t, int32_t, int32_t) { return 0; }

// One entry, the primary display, as a system without the multi-monitor
// functions gives; the enumeration of every monitor comes with the screen
// modes.
int scr_enum_monitors() {
  PlatDisplayInfo d;
  plat_display_info(&d);
  monitor_table.left[0] = 0;
  monitor_table.top[0] = 0;
  monitor_table.width[0] = d.width;
  monitor_table.height[0] = d.height;
  monitor_table.count = 1;
  return 0;
}

// The primary monitor, as without the multi-monitor functions.
int scr_find_window_monitor(uint32_t) { return 0; }
