#include "screen/screen_geometry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/messages.h"
#include "platform/window.h"
#include "shell/main_thread_calls.h"
#include "shell/startup.h"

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

// A size asked for on the main thread while the game-loop thread runs the
// ticks (width in the high 32 bits, height in the low), for the next tick.
std::atomic<bool> buffer_request_set{false};
std::atomic<uint64_t> buffer_request{0};

}  // namespace

void scr_free_screen_buffer() {
  buffer_request_set = false;
  std::free(screen_buffer);
  screen_buffer = nullptr;
  screen_buffer_size = 0;
}

void scr_realloc_screen_buffer(int32_t width, int32_t height) {
  // While the game-loop thread runs the ticks, the buffer is that thread's:
  // it scales pictures into it. The window procedure's size changes leave
  // the reallocation to its next tick, so the block is never moved under it.
  if (app_on_main_thread() && app_game_thread_runs()) {
    buffer_request = static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height);
    buffer_request_set = true;
    return;
  }
  // A height above the limit is refused like a width: the scalers' row map
  // holds no more rows.
  if (width > kScreenBufferWidthLimit || height > kScreenBufferWidthLimit) {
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
    // The old block is freed too: no buffer is held after a failure.
    scr_free_screen_buffer();
    msg_raise_fmt(104030, 1, {""});
    return;
  }
  screen_buffer = static_cast<uint8_t*>(p);
  screen_buffer_size = bytes;
}

void scr_take_buffer_request() {
  if (!buffer_request_set.exchange(false)) return;
  const uint64_t size = buffer_request.load();
  scr_realloc_screen_buffer(static_cast<int32_t>(size >> 32), static_cast<int32_t>(size & 0xFFFFFFFFu));
}

namespace {

int32_t to_int32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int scr_compute_draw_size(int32_t gw, int32_t gh, int32_t sw, int32_t sh) {
  int32_t w = draw_width, h = draw_height;
  // The game's height at the screen's width, to choose the side that fits.
  const double height_at_width = static_cast<double>(gh) * sw / (gw == 0 ? 1 : gw);
  const bool screen_taller = sh > height_at_width;
  auto to_width = [&] {
    scale_kind = 1;
    w = sw;
    h = gw != 0 ? to_int32(int64_t{gh} * sw / gw) : sw;
  };
  auto to_height = [&] {
    scale_kind = 2;
    w = gh != 0 ? to_int32(int64_t{gw} * sh / gh) : sh;
    h = sh;
  };
  // A maximised window is always fitted inside, whatever the mode.
  if (scale_mode == 1 || (!full_screen && maximised == 1)) {
    screen_taller ? to_width() : to_height();
  } else if (scale_mode == 2) {
    screen_taller ? to_height() : to_width();
  } else if (scale_mode == 3) {
    scale_kind = 3;
    w = sw;
    h = sh;
  } else if (scale_mode == 0) {
    scale_kind = 0;
    w = gw;
    h = gh;
  }
  if (scale_mode != 2 && (w > monitor_width || h > monitor_height)) {
    w = monitor_width / 2;
    h = monitor_height / 2;
  }
  if (w == draw_width && h == draw_height) return 0;
  draw_width = w;
  draw_height = h;
  scr_realloc_screen_buffer(w, h);
  return 0;
}

int scr_enum_monitors() {
  monitor_table.count = 0;
  std::vector<PlatDisplay> displays = plat_displays();
  if (displays.empty()) {
    // Without a display list: the primary display alone.
    PlatDisplayInfo d;
    plat_display_info(&d);
    monitor_table.left[0] = 0;
    monitor_table.top[0] = 0;
    monitor_table.width[0] = d.width;
    monitor_table.height[0] = d.height;
    monitor_table.count = 1;
    return 0;
  }
  // At most 16 are stored; the count is the number stored.
  for (const PlatDisplay& d : displays) {
    if (monitor_table.count >= kMonitorTableSize) break;
    const int i = monitor_table.count++;
    monitor_table.left[i] = d.bounds.left;
    monitor_table.top[i] = d.bounds.top;
    monitor_table.width[i] = d.bounds.right - d.bounds.left;
    monitor_table.height[i] = d.bounds.bottom - d.bounds.top;
  }
  return 0;
}

namespace {

// Squared distance from a point to a rectangle (0 inside it).
int64_t distance2(const PlatRect& r, int64_t x, int64_t y) {
  int64_t dx = x < r.left ? r.left - x : (x >= r.right ? x - (int64_t{r.right} - 1) : 0);
  int64_t dy = y < r.top ? r.top - y : (y >= r.bottom ? y - (int64_t{r.bottom} - 1) : 0);
  return dx * dx + dy * dy;
}

constexpr size_t kDeviceNameLimit = 31;  // a device name buffer of 32 bytes

}  // namespace

int scr_find_window_monitor(PlatWindowId window, std::string* device_name) {
  if (device_name) device_name->clear();
  PlatRect r;
  if (window == 0 || !plat_window_rect(window, &r)) return 0;
  const std::vector<PlatDisplay> displays = plat_displays();
  if (displays.empty()) return 0;
  // The display nearest to the window's centre (the first of equals).
  const int64_t cx = (int64_t{r.left} + r.right) / 2, cy = (int64_t{r.top} + r.bottom) / 2;
  size_t nearest = 0;
  for (size_t i = 1; i < displays.size(); ++i)
    if (distance2(displays[i].bounds, cx, cy) < distance2(displays[nearest].bounds, cx, cy)) nearest = i;
  const std::string& name = displays[nearest].name;
  if (name.empty()) return 0;
  // The device of that name: its place in the display list.
  int index = 0;
  for (size_t i = 0; i < displays.size(); ++i)
    if (displays[i].name == name) {
      index = static_cast<int>(i);
      if (device_name) *device_name = name.substr(0, kDeviceNameLimit);
      break;
    }
  // An entry without a size gives way to the first one with a size; only
  // the entries of the last refill count, so a display that is gone is
  // never chosen. A device beyond the table counts as such an entry.
  if (index >= kMonitorTableSize || monitor_table.width[index] == 0 || monitor_table.height[index] == 0) {
    for (int i = 0; i < monitor_table.count && i < kMonitorTableSize; ++i)
      if (monitor_table.width[i] != 0 && monitor_table.height[i] != 0) return i;
    if (index >= kMonitorTableSize) return 0;
  }
  return index;
}
