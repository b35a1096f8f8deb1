#include "screen/presentation.h"

#include <atomic>

#include "core/process_state.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/cpu_features.h"
#include "pixel/scale_maps.h"
#include "platform/presenter.h"
#include "screen/direct3d.h"
#include "screen/drawing_method.h"
#include "screen/scalers.h"
#include "screen/screen_geometry.h"
#include "shell/engine_settings.h"
#include "shell/main_thread_calls.h"
#include "shell/program_entry.h"
#include "shell/window_objects.h"

namespace {

// Repaints asked on the main thread while the game-loop thread presents.
std::atomic<uint8_t> repaint_pending[4];

void set_header(WindowObject& w, int32_t width, int32_t height) {
  w.bitmap_header.width = width;
  w.bitmap_header.height = -height;
}

// The picture the window's bitmap header describes, at `pixels`.
PlatPicture picture_of(const WindowObject& w, const uint8_t* pixels) {
  const int32_t width = w.bitmap_header.width, height = -w.bitmap_header.height;
  return PlatPicture{pixels, width, height, int64_t{width} * 4};
}

void set_letterbox(int32_t dw, int32_t dh) {
  if (full_screen || maximised) {
    letterbox_x = (screen_width - dw) / 2;
    letterbox_y = (screen_height - dh) / 2;
  } else {
    letterbox_x = 0;
    letterbox_y = 0;
  }
}

// Scales the whole root into screen_buffer and shows it at the letterbox
// offsets. A drawing size the buffer does not hold draws nothing.
void draw_scaled(WindowObject& w, const LayerRecord& r, bool bilinear, int32_t dw, int32_t dh) {
  if (screen_buffer == nullptr || dw > kScaleMapSize || dh > kScaleMapSize) return;
  const size_t needed = static_cast<size_t>(dw) * 4 * (static_cast<size_t>(dh) + 1) + 4;
  if (screen_buffer_size < needed) return;
  set_header(w, dw, dh);
  if (bilinear) {
    auto scale = cpu_features.sse && use_sse ? scr_scale_bilinear_mt : scr_scale_bilinear;
    scale(screen_buffer, r.pixels, 0, 0, 100 * r.width - 100, 100 * r.height - 100, r.width, r.height, 100 * dw,
          100 * dh);
  } else {
    scr_scale_nearest(screen_buffer, r.pixels, 0, 0, r.width - 1, r.height - 1, r.width, r.height, dw, dh);
  }
  const PlatPicture picture = picture_of(w, screen_buffer);
  const int32_t x = letterbox_x, y = letterbox_y;
  app_run_on_main([&] { plat_present_stretch(w.handle, picture, x, y, dw, dh); });
}

// Draws the window's root; `whole` takes the whole root as this frame's
// update (a repaint put off to the tick, whose marks are gone by then).
void draw_frame(WindowObject& w, const LayerRecord& r, bool whole) {
  if (quit_requested.load() != 0) return;
  const int64_t uw = whole ? r.width : r.update_right - r.update_left + 1;
  const int64_t uh = whole ? r.height : r.update_bottom - r.update_top + 1;
  const int32_t dw = draw_width, dh = draw_height;
  if (uw <= 0 || uh <= 0 || dw <= 0 || dh <= 0) return;
  if (r.pixels == nullptr || r.width <= 0 || r.height <= 0) return;
  const bool main_window = w.index == 0;
  if (main_window && gpu_drawing) {
    set_letterbox(dw, dh);
    if (d3d_present_frame_hook(r.pixels) != 0) {
      drawing_method = 0;
      cpu_bilinear = 1;
      gpu_drawing = 0;
    }
    return;
  }
  set_header(w, r.width, r.height);
  const PlatPicture root = picture_of(w, r.pixels);
  const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
  if (!main_window) {
    // Sub-windows leave the main window's letterbox offsets alone: the
    // mouse of the main window is read through them.
    app_run_on_main([&] { plat_present_copy(w.handle, root, 0, 0, r.width, r.height, x, y); });
    return;
  }
  if (!full_screen && !maximised) {
    set_letterbox(dw, dh);
    // 1:1 only when the update, the root and the drawing size agree; a
    // drawing size that merely equals the update would show a crop.
    if (uw == r.width && uw == dw && uh == r.height && uh == dh) {
      app_run_on_main([&] { plat_present_copy(w.handle, root, 0, 0, dw, dh, x, y); });
      return;
    }
    draw_scaled(w, r, cpu_bilinear != 0, dw, dh);
    return;
  }
  set_letterbox(dw, dh);
  const bool maximised_window = maximised && !full_screen;
  if ((scale_mode != 0 && cpu_bilinear) || maximised_window) {
    draw_scaled(w, r, true, dw, dh);
  } else if (scale_mode != 0) {
    draw_scaled(w, r, false, dw, dh);
  } else {
    const int32_t lx = letterbox_x, ly = letterbox_y;
    app_run_on_main([&] { plat_present_stretch(w.handle, root, lx, ly, dw, dh); });
  }
}

}  // namespace

int scr_present_window(int window_index) {
  if (window_index < 0 || window_index > 3) return quit_requested.load();
  WindowObject& w = window_objects[window_index];
  const LayerRecord* r = layer_record_of(w.shown_layer);
  const bool repaint = repaint_pending[window_index].exchange(0) != 0;
  if (w.visible == 0 || r == nullptr || r->visible == 0) {
    if (w.present_mark) {
      // Painted black once, as a 1 x 1 zero pixel stretched over the
      // logical size widened to the next multiple of 4.
      w.present_mark = 0;
      w.bitmap_header.width = 1;
      w.bitmap_header.height = 1;
      const int32_t width = w.logical_width / 4 * 4 + 4, height = w.logical_height;
      app_run_on_main([&] { plat_present_fill_black(w.handle, 0, 0, width, height); });
    }
    return quit_requested.load();
  }
  if (r->needs_compose || repaint) {
    w.present_mark = 1;
    draw_frame(w, *r, repaint);
  }
  return quit_requested.load();
}

void scr_menu_bar_reveal_step() {}

void scr_draw_frame(int window_index) {
  if (window_index < 0 || window_index > 3) return;
  // The scalers, the screen buffer and the worker pool belong to the thread
  // that runs the ticks.
  if (game_thread_state.load() == 0 && app_on_main_thread()) {
    repaint_pending[window_index] = 1;
    return;
  }
  WindowObject& w = window_objects[window_index];
  const LayerRecord* r = layer_record_of(w.shown_layer);
  if (r != nullptr) draw_frame(w, *r, false);
}
