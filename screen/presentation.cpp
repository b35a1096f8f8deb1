#include "screen/presentation.h"

#include "core/process_state.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "platform/window.h"
#include "shell/main_thread_calls.h"
#include "shell/window_objects.h"

// Until the scaling presenter exists, window 0's root layer is shown 1:1
// through the window's present whenever it was composed this frame, and
// sub-windows show nothing.
int scr_present_window(int window_index) {
  if (window_index != 0) return quit_requested.load();
  WindowObject& w = window_objects[0];
  const LayerRecord* r = layer_record_of(w.shown_layer);
  if (w.visible == 0 || r == nullptr || r->visible == 0) {
    w.present_mark = 0;
    return quit_requested.load();
  }
  if (r->needs_compose) {
    w.present_mark = 1;
    scr_draw_frame(0);
  }
  return quit_requested.load();
}

void scr_menu_bar_reveal_step() {}

void scr_draw_frame(int window_index) {
  if (window_index != 0 || quit_requested.load() != 0) return;
  WindowObject& w = window_objects[0];
  const LayerRecord* r = layer_record_of(w.shown_layer);
  if (r == nullptr || r->pixels == nullptr) return;
  // Nothing is drawn for an empty update rectangle.
  if (r->update_left > r->update_right || r->update_top > r->update_bottom) return;
  app_run_on_main([&] { plat_window_present(w.handle, r->pixels, r->width, r->height, r->width * 4); });
}
