// Puts the engine's process state back to that of a fresh process, so each
// test starts the engine anew on the headless backend, and writes the small
// packed games the start-up tests run.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/memory_file_cache.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "core/pack_archive.h"
#include "core/process_state.h"
#include "core/resource_lookup.h"
#include "platform/headless/headless.h"
#include "platform/host_fs.h"
#include "screen/direct3d.h"
#include "screen/drawing_method.h"
#include "screen/screen_geometry.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/system_variables.h"
#include "shell/cursor.h"
#include "shell/dropped_files.h"
#include "shell/engine_settings.h"
#include "shell/frame_tick.h"
#include "shell/input.h"
#include "shell/main_thread_calls.h"
#include "shell/program_entry.h"
#include "shell/startup_state.h"
#include "shell/window_objects.h"
#include "shell/window_proc.h"
#include "sound/movie_state.h"
#include "sound/sound_thread.h"
#include "tests/support/program_writer.h"

// Puts each global back by a module's own reset call or by plain assignment, since tests that
// share one process would otherwise see each other's counters, hooks and window records. State
// that neither this list nor the functions it calls touch carries over, so a new global that a
// tick changes needs its reset here. A test must call this before it installs its own steps or
// settings, because the call overwrites them. TempFolder and idle_game stand apart from it: one
// owns a folder on disk, the other builds a program in memory.
inline void reset_engine_state() {
  plat_headless_reset();
  app_set_main_thread();
  msg_reset_run();
  quit_requested = 0;
  app_running = 1;
  restart_requested = 0;
  game_thread_state = -1;
  config_reset();
  qbn_reset_program();
  vm_free_task_tree();
  snd_free_sound_tree();
  pack_reset_index();
  res_cache_clear();
  handover_list.clear();
  handover_count = 0;
  project_packed = single_container = disk_first_unpacked = disk_first_packed = 0;
  plat_fs_set_base_folder("");
  res_game_folder.clear();
  engine_settings_defaults();
  message_caption = "QUOLEN Debug Info.";
  work_folder.clear();
  work_folder_not_writable = 0;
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
  popup_menu_x = popup_menu_y = 0;
  // Tests swap in their own step functions and observer; restoring both keeps a later tick from
  // calling into an earlier test.
  frame_tick_steps = frame_tick_default_steps;
  frame_tick_observer = nullptr;
  movies_through_directshow = 0;
  mci_movie_open = 0;
  movie_playing = 0;
  command_args = CommandArgs{};
  for (int i = 0; i < 4; ++i) {
    window_objects[i] = WindowObject{};
    // Must follow the line above, which replaces the whole record and would wipe the index.
    window_objects[i].index = i;
    window_exists[i] = -1;
  }
  full_screen = maximised = 0;
  scale_mode = 1;
  screen_width = screen_height = draw_width = draw_height = 0;
  letterbox_x = letterbox_y = 0;
  monitor_width = monitor_height = 0;
  scr_free_screen_buffer();
  d3d_reset_pending = 0;
  d3d_present_frame_hook = d3d_present_frame;
  input_reset();
  cursor_visible = 1;
  cursor_request = 0;
  mouse_moved = 0;
  wheel_delta = 0;
  window_drag_request = 0;
  maximised_by_engine = restore_pending = centre_pending = 0;
  for (int32_t& v : saved_window_sizes) v = 0;
  shape_drag_enabled = 0;
  shape_drag_layer = nullptr;
  repaint_requests = 0;
  shape_press_request = 0;
  suppress_screen_saver = 1;
  dropped_files.clear();
  dropped_file_count = 0;
  last_key_down = 0;
  last_mouse_button = 0;
  last_menu_command = 0;
  maximize_request = minimize_request = close_request = caption_double_click = 0;
}

// A private temporary folder (mode 0700), removed with its files at the end.
struct TempFolder {
  // Valid only while this object lives. It has no trailing slash, so a file name needs "/" before
  // it.
  std::string path;
  TempFolder() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char tmpl[] = "/tmp/quolen-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::string cmd = "rm -rf '" + path + "'";
    // The empty body drops a failed removal, so cleanup does not fail a test.
    if (std::system(cmd.c_str()) != 0) {
    }
  }
};

// A game that runs for ever: SYSTEM_START waits a frame at a time. Closing
// its window ends it without asking (close mode 2).
inline GameProgram idle_game() {
  GameProgram game;
  game.config.close_mode = 2;
  // The loop has no end of its own, so a test must end the run from outside, for example by
  // closing the window.
  game.script(0, "main.txt").label("SYSTEM_START").loop(-1).wait(1).loop_end();
  return game;
}
