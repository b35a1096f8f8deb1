/*
 * Stands in for a modal message window by replaying button presses queued beforehand. Presses, the
 * editor path and the records of closed windows and editor lookups share one Recorder, which a
 * test fills before the run and reads back after it.
 */
#include <deque>
#include <mutex>

#include "platform/headless/headless_message_window.h"

namespace {

struct Recorder {
  std::mutex m;
  std::vector<PlatHeadlessMessageWindow> windows;
  std::deque<int> presses;
  std::string editor;
  std::vector<std::string> queries;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

}  // namespace

int plat_message_window_run(const PlatMessageWindow& window, const std::function<void()>& on_edit) {
  Recorder& r = recorder();
  PlatHeadlessMessageWindow rec{window, std::this_thread::get_id(), {}};
  for (;;) {
    // With no press left the window closes itself, so an unscripted run ends at once instead of
    // waiting.
    int button = plat_message_window_exit;
    {
      std::lock_guard<std::mutex> g(r.m);
      if (!r.presses.empty()) {
        button = r.presses.front();
        r.presses.pop_front();
      }
    }
    if (button == plat_message_window_edit) {
      // A press on a missing or disabled edit button is used up but not recorded.
      if (!window.edit_present || !window.edit_enabled) continue;
      rec.pressed.push_back(button);
      // The handler runs without the recorder's lock: it may look up the
      // editor and spawn it, which the recorder also serves.
      if (on_edit) on_edit();
      continue;
    }
    // Any value other than edit counts as exit; presses queued behind it stay for the next window.
    rec.pressed.push_back(plat_message_window_exit);
    break;
  }
  // The record is stored only on closing, so on_edit does not yet find this window in the list.
  std::lock_guard<std::mutex> g(r.m);
  r.windows.push_back(std::move(rec));
  return plat_message_window_exit;
}

std::string plat_find_editor(const std::string& host_file) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> g(r.m);
  r.queries.push_back(host_file);
  return r.editor;
}

std::vector<PlatHeadlessMessageWindow> plat_headless_message_windows() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> g(r.m);
  return r.windows;
}

void plat_headless_queue_message_window_presses(const std::vector<int>& buttons) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> g(r.m);
  r.presses.insert(r.presses.end(), buttons.begin(), buttons.end());
}

void plat_headless_set_editor(const std::string& program) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> g(r.m);
  r.editor = program;
}

std::vector<std::string> plat_headless_editor_queries() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> g(r.m);
  return r.queries;
}

void plat_headless_message_window_reset() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> g(r.m);
  r.windows.clear();
  r.presses.clear();
  r.editor.clear();
  r.queries.clear();
}
