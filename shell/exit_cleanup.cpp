#include "shell/exit_cleanup.h"

#include <thread>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/main_thread_calls.h"
#include "shell/program_entry.h"

extern std::thread game_thread;

void app_join_game_thread() {
  if (!game_thread.joinable()) return;
  // The game-loop thread may be waiting for window work of the main thread:
  // keep serving it until the thread has finished.
  for (;;) {
    {
      std::lock_guard<std::recursive_mutex> g(engine_lock);
      if (game_thread_state.load() == 1) break;
    }
    app_drain_main_thread_calls();
    msg_drain_pending();
    plat_sleep_ms(1);
  }
  game_thread.join();
}

void app_exit_cleanup() {
  quit_requested = 1;
  app_join_game_thread();
  plat_video_quit();
}
