#include "shell/frame_tick.h"

#include <climits>

#include "core/process_state.h"
#include "layers/frame_hooks.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "screen/presentation.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "script/interpreter_pass.h"
#include "shell/input.h"
#include "shell/main_thread_calls.h"
#include "shell/menus.h"
#include "shell/window_objects.h"
#include "shell/window_proc.h"
#include "sound/movie_state.h"

uint64_t frame_counter = 0;
std::atomic<uint8_t> frame_hold{0};
uint8_t skip_drawing = 0;
uint8_t present_once_shown = 0;
std::atomic<uint8_t> redraw_countdown{0};
std::atomic<int32_t> style_countdown{0};
int32_t frames_per_second = 60;
int32_t frame_skip_enabled = 1;
uint32_t frame_period_fraction = 0;
uint32_t frame_deadline_base = 0;
std::atomic<uint32_t> frame_stamp{0};
std::atomic<uint8_t> popup_menu_request{0};
int32_t popup_menu_x = 0, popup_menu_y = 0;

const FrameTickSteps frame_tick_default_steps = {
    input_update_frame,       vm_run_pass,        layer_frame_apply_pending, layer_compose_window,
    scr_menu_bar_reveal_step, scr_present_window, layer_frame_reset_dirty,   menu_track_popup,
};
FrameTickSteps frame_tick_steps = frame_tick_default_steps;
void (*frame_tick_observer)(bool begins) = nullptr;

bool app_drawing_allowed() {
  if (skip_drawing) return false;
  if (movies_through_directshow.load() == 0) return mci_movie_open.load() == 0;
  return movie_playing.load() == 0;
}

uint8_t app_frame_tick() {
  const FrameTickSteps& s = frame_tick_steps;
  frame_counter += 1;
  void (*observe)(bool) = frame_tick_observer;
  if (observe) observe(true);
  if (frame_hold.load()) {
    if (observe) observe(false);
    return 0;
  }
  if (quit_requested.load()) return 1;

  if (redraw_countdown.load() != 0) {
    redraw_countdown.fetch_sub(1);
    app_run_on_main([] { plat_window_redraw_all(); });
  }
  if (style_countdown.load() != 0) {
    if (style_countdown.fetch_sub(1) == 1 && !main_window_resizable) {
      app_run_on_main([] { plat_window_set_resizable(window_objects[0].handle, false); });
    }
  }

  // What the window procedure left for the thread that owns the layers.
  wnd_take_deferred_requests();
  s.input_update();

  do {
    another_pass_requested = 0;
    pass_counter += 1;
    uint8_t r = s.interpreter_pass();
    quit_requested.fetch_or(r);
    if (quit_requested.load()) return 1;
  } while (another_pass_requested != 0);

  s.apply_pending();

  if (app_drawing_allowed()) {
    for (int w = 0; w < 4; ++w)
      if (s.compose_window(w) != 0) return 1;
  }

  if (!present_once_shown) {
    present_once_shown = 1;
    if (window_objects[0].visible == 1) app_run_on_main([] { plat_window_show(window_objects[0].handle, SW_SHOW); });
  }

  uint8_t verdict = app_frame_pace();

  s.menu_bar_reveal();

  // Still judged with this tick's skip verdict: a skipped frame keeps its
  // dirty rectangles for the next drawn one.
  if (app_drawing_allowed()) {
    for (int w = 0; w < 4; ++w)
      if (s.present_window(w) != 0) return 1;
    s.reset_dirty();
  }

  if (uint8_t set = popup_menu_request.load(); set != 0) {
    uint32_t chosen = 0;
    int x = popup_menu_x, y = popup_menu_y;
    // The main window's handle is read on the main thread, which owns it.
    app_run_on_main([&] {
      chosen = s.track_popup(set, x, y);
      popup_menu_request = 0;
      plat_post_message(window_objects[0].handle, WM_COMMAND, chosen, 0);
    });
  }

  skip_drawing = verdict;
  if (observe) observe(false);
  return quit_requested.load();
}

uint8_t app_frame_pace() {
  // frames_per_second is kept at 1 or more by cmd_frame_rate.
  uint32_t step = static_cast<uint32_t>(65536000 / frames_per_second);
  uint32_t acc = (frame_period_fraction & 0xFFFFu) + step;
  frame_period_fraction = acc;
  uint32_t period = acc >> 16;

  uint32_t now = plat_time_ms();
  uint32_t elapsed = now - frame_deadline_base;
  if (elapsed < period) {
    frame_stamp = now;
    plat_sleep_ms(period - elapsed);
    frame_deadline_base += period;
    frame_stamp = plat_time_ms();
    return 0;
  }
  uint32_t late = elapsed - period;
  if (late >= 250) late = 0;  // a long stall restarts the schedule
  uint8_t verdict = (late >= 3 * period && frame_skip_enabled != 0) ? 1 : 0;
  // The lateness is added to the clock, so the next deadline lies one
  // period after now + late.
  frame_stamp = now + late;
  frame_deadline_base = now + late;
  return verdict;
}

int cmd_frame_rate() {
  if (args_evaluate(27) != 0) return -1;
  if (int p = args_present(0)) {
    // A rate below 1 would divide by zero in the pacing: it is refused and
    // the old rate stays.
    int64_t fps = command_args.value[p];
    if (fps >= 1 && fps <= INT32_MAX) frames_per_second = static_cast<int32_t>(fps);
  }
  if (int p = args_present(1)) frame_skip_enabled = static_cast<int32_t>(command_args.value[p]);
  return 0;
}
