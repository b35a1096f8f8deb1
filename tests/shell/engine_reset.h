// Puts the shell's process state back to that of a fresh process, so each
// test starts the engine anew on the headless backend.
#pragma once
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/process_state.h"
#include "platform/headless/headless.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "shell/frame_tick.h"
#include "shell/main_thread_calls.h"
#include "shell/program_entry.h"
#include "shell/window_objects.h"
#include "sound/movie_state.h"

inline void reset_engine_state() {
  plat_headless_reset();
  app_set_main_thread();
  quit_requested = 0;
  app_running = 1;
  restart_requested = 0;
  game_thread_state = -1;
  game_loop_thread_enabled = 0;
  main_window_resizable = 0;
  frame_counter = 0;
  pass_counter = 0;
  another_pass_requested = 0;
  frame_hold = 0;
  skip_drawing = 0;
  present_once_shown = 0;
  redraw_countdown = 0;
  style_countdown = 0;
  frames_per_second = 60;
  frame_skip_enabled = 1;
  frame_period_fraction = 0;
  frame_deadline_base = 0;
  frame_stamp = 0;
  popup_menu_request = 0;
  frame_tick_steps = frame_tick_default_steps;
  movies_through_directshow = 0;
  mci_movie_open = 0;
  movie_playing = 0;
  command_args = CommandArgs{};
  for (int i = 0; i < 4; ++i) {
    window_objects[i] = WindowObject{};
    window_objects[i].index = i;
  }
}

// A private temporary folder (mode 0700), removed with its files at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/quolen-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
};
