/*
 * Plays the window host in memory: windows, input, displays and joysticks are records in one
 * HeadlessState, and nothing reaches a real screen. The plat_headless_ calls let a test set up and
 * inspect that state, while the other plat_ calls read and change it as a host would, under the
 * mutex s.m. Input goes through one queue: a message waits there until plat_peek_message removes
 * it, and the removal is what updates the key table and the cursor. Helpers that take the state by
 * reference expect the caller to hold s.m, which is not recursive.
 */
#include "platform/window.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/common/backend_hooks.h"
#include "platform/headless/headless_message_window.h"
#include "platform/headless/headless_state.h"
#include "platform/joystick.h"
#include "platform/text_encoding.h"
#include "platform/window_messages.h"

// Atomic and kept outside HeadlessState, so it is counted and read without s.m.
std::atomic<uint64_t> headless_raise_requests{0};

HeadlessState& headless_state() {
  static HeadlessState s;
  return s;
}

namespace {

// An id is the window's index plus one, so 0 is never valid. Destroyed windows keep their slot,
// which keeps later ids stable, but are reported here as null. The pointer leads to the stored
// record, so it is for use under the lock only.
PlatHeadlessWindow* find(HeadlessState& s, PlatWindowId id) {
  if (id == 0 || id > s.windows.size()) return nullptr;
  PlatHeadlessWindow* w = &s.windows[id - 1];
  return w->destroyed ? nullptr : w;
}

// The borders of the decoration: the width split between left and right,
// the bottom as thick as the left, the rest of the height on top.
struct Borders {
  int left, top, right, bottom;
};
// With a frame of 16 by 39 the side is 8, giving left 8, top 31, right 8 and bottom 8. An odd
// width leaves its extra pixel on the right: 17 gives 8 and 9.
Borders borders(const HeadlessState& s, const PlatHeadlessWindow& w) {
  if (w.borderless) return Borders{0, 0, 0, 0};
  int side = s.frame_width / 2;
  return Borders{side, s.frame_height - side, s.frame_width - side, side};
}

// A window's record as tests see it, with its client picture.
PlatHeadlessWindow snapshot(const HeadlessState& s, size_t index) {
  PlatHeadlessWindow w = s.windows[index];
  // images runs parallel to windows, so the same index finds the picture.
  if (index < s.images.size()) {
    w.frame_width = s.images[index].width;
    w.frame_height = s.images[index].height;
    w.frame = s.images[index].pixels;
  }
  return w;
}

// Packs two coordinates as Win32 does in lparam, x in the low 16 bits and y in the next 16. Going
// through uint16_t keeps a negative x from spilling into y: (-1, 5) becomes 0x0005FFFF. Readers
// must sign-extend each half, as note_delivered does.
int64_t point(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// The combined modifier keys follow their left and right keys.
void update_modifiers(uint8_t* keys) {
  // Only the down bit 0x80 is carried over; whatever the combined entry held before is
  // overwritten.
  keys[VK_SHIFT] = (keys[VK_LSHIFT] | keys[VK_RSHIFT]) & 0x80;
  keys[VK_CONTROL] = (keys[VK_LCONTROL] | keys[VK_RCONTROL]) & 0x80;
  keys[VK_MENU] = (keys[VK_LMENU] | keys[VK_RMENU]) & 0x80;
}

// What the host's own state learns from a message it delivers: keys and
// buttons go down and up, the cursor follows mouse messages.
void note_delivered(HeadlessState& s, const PlatMessage& m) {
  auto set_key = [&](uint32_t vk, bool down) {
    // A plain modifier code counts as its left key.
    if (vk == VK_SHIFT) vk = VK_LSHIFT;
    // Without this mapping update_modifiers would wipe the press, since it rebuilds the combined
    // entries from the left and right keys alone.
    if (vk == VK_CONTROL) vk = VK_LCONTROL;
    if (vk == VK_MENU) vk = VK_LMENU;
    // The mask keeps the index inside the 256-entry table. Setting or clearing bit 0x80 leaves the
    // other bits of the entry alone.
    uint8_t& k = s.keys[vk & 0xFF];
    k = down ? static_cast<uint8_t>(k | 0x80) : static_cast<uint8_t>(k & 0x7F);
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: set_key(static_cast<uint32_t>(m.wparam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: set_key(static_cast<uint32_t>(m.wparam), false); break;
    case WM_LBUTTONDOWN: s.keys[VK_LBUTTON] = 0x80; break;
    case WM_LBUTTONUP: s.keys[VK_LBUTTON] = 0; break;
    case WM_RBUTTONDOWN: s.keys[VK_RBUTTON] = 0x80; break;
    case WM_RBUTTONUP: s.keys[VK_RBUTTON] = 0; break;
    case WM_MBUTTONDOWN: s.keys[VK_MBUTTON] = 0x80; break;
    case WM_MBUTTONUP: s.keys[VK_MBUTTON] = 0; break;
    default: break;
  }
  // Runs after the key change so that the combined entries already include it.
  update_modifiers(s.keys);
  switch (m.message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Mouse messages carry client coordinates, so the window's client origin is added to get a
      // screen position. The casts to int16_t restore negative values. A message for a missing
      // window leaves the cursor where it was, and so do button releases.
      if (PlatHeadlessWindow* w = find(s, m.window)) {
        s.cursor_x = w->x + static_cast<int16_t>(m.lparam & 0xFFFF);
        s.cursor_y = w->y + static_cast<int16_t>((m.lparam >> 16) & 0xFFFF);
      }
      break;
    default: break;
  }
}

}  // namespace

// Takes no lock itself: plat_headless_reset calls it with s.m already held.
void headless_reset_devices(HeadlessState& s) {
  s.frame_width = s.frame_height = 0;
  s.defaulted.clear();
  std::memset(s.keys, 0, sizeof s.keys);
  s.cursor_x = s.cursor_y = 0;
  s.cursor = PlatHeadlessCursor{};
  s.screen_saver_allowed = true;
  s.drops.clear();
  // Drop handles start at 1 again after a reset.
  s.next_drop = 1;
  s.display = PlatDisplayInfo{1920, 1080, 32, 60};
  s.displays.clear();
  s.displays_set = false;
  s.work_area = PlatRect{};
  s.work_area_set = false;
  s.work_area_readable = true;
  s.joystick_capacity = 16;
  for (auto& stick : s.sticks) stick = HeadlessState::Stick{};
}

// Returns the host to its starting state between tests. Window ids begin at 1 again, so ids kept
// from before the reset must not be used.
void plat_headless_reset() {
  HeadlessState& s = headless_state();
  {
    std::lock_guard<std::mutex> g(s.m);
    s.windows.clear();
    s.images.clear();
    s.classes.clear();
    s.fail_window_creation = false;
    s.queue.clear();
    s.timed.clear();
    s.quit_posted = false;
    s.quit_code = 0;
    s.boxes.clear();
    s.box_answers.clear();
    s.answer_boxes_by_default = false;
    s.spawns.clear();
    s.fail_spawns = false;
    headless_reset_devices(s);
    for (int k = 0; k < plat_file_step_count; ++k) s.file_fault_error[k] = s.file_fault_skip[k] = 0;
  }
  // The remaining resets run after s.m is released; the message window's recorder has a mutex of
  // its own.
  headless_reset_clock();
  headless_audio_reset();
  headless_raise_requests = 0;
  plat_headless_message_window_reset();
}

bool plat_video_init() { return true; }
void plat_video_quit() {}

bool plat_window_register_class(const std::string& class_name) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // The switch that makes window creation fail also makes class registration fail, and the refused
  // name is not listed.
  if (s.fail_window_creation) return false;
  s.classes.push_back(class_name);
  return true;
}

std::vector<std::string> plat_headless_classes() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.classes;
}

// Returns 0 on failure, a value that find never resolves. The width and height asked for are those
// of the client area, not of the outer frame.
PlatWindowId plat_window_create(const PlatWindowDesc& d) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (s.fail_window_creation) return 0;
  PlatHeadlessWindow w;
  w.id = static_cast<PlatWindowId>(s.windows.size() + 1);
  w.class_name = d.class_name;
  w.title_sjis = d.title_sjis;
  w.width = d.width;
  w.height = d.height;
  w.visible = d.visible;
  w.resizable = d.resizable;
  w.borderless = d.borderless;
  w.skip_taskbar = d.skip_taskbar;
  w.always_on_top = d.always_on_top;
  // The outer frame goes to the given place (a window without one is
  // centred on the display); the client area lies inside the decoration.
  Borders b = borders(s, w);
  // x and y hold the client origin. With a frame width of 16, a requested x of 100 is stored as
  // 108, and plat_window_rect gives 100 back. When centred, the client area alone is centred: a
  // 640 wide window on a 1920 wide display gets x = 640.
  w.x = d.x == kPlatWindowCentred ? (s.display.width - d.width) / 2 : d.x + b.left;
  w.y = d.y == kPlatWindowCentred ? (s.display.height - d.height) / 2 : d.y + b.top;
  s.windows.push_back(w);
  // Adds the matching picture slot; window and image must be added together, because both are
  // looked up by id - 1.
  s.images.emplace_back();
  return w.id;
}

