#include "shell/cursor.h"

#include "platform/window.h"
#include "shell/main_thread_calls.h"
#include "shell/window_objects.h"

std::atomic<uint8_t> cursor_visible{1};
std::atomic<uint8_t> cursor_request{0};

void cursor_request_show() {
  if (cursor_visible.load() != 0) return;
  window_objects[0].auto_hidden = 0;
  cursor_request = 1;
  cursor_visible = 1;
}

void cursor_apply_request() {
  uint8_t r = cursor_request.exchange(0);
  if (r == 0) return;
  // The cursor belongs to the window system, served on the main thread.
  app_run_on_main([r] { plat_cursor_show(r == 1); });
}

// The cursor's auto-hide (hiding it while the keyboard is used) comes with
// the cursor commands; until then the cursor stays as requested.
void cursor_auto_hide_step() {}
