#include "shell/window_proc.h"

#include "core/process_state.h"
#include "platform/window_messages.h"
#include "shell/window_objects.h"

int64_t wnd_proc(const PlatMessage& m) {
  switch (m.message) {
    case WM_SYSCOMMAND:
      if ((m.wparam & 0xFFF0) == SC_CLOSE) {
        // The close box (or a request to end the program) closes the window.
        wnd_proc(PlatMessage{m.window, WM_CLOSE, 0, 0});
      }
      return 0;
    case WM_CLOSE:
      quit_requested = 1;
      plat_window_destroy(m.window);
      wnd_proc(PlatMessage{m.window, WM_DESTROY, 0, 0});
      return 0;
    case WM_DESTROY:
      if (m.window != 0 && m.window == window_objects[0].handle) {
        window_objects[0].handle = 0;
        plat_post_quit(0);
      }
      return 0;
    default:
      return 0;
  }
}