void plat_headless_fail_window_creation(bool fail) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.fail_window_creation = fail;
}

// Only marks the record, so tests can still inspect the window afterwards. No message is queued,
// and destroying it twice or passing an unknown id does nothing.
void plat_window_destroy(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) {
    w->destroyed = true;
    w->visible = false;
  }
}

bool plat_window_exists(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return find(s, id) != nullptr;
}

void plat_window_show(PlatWindowId id, int cmd) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  if (!w) return;
  switch (cmd) {
    case SW_HIDE: w->visible = false; break;
    // The maximized flag is left set, so a window minimised from the maximised state can return to
    // it through SC_RESTORE.
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      w->visible = true;
      w->minimized = true;
      break;
    case SW_MAXIMIZE:
      w->visible = true;
      w->minimized = false;
      w->maximized = true;
      break;
    // Clears both states at once, unlike SC_RESTORE in plat_def_window_proc, which undoes one at a
    // time.
    case SW_RESTORE:
      w->visible = true;
      w->minimized = false;
      w->maximized = false;
      break;
    default: w->visible = true; break;
  }
}

bool plat_window_is_minimized(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  return w && w->minimized;
}

bool plat_window_is_maximized(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  return w && w->maximized;
}

bool plat_window_is_visible(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  return w && w->visible;
}

