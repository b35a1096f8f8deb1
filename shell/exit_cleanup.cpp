#include "shell/exit_cleanup.h"

#include <thread>

#include "core/messages.h"
#include "core/process_state.h"
#include "layers/fonts.h"
#include "pixel/worker_pool.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "screen/direct3d.h"
#include "screen/drawing_method.h"
#include "screen/screen_geometry.h"
#include "screen/screen_modes.h"
#include "script/save_data.h"
#include "shell/main_thread_calls.h"
#include "shell/menus.h"
#include "shell/program_entry.h"
#include "sound/movie_state.h"
#include "sound/sound_thread.h"

extern std::thread game_thread;

void app_join_game_thread() {
  if (!game_thread.joinable()) return;
  // The game-loop thread may be waiting for window work of the main thread:
  // keep serving it until the thread has finished.
  for (;;) {
    {
      std::lock_guard<EngineLock> g(engine_lock);
      if (game_thread_state.load() == 1) break;
    }
    app_drain_main_thread_calls();
    msg_drain_pending();
    plat_sleep_ms(1);
  }
  game_thread.join();
}

void app_timer_period_end() {}

void app_release_text_surfaces() { font_release_slots(); }

void app_exit_cleanup() {
  quit_requested = 1;
  // Every thread is joined before what it uses is released: the sound
  // thread before the sound device, the game-loop thread before the
  // workers it hands jobs to.
  snd_stop_thread();
  app_join_game_thread();
  work_stop_pool();
  if (gpu_drawing) d3d_release_all();
  movie_dshow_release();
  movie_mci_close();
  snd_release_device();
  for (int set = 0; set < 3; ++set) menu_destroy_set(set);
  if (full_screen) {
    scr_enter_window_mode();
    full_screen = 0;
    maximised = 0;
  }
  plat_cursor_show(true);
  app_timer_period_end();
  app_release_text_surfaces();
  save_free_buffer_slots(-1);
  flash_release_control();
  flash_destroy_window();
  plat_video_quit();
}
