/*
 * Turns window messages into engine state: wnd_proc finds the window's record, passes size, move,
 * paint, menu and mouse messages to their handlers, and ends most cases in the default procedure.
 * Much of the work is only recorded here, as request flags, pending markers and sizes that are
 * acted on later. Maximise and restore span several messages: the system command saves sizes or
 * sets restore_pending, and the position change that follows applies the result. Work on layers is
 * done at once unless the game-loop thread owns them; then it is parked in atomics that
 * wnd_take_deferred_requests empties.
 */
#include "shell/window_proc.h"

#include <cmath>

#include "core/process_state.h"
#include "layers/frame_hooks.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"
#include "screen/direct3d.h"
#include "screen/drawing_method.h"
#include "screen/presentation.h"
#include "screen/screen_geometry.h"
#include "script/engine_config.h"
#include "script/system_variables.h"
#include "shell/cursor.h"
#include "shell/dropped_files.h"
#include "shell/engine_settings.h"
#include "shell/frame_tick.h"
#include "shell/main_thread_calls.h"
#include "shell/menus.h"
#include "shell/program_entry.h"
#include "shell/saver_mode.h"
#include "shell/startup.h"
#include "shell/tray_icon.h"
#include "shell/window_commands.h"
#include "shell/window_objects.h"
#include "sound/movie_state.h"

std::atomic<uint8_t> mouse_moved{0};
std::atomic<int16_t> wheel_delta{0};
std::atomic<uint8_t> window_drag_request{0};
std::atomic<int64_t> window_drag_position{0};
uint8_t maximised_by_engine = 0;
uint8_t restore_pending = 0;
int32_t saved_window_sizes[4] = {};
uint8_t centre_pending = 0;
int32_t centre_width = 0;
int32_t centre_height = 0;
uint8_t suppress_screen_saver = 1;
uint8_t shape_drag_enabled = 0;
ObjectNode* shape_drag_layer = nullptr;
std::atomic<uint8_t> repaint_requests{0};
std::atomic<uint64_t> shape_press_request{0};