// Counts the request and changes nothing else; plat_backend_raise_window also restores a minimised
// window.
void plat_window_raise(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) ++w->raise_count;
}

void plat_window_set_title(PlatWindowId id, const std::string& title) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) w->title_sjis = title;
}

void plat_window_set_resizable(PlatWindowId id, bool resizable) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) w->resizable = resizable;
}

// When several live windows share a class, the one created first wins.
PlatWindowId plat_window_find(const std::string& class_name) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  for (auto& w : s.windows)
    if (!w.destroyed && w.class_name == class_name) return w.id;
  return 0;
}

// Counts the request per live window; no WM_PAINT is queued.
void plat_window_redraw_all() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  for (auto& w : s.windows)
    if (!w.destroyed) ++w.redraw_count;
}

namespace {

// The client picture of a window, of its client's size now, for one
// presenter operation (counted); null when the window does not exist.
PlatClientImage* image_for_drawing(HeadlessState& s, PlatWindowId id) {
  PlatHeadlessWindow* w = find(s, id);
  if (!w) return nullptr;
  ++w->present_count;
  // Indexing by id - 1 is in range because find has already checked the id. The picture is fitted
  // on each operation because moves and plat_headless_set_window_client change the client size
  // without touching it.
  PlatClientImage& image = s.images[id - 1];
  plat_image_fit(image, w->width, w->height);
  return &image;
}

}  // namespace

void plat_present_copy(PlatWindowId id, const PlatPicture& source, int32_t sx, int32_t sy, int32_t width,
                       int32_t height, int32_t dx, int32_t dy) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // A present to a missing or destroyed window is dropped without being counted.
  if (PlatClientImage* image = image_for_drawing(s, id)) plat_image_copy(*image, source, sx, sy, width, height, dx, dy);
}

void plat_present_stretch(PlatWindowId id, const PlatPicture& source, int32_t dx, int32_t dy, int32_t width,
                          int32_t height) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatClientImage* image = image_for_drawing(s, id)) plat_image_stretch(*image, source, dx, dy, width, height);
}

void plat_present_fill_black(PlatWindowId id, int32_t x, int32_t y, int32_t width, int32_t height) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatClientImage* image = image_for_drawing(s, id)) plat_image_fill(*image, x, y, width, height);
}

// Rebuilds the outer frame from the stored client area, the reverse of what plat_window_create
// does. On failure the output is left untouched.
bool plat_window_rect(PlatWindowId id, PlatRect* out) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  if (!w) return false;
  Borders b = borders(s, *w);
  *out = PlatRect{w->x - b.left, w->y - b.top, w->x + w->width + b.right, w->y + w->height + b.bottom};
  return true;
}

