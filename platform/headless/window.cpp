#include <algorithm>
#include <cstring>

#include "platform/common/backend_hooks.h"
#include "platform/headless/headless_message_window.h"
#include "platform/headless/headless_state.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_messages.h"

std::atomic<uint64_t> headless_raise_requests{0};

HeadlessState& headless_state() {
  static HeadlessState s;
  return s;
}

namespace {

PlatHeadlessWindow* find(HeadlessState& s, PlatWindowId id) {
  if (id == 0 || id > s.windows.size()) return nullptr;
  PlatHeadlessWindow* w = &s.windows[id - 1];
  return w->destroyed ? nullptr : w;
}

}  // namespace

void plat_headless_reset() {
  HeadlessState& s = headless_state();
  {
    std::lock_guard<std::mutex> g(s.m);
    s.windows.clear();
    s.fail_window_creation = false;
    s.queue.clear();
    s.timed.clear();
    s.quit_posted = false;
    s.quit_code = 0;
    s.boxes.clear();
    s.box_answers.clear();
    s.spawns.clear();
    s.fail_spawns = false;
  }
  headless_reset_clock();
  headless_raise_requests = 0;
  plat_headless_message_window_reset();
}

bool plat_video_init() { return true; }
void plat_video_quit() {}

PlatWindowId plat_window_create(const PlatWindowDesc& d) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (s.fail_window_creation) return 0;
  PlatHeadlessWindow w;
  w.id = static_cast<PlatWindowId>(s.windows.size() + 1);
  w.class_name = d.class_name;
  w.title_sjis = d.title_sjis;
  w.x = d.x;
  w.y = d.y;
  w.width = d.width;
  w.height = d.height;
  w.visible = d.visible;
  w.resizable = d.resizable;
  s.windows.push_back(w);
  return w.id;
}

void plat_headless_fail_window_creation(bool fail) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.fail_window_creation = fail;
}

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
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: w->visible = true; w->minimized = true; break;
    case SW_MAXIMIZE: w->visible = true; w->minimized = false; w->maximized = true; break;
    case SW_RESTORE: w->visible = true; w->minimized = false; w->maximized = false; break;
    default: w->visible = true; break;
  }
}

bool plat_window_is_minimized(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  return w && w->minimized;
}

bool plat_window_is_visible(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  return w && w->visible;
}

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

PlatWindowId plat_window_find(const std::string& class_name) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  for (auto& w : s.windows)
    if (!w.destroyed && w.class_name == class_name) return w.id;
  return 0;
}

void plat_window_redraw_all() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  for (auto& w : s.windows)
    if (!w.destroyed) ++w.redraw_count;
}

void plat_window_present(PlatWindowId id, const uint8_t* bgra, int width, int height, int stride) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  PlatHeadlessWindow* w = find(s, id);
  if (!w || width < 0 || height < 0) return;
  ++w->present_count;
  w->frame_width = width;
  w->frame_height = height;
  w->frame.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
  for (int y = 0; y < height && bgra; ++y)
    std::memcpy(w->frame.data() + static_cast<size_t>(y) * width * 4, bgra + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width) * 4);
}

bool plat_peek_message(PlatMessage* out, bool remove) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  uint32_t now = plat_time_ms();
  for (size_t i = 0; i < s.timed.size();) {
    if (static_cast<int32_t>(now - s.timed[i].first) >= 0) {
      s.queue.push_back(s.timed[i].second);
      s.timed.erase(s.timed.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (!s.queue.empty()) {
    *out = s.queue.front();
    if (remove) s.queue.pop_front();
    return true;
  }
  if (s.quit_posted) {
    *out = PlatMessage{0, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(s.quit_code)), 0};
    if (remove) s.quit_posted = false;
    return true;
  }
  return false;
}

bool plat_get_message(PlatMessage* out) {
  // Nothing outside the test feeds the queue, so an empty queue is an
  // idle host: report it as a null message instead of blocking.
  if (!plat_peek_message(out, true)) *out = PlatMessage{};
  return out->message != WM_QUIT;
}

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

std::vector<PlatHeadlessWindow> plat_headless_windows() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.windows;
}

PlatHeadlessWindow plat_headless_window(PlatWindowId id) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (id == 0 || id > s.windows.size()) return {};
  return s.windows[id - 1];
}

// A raise request shows the window again and brings it forward.
void plat_backend_raise_window(unsigned id) {
  ++headless_raise_requests;
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  if (PlatHeadlessWindow* w = find(s, id)) {
    w->minimized = false;
    ++w->raise_count;
  }
}

uint64_t plat_headless_raise_requests() { return headless_raise_requests.load(); }