namespace {

// "終了します。よろしいですか？"
const char kQuitQuestion[] =
    "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";

constexpr uint32_t kWindowSizeResetCommand = 30001;
// The monitor that last held window 0.
int main_window_monitor = 0;
constexpr uint32_t kTrayMessage = WM_USER + 10;
constexpr uint32_t kMovieDeviceNotice = WM_USER + 200;
constexpr uint32_t kMovieStreamNotice = WM_APP + 1;

// The cast to a signed type is what gives the wheel its direction: a wparam of 0xFF880000 yields
// 0xFF88, which is -120, one notch backward.
int16_t high_word(uint64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
uint16_t low_word(uint64_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// Width over height of a window's logical size (1 when the height is below 1).
double aspect_of(const WindowObject* w) {
  // Returning 1 for a height below 1 keeps the result usable as a divisor, so callers that compute
  // width / aspect need no test for a missing height. 640 x 480 gives 1.333.
  return w->logical_height < 1 ? 1.0 : static_cast<double>(w->logical_width) / w->logical_height;
}

// The main thread while the game-loop thread runs the ticks: the layers,
// which that thread changes and frees, are not to be touched here.
bool layers_on_other_thread() { return app_on_main_thread() && app_game_thread_runs(); }

// The window's picture marked whole, for the next presentation to draw.
void mark_whole(WindowObject* w) {
  // Bits are OR-ed in, so requests for several windows add up until the tick takes them: windows 0
  // and 2 leave 5. The mask by 3 keeps the shift within the four window bits.
  if (layers_on_other_thread()) {
    repaint_requests.fetch_or(static_cast<uint8_t>(1u << (w->index & 3)));
    return;
  }
  if (w->shown_layer) layer_mark_whole_dirty(w->shown_layer);
}

// Tells the movie and Flash windows the main window's new scale.
void follow_scale(double sx, double sy) {
  flash_follow_window_scale(sx, sy);
  if (movie_playing.load()) movie_follow_window_scale(sx, sy);
}

// Window 0 dragged by a shape: a press on a non-black pixel of the shape
// layer, within its bounds, starts moving the window.
void shape_drag_test(WindowObject* w, int64_t press) {
  if (!shape_drag_enabled || shape_drag_layer == nullptr) return;
  ShapeLayerView v;
  if (!layer_shape_view(shape_drag_layer, &v) || v.pixels == nullptr) return;
  // The pixel tested is the one under the record's mouse position; the press value is not decoded
  // here, only handed on when the test succeeds.
  int32_t x = w->mouse_x, y = w->mouse_y;
  if (x < 0 || y < 0 || x >= v.width || y >= v.height) return;
  if (x < v.origin_x || x > v.origin_x + v.width - 1 || y < v.origin_y || y > v.origin_y + v.height - 1) return;
  const uint8_t* p =
      v.pixels + static_cast<size_t>(y - v.origin_y) * v.stride + static_cast<size_t>(x - v.origin_x) * 4;
  // Only the first three bytes of the four-byte pixel count, so a pixel whose fourth byte alone is
  // set still reads as black and starts no drag.
  uint32_t colour = p[0] + 256u * p[1] + 65536u * p[2];
  if (colour > 0) {
    // The position is stored before the request, so a thread that sees the request non-zero also
    // finds the position that belongs to it. The + 1 lets 0 mean that no drag is wanted.
    window_drag_position = press;
    window_drag_request = static_cast<uint8_t>(w->index + 1);
  }
}

void on_tray(WindowObject* w, const PlatMessage& m) {
  // For a tray notice lparam carries the mouse message that hit the icon, so the cases here are
  // ordinary mouse messages.
  switch (static_cast<uint32_t>(m.lparam)) {
    case WM_LBUTTONDOWN:
      plat_window_raise(w->handle);
      wnd_repaint(w);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP: {
      // The menu belongs to window 0, so that window is raised and marked for drawing before the
      // menu is requested.
      WindowObject& main = window_objects[0];
      plat_window_raise(main.handle);
      mark_whole(&main);
      int x = 0, y = 0;
      plat_cursor_position(&x, &y);
      // The cursor position is shifted by the letterbox offset before it is stored: a cursor at x
      // 500 with a letterbox_x of 100 gives 400. Both coordinates are set before the request that
      // uses them.
      popup_menu_x = x - letterbox_x;
      popup_menu_y = y - letterbox_y;
      popup_menu_request = 2;
      break;
    }
    default: break;
  }
}

// The host asks the program to end (a signal, the session): the engine ends
// as when a fatal message closes it, whatever the close mode.
int64_t close_from_outside() {
  // Without window 0 the quit flag and the quit message are set directly; otherwise
  // app_request_quit takes over. Neither path looks at close_mode or asks the user.
  if (window_objects[0].handle == 0) {
    quit_requested = 1;
    plat_post_quit(0);
    return 0;
  }
  app_request_quit();
  return 0;
}

}  // namespace

int wnd_on_system_command(WindowObject* w, uint64_t command, int64_t lparam) {
  // Compared before the masking below, which would turn 30001 (0x7531) into 0x7530 and lose the
  // match.
  if (command == kWindowSizeResetCommand) {
    if (gpu_drawing) d3d_reset_pending = 1;
    last_menu_command = kWindowSizeResetCommand;
    return 0;
  }
  // Windows uses the low four bits of a system command for itself, so they are cleared first:
  // 0xF012 is matched as 0xF010.
  switch (command & 0xFFF0) {
    // The request is recorded even when the window may not be minimised; minimise_allowed only
    // decides whether the host carries the command out.
    case SC_MINIMIZE: minimize_request = static_cast<uint8_t>(w->index + 1); return w->minimise_allowed ? 1 : 0;
    case SC_SCREENSAVE:
      if (screen_saver_mode) return 1;
      return suppress_screen_saver ? 0 : 1;
    case SC_CLOSE:
      // Mode 0 only records close_request and keeps the window open, mode 1 asks the user, mode 2
      // quits at once. Any other mode lets the host close the window without setting
      // quit_requested.
      switch (w->close_mode) {
        case 0: close_request = 1; return 0;
        case 1: {
          // Frames are held only while the message box is open. The hold is released before the
          // answer is examined, so a refusal cannot leave it set.
          frame_hold = 1;
          cursor_request_show();
          int answer = plat_message_box(game_title, kQuitQuestion, MB_YESNO | MB_ICONINFORMATION);
          frame_hold = 0;
          if (answer != IDYES) return 0;
          quit_requested = 1;
          return 1;
        }
        case 2: quit_requested = 1; return 1;
        default: return 1;
      }
    case SC_MAXIMIZE:
      maximize_request = static_cast<uint8_t>(w->index + 1);
      if (!w->maximise_allowed) return 0;
      // Other windows, and window 0 in full screen, maximise with the host's handling alone; the
      // saved sizes describe window 0 in windowed mode only.
      if (w->index != 0 || full_screen) return 1;
      maximised_by_engine = 1;
      plat_window_set_resizable(w->handle, true);
      maximised = 1;
      // These must be saved before the host changes the window, because wnd_on_pos_changed
      // overwrites screen_width and screen_height while maximised is set, and the restore copies
      // all four values back.
      saved_window_sizes[0] = screen_width;
      saved_window_sizes[1] = screen_height;
      saved_window_sizes[2] = draw_width;
      saved_window_sizes[3] = draw_height;
      if (gpu_drawing) d3d_reset_pending = 1;
      return 1;
    case SC_RESTORE:
      if (w->index != 0 || full_screen) return 1;
      if (maximised_by_engine) {
        maximised_by_engine = 0;
        // Maximising made the frame resizable; that is taken back here unless the main window is
        // meant to be resizable anyway.
        if (!main_window_resizable) plat_window_set_resizable(w->handle, false);
      }
      {
        // A restore the host already made reports whether it left the
        // minimised state.
        bool minimised = (lparam & kPlatStateAlreadyChanged) ? (lparam & kPlatWasMinimised) != 0
                                                             : plat_window_is_minimized(w->handle);
        // Leaving the minimised state is not a return from maximised, so the saved sizes are not
        // applied for it. Otherwise wnd_on_pos_changed finishes the restore.
        if (!minimised) restore_pending = 1;
      }
      return 1;
    default: return 1;
  }
}

void wnd_on_pos_changed(WindowObject* w) {
  if (full_screen || w->index != 0) return;
  if (!restore_pending) {
    // With no restore pending, only a maximised window needs its client size tracked here.
    if (!maximised) return;
    PlatRect r;
    int32_t fw = 0, fh = 0;
    if (!plat_window_rect(w->handle, &r)) return;
    wnd_frame_extra(w->handle, &fw, &fh);
    int32_t cw = r.right - r.left - fw, ch = r.bottom - r.top - fh;
    // The drawing size is worked out again only when the client area really changed, since
    // position messages also arrive for plain moves.
    if (cw != screen_width || ch != screen_height) {
      screen_width = cw;
      screen_height = ch;
      scr_compute_draw_size(w->logical_width, w->logical_height, screen_width, screen_height);
    }
    return;
  }
  // Both flags are cleared first, so the next position change is treated as an ordinary windowed
  // one. The saved sizes are used once and then zeroed.
  restore_pending = 0;
  maximised = 0;
  screen_width = saved_window_sizes[0];
  screen_height = saved_window_sizes[1];
  draw_width = saved_window_sizes[2];
  draw_height = saved_window_sizes[3];
  for (int32_t& v : saved_window_sizes) v = 0;
  scr_realloc_screen_buffer(draw_width, draw_height);
  if (gpu_drawing) d3d_reset_pending = 1;
}

void wnd_on_size(WindowObject* w) {
  // In windowed mode, size messages are ignored while style_countdown is running.
  if (!full_screen && style_countdown.load() != 0) return;
  PlatRect r;
  if (!plat_window_rect(w->handle, &r)) return;
  int32_t fw = 0, fh = 0;
  wnd_frame_extra(w->handle, &fw, &fh);
  // An ordinary windowed resize of window 0 adapts the engine's sizes to the window. Every other
  // case goes the other way, below: the window is moved to fit sizes the engine already holds.
  if (w->index == 0 && !full_screen && !maximised && !centre_pending) {
    double aspect = aspect_of(w);
    int32_t cw = r.right - r.left - fw;
    int32_t ch = r.bottom - r.top - fh;
    if (cw > monitor_width) cw = monitor_width;
    if (ch > monitor_height) ch = monitor_height;
    // Too wide a client area takes its width from its height, otherwise the height follows the
    // width. For a 640 x 480 game, a 1000 x 600 area has ratio 1.67 against 1.33, so it becomes
    // 800 x 600. A height of 0 is compared as ratio 1 to avoid the division.
    bool width_follows = ch != 0 ? aspect < static_cast<double>(cw) / ch : aspect < 1.0;
    if (width_follows) {
      cw = static_cast<int32_t>(std::trunc(aspect * ch + 0.5));
      if (cw > 0) plat_window_move(w->handle, r.left, r.top, fw + cw, fh + ch, false);
    } else {
      ch = static_cast<int32_t>(std::trunc(cw / aspect + 0.5));
      if (ch > 0) plat_window_move(w->handle, r.left, r.top, fw + cw, fh + ch, false);
    }
    // An area that collapsed to zero keeps the previous screen and drawing sizes.
    if (cw > 0 && ch > 0) {
      screen_width = draw_width = cw;
      screen_height = draw_height = ch;
    }
    scr_realloc_screen_buffer(draw_width, draw_height);
    // Scale is drawing size over logical size: 800 x 600 for a 640 x 480 game gives 1.25 both
    // ways. A logical size of 0 yields 0 instead of a division by zero.
    double sx = w->logical_width != 0 ? static_cast<double>(draw_width) / w->logical_width : 0.0;
    double sy = w->logical_height != 0 ? static_cast<double>(draw_height) / w->logical_height : 0.0;
    follow_scale(sx, sy);
    return;
  }
  int32_t x = r.left, y = r.top;
  if (centre_pending) {
    // Cleared as it is used, so the centring applies to one size change only.
    centre_pending = 0;
    x += (centre_width - fw) / 2;
    y += (centre_height - fh) / 2;
  }
  int32_t cw = w->index == 0 ? screen_width : w->logical_width;
  int32_t ch = w->index == 0 ? screen_height : w->logical_height;
  plat_window_move(w->handle, x, y, fw + cw, fh + ch, true);
  if (w->index == 0) {
    double s = w->logical_height != 0 ? static_cast<double>(screen_height) / w->logical_height : 0.0;
    follow_scale(s, s);
  }
}

void wnd_on_sizing(WindowObject* w, uint32_t edge, PlatRect* r) {
  if (w->index != 0 || r == nullptr) return;
  int32_t fw = 0, fh = 0;
  wnd_frame_extra(w->handle, &fw, &fh);
  double aspect = aspect_of(w);
  int32_t cw = r->right - r->left - fw;
  int32_t ch = r->bottom - r->top - fh;
  int32_t hw = static_cast<int32_t>(std::trunc(cw / aspect + 0.5));  // the height that matches the width
  int32_t wh = static_cast<int32_t>(std::trunc(aspect * ch + 0.5));  // the width that matches the height
  // A side drag adjusts the other dimension. With ratio 4:3 and a client area of 800 x 500, hw is
  // 600 and wh is 667: dragging left or right lowers the bottom edge by 100, dragging top or
  // bottom sets the width to 667.
  switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT: r->bottom += hw - ch; break;
    case WMSZ_TOP:
    case WMSZ_BOTTOM: r->right = r->left + fw + wh; break;
    case WMSZ_TOPLEFT:
    case WMSZ_TOPRIGHT:
    case WMSZ_BOTTOMLEFT:
    case WMSZ_BOTTOMRIGHT: {
      bool left = edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
      bool top = edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
      // A corner drag enlarges whichever dimension is too small and moves the edges being dragged,
      // so the opposite corner stays put. At 4:3, 800 x 700 widens to 933, while 800 x 500 grows
      // to a height of 600.
      if (wh > cw) {
        if (left)
          r->left = r->right - fw - wh;
        else
          r->right = r->left + fw + wh;
      } else if (top) {
        r->top = r->bottom - fh - hw;
      } else {
        r->bottom = r->top + fh + hw;
      }
      break;
    }
    default: break;
  }
}

void wnd_on_minmax(WindowObject* w, PlatMinMaxInfo* info) {
  if (w->index != 0 || info == nullptr || full_screen || maximised) return;
  if (draw_width == 0 || draw_height == 0) return;
  double aspect = aspect_of(w);
  int32_t mw = monitor_width;
  int32_t mh = static_cast<int32_t>(std::trunc(monitor_width / aspect));
  // Picks the largest area of the game's ratio that fits the monitor. For 640 x 480 on 1920 x
  // 1080, the full width would need a height of 1440, so the height is capped at 1080 and the
  // width becomes 1440.
  if (monitor_width / aspect > monitor_height) {
    mw = static_cast<int32_t>(std::trunc(aspect * monitor_height));
    mh = monitor_height;
  }
  int32_t fw = 0, fh = 0;
  wnd_frame_extra(w->handle, &fw, &fh);
  if (fw < 0 || fh < 0) return;
  int32_t c = mw < mh ? mw : mh;
  // The minimum is a quarter of the shorter logical side. For 640 x 480 that is 120, giving a
  // client area of 160 x 120; the frame is added on top.
  int32_t e = (w->logical_width < w->logical_height ? w->logical_width : w->logical_height) / 4;
  info->min_track_width = static_cast<int32_t>(std::trunc(fw + aspect * e));
  info->min_track_height = fh + e;
  info->max_track_width = static_cast<int32_t>(std::trunc(fw + aspect * c));
  info->max_track_height = fh + c;
  // The buffer holds any size the user can drag to.
  scr_realloc_screen_buffer(info->max_track_width, info->max_track_height);
}

void wnd_update_size_limits(WindowObject* w) {
  PlatMinMaxInfo info;
  wnd_on_minmax(w, &info);
  // wnd_on_minmax can return without filling the limits, for instance in full screen; the host is
  // given new limits only when both maxima are positive.
  if (info.max_track_width > 0 && info.max_track_height > 0)
    plat_window_set_size_limits(w->handle, info.min_track_width, info.min_track_height, info.max_track_width,
                                info.max_track_height);
}

void wnd_on_move(WindowObject* w) {
  if (w->index != 0) return;
  scr_enum_monitors();
  int index = scr_find_window_monitor(w->handle);
  // A window found on no listed monitor falls back to entry 0, which also keeps the index inside
  // the table.
  if (index < 0 || index >= kMonitorTableSize) index = 0;
  monitor_width = monitor_table.width[index];
  monitor_height = monitor_table.height[index];
  if (index != main_window_monitor) {
    main_window_monitor = index;
    // A new monitor asks for a Direct3D reset only in plain windowed mode.
    if (gpu_drawing && !full_screen && !maximised) d3d_reset_pending = 1;
  }
}

void wnd_repaint(WindowObject* w) {
  // The tick that runs on the game-loop thread draws it instead.
  if (layers_on_other_thread()) {
    mark_whole(w);
    return;
  }
  if (w->shown_layer == nullptr) return;
  // The order matters: the layer is marked dirty so that the draw covers all of it, and marked
  // composed only once the frame has been drawn.
  layer_mark_whole_dirty(w->shown_layer);
  scr_draw_frame(w->index);
  layer_mark_composed(w->shown_layer);
}

void wnd_on_drop_files(uint64_t drop) {
  std::vector<std::string> names = plat_drop_query(drop);
  if (names.size() > 65536) names.resize(65536);
  {
    // The new list replaces the old one at once: a script never sees it
    // half replaced.
    std::lock_guard<std::mutex> g(dropped_files_lock);
    // Names are kept whole: a path cut short would name another file.
    dropped_files.swap(names);
    dropped_file_count = static_cast<int32_t>(dropped_files.size());
  }
  plat_drop_finish(drop);
}

void wnd_take_deferred_requests() {
  scr_take_buffer_request();
  // Reading and clearing in one step loses nothing: a request made after the exchange stays for
  // the next tick.
  const uint8_t repaint = repaint_requests.exchange(0);
  for (int i = 0; i < 4; ++i)
    if ((repaint & (1u << i)) && window_objects[i].shown_layer) layer_mark_whole_dirty(window_objects[i].shown_layer);
  if (const uint64_t press = shape_press_request.exchange(0); press != 0) {
    // The window number sits above the 32-bit position: window 0 pressed at 0x00640032 arrives as
    // 0x100640032, giving number 1. As the number is never 0, a press at position 0 still differs
    // from no request.
    const uint64_t window = (press >> 32) & 0xFF;
    if (window >= 1 && window <= 4)
      shape_drag_test(&window_objects[window - 1], static_cast<int64_t>(static_cast<uint32_t>(press)));
  }
}

int wnd_save_placements_proc(PlatWindowId, int64_t) { return 1; }
int wnd_restore_placements_proc(PlatWindowId, int64_t) { return 1; }

int64_t wnd_proc(const PlatMessage& m) {
  // Tested before the record lookup, so it works even when the message's window has no record.
  if (m.message == WM_CLOSE && m.lparam == kPlatCloseFromOutside) return close_from_outside();
  WindowObject* w = wnd_object_of(m.window);
  if (w == nullptr) return plat_def_window_proc(m);
  switch (m.message) {
    case WM_DESTROY:
      if (w->index == 0) {
        tray_remove();
        wnd_delete_shape_bitmap();
      }
      // A window with close mode 3 can be destroyed without ending the program; any other mode
      // destroys the menus and posts the quit message.
      if (w->close_mode != 3) {
        menu_destroy_set(0);
        plat_post_quit(0);
      }
      plat_def_window_proc(m);
      // Cleared last, after the clean-up and the default handling; close_from_outside reads a zero
      // handle as window 0 being gone.
      w->handle = 0;
      return 0;
    case WM_MOVE:
      wnd_on_move(w);
      if (w->index == 0) wnd_update_size_limits(w);
      return plat_def_window_proc(m);
    case WM_SIZE:
      // The host asks for the drag limits before it changes the size.
      if (w->index == 0) wnd_update_size_limits(w);
      wnd_on_size(w);
      return plat_def_window_proc(m);
    case WM_ACTIVATE:
      // Only the low word tells active from inactive; the high word carries the minimised state
      // and would make a deactivated window look active.
      w->active = low_word(m.wparam) != 0 ? 1 : 0;
      wnd_repaint(w);
      return plat_def_window_proc(m);
    case WM_PAINT: wnd_repaint(w); return plat_def_window_proc(m);
    case WM_CLOSE:
      window_exists[w->index] = -1;
      plat_window_destroy(w->handle);
      // Destroying a window delivers its WM_DESTROY at once.
      wnd_proc(PlatMessage{m.window, WM_DESTROY, 0, 0});
      return 0;
    case WM_ERASEBKGND:
      // In a normal window the default erase is skipped, so the background is not painted over the
      // picture between frames.
      if (full_screen || maximised) return plat_def_window_proc(m);
      return 0;
    case WM_ACTIVATEAPP: wnd_repaint(w); return 0;
    case WM_GETMINMAXINFO:
      wnd_on_minmax(w, reinterpret_cast<PlatMinMaxInfo*>(m.lparam));
      return plat_def_window_proc(m);
    case WM_WINDOWPOSCHANGED: wnd_on_pos_changed(w); return plat_def_window_proc(m);
    case WM_NCLBUTTONDBLCLK:
      if (!caption_double_click_resets_size) {
        redraw_countdown = 1;
        return plat_def_window_proc(m);
      }
      // The default handling, which would maximise the window, is skipped when the option is on.
      // The window number + 1 is recorded instead, except while maximised.
      if (!maximised) caption_double_click = static_cast<uint8_t>(w->index + 1);
      return 0;
    case WM_KEYDOWN: last_key_down = static_cast<int32_t>(m.wparam); return plat_def_window_proc(m);
    case WM_SYSKEYDOWN:
      // Alt or F10 alone never opens the window menu.
      if (m.wparam == VK_F10 || m.wparam == VK_MENU) return 0;
      return plat_def_window_proc(m);
    case WM_COMMAND: last_menu_command = low_word(m.wparam); return plat_def_window_proc(m);
    case WM_SYSCOMMAND:
      if (wnd_on_system_command(w, m.wparam, m.lparam) == 0) {
        // A change the host already made is undone when it is refused.
        uint64_t c = m.wparam & 0xFFF0;
        if ((m.lparam & kPlatStateAlreadyChanged) && (c == SC_MINIMIZE || c == SC_MAXIMIZE))
          plat_window_undo_state(w->handle);
        return 0;
      }
      return plat_def_window_proc(m);
    case WM_MOUSEMOVE: mouse_moved = 128; return 0;
    case WM_LBUTTONDOWN:
      last_mouse_button = 1;
      if (layers_on_other_thread())
        shape_press_request = static_cast<uint64_t>(w->index + 1) << 32 | static_cast<uint32_t>(m.lparam);
      else
        shape_drag_test(w, m.lparam);
      return 0;
    case WM_RBUTTONDOWN: last_mouse_button = 2; return 0;
    case WM_MBUTTONDOWN: last_mouse_button = 4; return 0;
    case WM_MOUSEWHEEL: wheel_delta = high_word(m.wparam); return 0;
    case WM_SIZING:
      wnd_on_sizing(w, static_cast<uint32_t>(m.wparam), reinterpret_cast<PlatRect*>(m.lparam));
      return plat_def_window_proc(m);
    case WM_DROPFILES: wnd_on_drop_files(m.wparam); return plat_def_window_proc(m);
    case MM_MCINOTIFY:
    case kMovieDeviceNotice:
      // Only a successful notice for an open device-player movie ends playback; other notices
      // leave movie_playing alone.
      if (mci_movie_open.load() && m.wparam == MCI_NOTIFY_SUCCESSFUL) movie_playing = 0;
      return 0;
    case kTrayMessage:
      // Tray notices count only for window 0 and the engine's own icon id.
      if (w->index != 0 || m.wparam != kTrayIconId) return plat_def_window_proc(m);
      on_tray(w, m);
      return 0;
    case kMovieStreamNotice:
      // Stream notices can arrive without the movie ending, so the player is released only when
      // its events include an end.
      if (movie_dshow_take_end_events()) {
        movie_dshow_release();
        movie_playing = 0;
      }
      return plat_def_window_proc(m);
    default: return plat_def_window_proc(m);
  }
}