bool plat_window_client_origin(PlatWindowId id, int* x, int* y) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  if (!w) return false;
  *x = w->x;
  *y = w->y;
  return true;
}

// Takes an outer frame and stores the client area inside it. With a frame of 16 by 39, a request
// for 656 by 519 gives a client of 640 by 480. The last argument is ignored: a repaint depends
// only on the size having changed.
void plat_window_move(PlatWindowId id, int x, int y, int width, int height, bool) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  if (!w) return;
  Borders b = borders(s, *w);
  int cx = x + b.left, cy = y + b.top;
  // A frame smaller than its own borders gives an empty client area, never a negative one.
  int cw = std::max(0, width - b.left - b.right), ch = std::max(0, height - b.top - b.bottom);
  bool moved = cx != w->x || cy != w->y;
  bool sized = cw != w->width || ch != w->height;
  // Asking for the present place queues nothing and is not counted, so a handler that repeats its
  // own move does not keep feeding the queue.
  if (!moved && !sized) return;
  w->x = cx;
  w->y = cy;
  w->width = cw;
  w->height = ch;
  ++w->move_count;
  // The host reports the new frame as it reports one the user made.
  s.queue.push_back(PlatMessage{id, WM_WINDOWPOSCHANGED, 0, 0});
  // The size and position reported are those of the client area, taken from the values just
  // stored.
  if (sized) s.queue.push_back(PlatMessage{id, WM_SIZE, SIZE_RESTORED, point(cw, ch)});
  if (moved) s.queue.push_back(PlatMessage{id, WM_MOVE, 0, point(cx, cy)});
  // A window whose size changed is painted again whole.
  if (sized) s.queue.push_back(PlatMessage{id, WM_PAINT, 0, 0});
}

bool plat_window_frame_extra(PlatWindowId id, int* width, int* height) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  if (!w) return false;
  Borders b = borders(s, *w);
  *width = b.left + b.right;
  *height = b.top + b.bottom;
  return true;
}

// The limits are only recorded for inspection; plat_window_move does not apply them.
void plat_window_set_size_limits(PlatWindowId id, int min_width, int min_height, int max_width, int max_height) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) {
    w->min_width = min_width;
    w->min_height = min_height;
    w->max_width = max_width;
    w->max_height = max_height;
  }
}

// Sets the client area directly, with no border arithmetic, no messages and no change to
// move_count.
void plat_headless_set_window_client(PlatWindowId id, int x, int y, int width, int height) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) {
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
  }
}

// Both values are totals for the two opposite sides together. Existing windows keep their client
// area, so it is their outer rectangle that changes.
void plat_headless_set_frame_extra(int width, int height) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.frame_width = width;
  s.frame_height = height;
}

int64_t plat_def_window_proc(const PlatMessage& m) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Recorded before the window lookup, so messages for missing windows are listed as well.
  s.defaulted.push_back(m);
  PlatHeadlessWindow* w = find(s, m.window);
  if (!w) return 0;
  if (m.message == WM_SYSCOMMAND) {
    // Win32 uses the low four bits of a system command internally, so they are masked off before
    // comparing.
    switch (m.wparam & 0xFFF0) {
      // Closing is only requested here: the window lives on until a handler of WM_CLOSE destroys
      // it.
      case SC_CLOSE: s.queue.push_back(PlatMessage{m.window, WM_CLOSE, 0, 0}); break;
      case SC_MINIMIZE: w->minimized = true; break;
      case SC_MAXIMIZE:
        w->maximized = true;
        w->minimized = false;
        break;
      case SC_RESTORE:
        // A window that was maximised and then minimised needs two restores: the first brings back
        // the maximised state, the second the normal one.
        if (w->minimized)
          w->minimized = false;
        else
          w->maximized = false;
        break;
      default: break;
    }
  }
  return 0;
}

void plat_window_undo_state(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) {
    w->minimized = false;
    w->maximized = false;
  }
}

std::vector<PlatMessage> plat_headless_defaulted() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.defaulted;
}

// The output is filled in even when the result is false, which happens when either dimension is
// zero or less.
bool plat_display_info(PlatDisplayInfo* out) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  *out = s.display;
  return s.display.width > 0 && s.display.height > 0;
}

void plat_headless_set_display(const PlatDisplayInfo& info) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.display = info;
}

std::vector<PlatDisplay> plat_displays() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // A list set by the test wins even when it is empty, which is how a host without displays is
  // described. Otherwise a single display is derived from s.display, placed at the origin.
  if (s.displays_set) return s.displays;
  if (s.display.width <= 0 || s.display.height <= 0) return {};
  return {PlatDisplay{PlatRect{0, 0, s.display.width, s.display.height}, "HEADLESS0"}};
}

void plat_headless_set_displays(const std::vector<PlatDisplay>& displays) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.displays = displays;
  s.displays_set = true;
}

// Falls back to the whole display until an area is set. When unreadable it returns false and
// leaves the output as it was.
bool plat_work_area(PlatRect* out) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (!s.work_area_readable) return false;
  *out = s.work_area_set ? s.work_area : PlatRect{0, 0, s.display.width, s.display.height};
  return true;
}

void plat_headless_set_work_area(const PlatRect& area, bool readable) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.work_area = area;
  s.work_area_set = true;
  s.work_area_readable = readable;
}

void plat_cursor_show(bool shown) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.cursor.shown = shown;
  // Repeated calls with the same value are counted too, so the counters show calls, not changes of
  // visibility.
  ++(shown ? s.cursor.shows : s.cursor.hides);
}

bool plat_cursor_position(int* x, int* y) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  *x = s.cursor_x;
  *y = s.cursor_y;
  return true;
}

void plat_headless_set_cursor(int x, int y) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.cursor_x = x;
  s.cursor_y = y;
}

PlatHeadlessCursor plat_headless_cursor() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.cursor;
}

// Gives the state as of the last message removed from the queue; key messages still waiting do not
// show.
void plat_keyboard_state(uint8_t state[256]) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  std::memcpy(state, s.keys, 256);
}

// Held keys read as up until another key-down message for them is delivered; no key-up is queued.
void plat_keyboard_forget() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  std::memset(s.keys, 0, sizeof s.keys);
}

void plat_headless_key(PlatWindowId id, uint32_t virtual_key, bool down) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Alt is judged by delivered messages. If Alt and then another key are queued with no delivery
  // between them, the second key is still sent as a plain WM_KEYDOWN. The Alt key's own press and
  // release always use the system messages.
  bool alt = (s.keys[VK_MENU] & 0x80) != 0 || virtual_key == VK_MENU;
  bool system = alt || virtual_key == VK_F10;
  uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  s.queue.push_back(PlatMessage{id, message, virtual_key, 0});
}

// Buttons are numbered 1 for left, 2 for right and 4 for middle; other numbers queue nothing. The
// position is in client coordinates.
void plat_headless_mouse_button(PlatWindowId id, int button, bool down, int x, int y) {
  uint32_t message = 0;
  switch (button) {
    case 1: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case 2: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case 4: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
  }
  // No lock is held here, because plat_headless_push_message takes s.m itself.
  plat_headless_push_message(PlatMessage{id, message, 0, point(x, y)});
}

void plat_headless_mouse_move(PlatWindowId id, int x, int y) {
  plat_headless_push_message(PlatMessage{id, WM_MOUSEMOVE, 0, point(x, y)});
}

// May be called repeatedly for one drop, since the entry stays until plat_drop_finish. An unknown
// or finished handle gives an empty list.
std::vector<std::string> plat_drop_query(uint64_t drop) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  std::vector<std::string> names;
  auto it = s.drops.find(drop);
  if (it == s.drops.end()) return names;
  for (const std::string& host : it->second) {
    std::string sjis;
    // A name without an exact Shift-JIS form is left out, so the list may be shorter than what was
    // dropped.
    if (plat_utf8_to_sjis_exact(host, &sjis)) names.push_back(std::move(sjis));
  }
  return names;
}

void plat_drop_finish(uint64_t drop) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.drops.erase(drop);
}

void plat_headless_drop_files(PlatWindowId id, const std::vector<std::string>& host_names) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // The handle travels in the message's wparam; the receiver passes it to plat_drop_query and then
  // to plat_drop_finish.
  uint64_t drop = s.next_drop++;
  s.drops[drop] = host_names;
  s.queue.push_back(PlatMessage{id, WM_DROPFILES, drop, 0});
}

// Counts drops not yet finished, which lets a test notice a handler that never releases one.
size_t plat_headless_open_drops() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.drops.size();
}

void plat_screen_saver_allow(bool allow) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.screen_saver_allowed = allow;
}

bool plat_headless_screen_saver_allowed() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.screen_saver_allowed;
}

void plat_text_input_stop() {}

int plat_joystick_capacity() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.joystick_capacity;
}

bool plat_joystick_read(int index, PlatJoystickState* out) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Checked against the 32 stick slots, not against joystick_capacity, which is reported
  // separately. On failure the output is untouched.
  if (index < 0 || index >= 32 || !s.sticks[index].answers) return false;
  out->x = s.sticks[index].x;
  out->y = s.sticks[index].y;
  out->buttons = s.sticks[index].buttons;
  return true;
}

void plat_headless_set_joystick_capacity(int capacity) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.joystick_capacity = capacity;
}

void plat_headless_set_joystick(int index, bool answers, uint32_t x, uint32_t y, uint32_t buttons) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (index < 0 || index >= 32) return;
  s.sticks[index] = HeadlessState::Stick{answers, x, y, buttons};
}

// Delivers in a fixed order: queued messages first, including timed ones that have come due, then
// a pending quit. With remove false the message stays queued and the key table and cursor do not
// change, though due timed messages are still moved over.
bool plat_peek_message(PlatMessage* out, bool remove) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Runs with s.m held, so the clock must not take that mutex.
  uint32_t now = plat_time_ms();
  for (size_t i = 0; i < s.timed.size();) {
    // The signed difference keeps the test right when the 32-bit clock wraps: a due time of
    // 0xFFFFFFFB at now = 5 gives 10, which is due. Due messages join the queue in the order they
    // were added, not by due time.
    if (static_cast<int32_t>(now - s.timed[i].first) >= 0) {
      s.queue.push_back(s.timed[i].second);
      // The index stays put after an erase because the next entry has moved into this place.
      s.timed.erase(s.timed.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (!s.queue.empty()) {
    *out = s.queue.front();
    if (remove) {
      s.queue.pop_front();
      note_delivered(s, *out);
    }
    return true;
  }
  // Quit is a flag rather than a queue entry, so messages posted before or after it are handled
  // first, and several quit requests end as one with the latest code.
  if (s.quit_posted) {
    *out = PlatMessage{0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(s.quit_code)), 0};
    if (remove) s.quit_posted = false;
    return true;
  }
  return false;
}

// Returns false for WM_QUIT alone. An idle host returns true with a null message, so a caller's
// loop keeps turning and needs its own way to stop.
bool plat_get_message(PlatMessage* out) {
  // Nothing outside the test feeds the queue, so an empty queue is an
  // idle host: report it as a null message instead of blocking.
  if (!plat_peek_message(out, true)) *out = PlatMessage{};
  return out->message != WM_QUIT;
}

// The id is not checked: a message for a destroyed or unknown window is queued and delivered all
// the same.
void plat_post_message(PlatWindowId id, uint32_t message, uint64_t wparam, int64_t lparam) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.queue.push_back(PlatMessage{id, message, wparam, lparam});
}

void plat_post_quit(int code) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.quit_posted = true;
  s.quit_code = code;
}

// due_ms is a point on the plat_time_ms clock, not a delay. The message enters the queue at the
// first peek at or after that time.
void plat_headless_push_message_at(uint32_t due_ms, const PlatMessage& m) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.timed.emplace_back(due_ms, m);
}

void plat_headless_push_message(const PlatMessage& m) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.queue.push_back(m);
}

// Lists destroyed windows too, so entry i belongs to id i + 1. The result is a copy, pictures
// included, and later changes do not reach it.
std::vector<PlatHeadlessWindow> plat_headless_windows() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  std::vector<PlatHeadlessWindow> all;
  for (size_t i = 0; i < s.windows.size(); ++i) all.push_back(snapshot(s, i));
  return all;
}

PlatHeadlessWindow plat_headless_window(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Tests the range itself instead of calling find, so a destroyed window can still be inspected.
  // An id that was never given out yields a default record.
  if (id == 0 || id > s.windows.size()) return {};
  return snapshot(s, id - 1);
}

// A raise request restores a minimised window and brings it forward; a
// hidden window stays as it is.
void plat_backend_raise_window(unsigned id) {
  // Counted before the lookup, so requests for hidden or missing windows are included here but not
  // in a raise_count.
  ++headless_raise_requests;
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id); w && w->visible) {
    w->minimized = false;
    ++w->raise_count;
  }
}

uint64_t plat_headless_raise_requests() { return headless_raise_requests.load(); }
