#include "shell/program_entry.h"

#include <cstdio>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/clock.h"
#include "platform/host_paths.h"
#include "platform/single_instance.h"
#include "platform/spawn.h"
#include "platform/text_encoding.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "shell/engine_settings.h"
#include "shell/exit_cleanup.h"
#include "shell/frame_tick.h"
#include "shell/input.h"
#include "shell/main_thread_calls.h"
#include "shell/startup.h"
#include "shell/window_objects.h"
#include "shell/window_proc.h"

std::atomic<uint8_t> app_running{1};
uint8_t restart_requested = 0;
std::atomic<int8_t> game_thread_state{-1};
std::string program_path;
std::string instance_name;
std::string program_folder;
std::string appdata_folder;
std::string documents_folder;
PlatLock* instance_lock = nullptr;
int app_start_result = app_start_not_run;

namespace {

PlatMessage last_message;
// app_request_quit already asked the window to close (set by the game-loop
// thread too).
std::atomic<bool> close_requested{false};

// "エラー"
const char kErrorCaption[] = "\x83\x47\x83\x89\x81\x5b";
// "ロックファイルを置くフォルダを作成できませんでした。\n\n%s"
const char kNoLockFolderText[] =
    "\x83\x8d\x83\x62\x83\x4e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x92\x75\x82\xad\x83\x74\x83\x48\x83\x8b"
    "\x83\x5f\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n\n%s";
// "ロックファイルを作成できませんでした。\n\n%s"
const char kNoLockFileText[] =
    "\x83\x8d\x83\x62\x83\x4e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\n\n%s";

// A lock that cannot be had at all is no other copy's start: the plain box
// says why, instead of the engine ending without a word.
void report_lock_failure() {
  std::string folder = plat_runtime_folder();
  if (folder.empty()) {
    msg_box_fmt(kErrorCaption, kNoLockFolderText, {plat_utf8_to_sjis(plat_private_cache_folder())});
  } else {
    msg_box_fmt(kErrorCaption, kNoLockFileText, {plat_utf8_to_sjis(folder)});
  }
}

std::string file_name_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string app_instance_lock_name(const std::string& instance) {
  // FNV-1a over the instance name: a short, stable file name per game.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : instance) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "game-%016llx", static_cast<unsigned long long>(h));
  return buf;
}

void app_init_paths() {
  program_path = plat_program_file();
  // The game folder stands where the program file's folder stands on a
  // system whose games each carry their own copy of the program. The
  // identity is the real path as it is: folder names that differ only in
  // case name two folders here, and two copies in two folders both run.
  std::string folder = plat_current_folder();
  std::string real = plat_real_path(folder);
  program_folder = real.empty() ? folder : real;
  if (program_folder.empty() || program_folder.back() != '/') program_folder += '/';
  instance_name = program_folder + file_name_part(program_path);
  for (char& c : instance_name)
    if (c == '/') c = ':';
  appdata_folder = plat_data_folder();
  documents_folder = plat_documents_folder();
}

void app_request_quit() {
  quit_requested = 1;
  close_requested = true;
  // The main window's record belongs to the main thread, which also clears
  // its handle when the window goes: from the game-loop thread this part is
  // handed over there.
  app_run_on_main([] {
    window_objects[0].close_mode = 2;
    // A main window already closed (close mode 3) cannot take the close, and
    // nothing else would end the loop: the quit message is posted at once.
    if (!plat_window_exists(window_objects[0].handle)) {
      plat_post_quit(0);
      return;
    }
    plat_post_message(window_objects[0].handle, WM_CLOSE, 0, 0);
  });
}

void app_game_thread() {
  {
    std::lock_guard<EngineLock> g(engine_lock);
    game_thread_state = 0;
  }
  while (app_frame_tick() == 0) {
  }
  app_request_quit();
  {
    std::lock_guard<EngineLock> g(engine_lock);
    game_thread_state = 1;
  }
}

bool app_pump_messages() {
  plat_instance_poll(instance_lock);
  app_drain_main_thread_calls();
  msg_drain_pending();
  PlatMessage m;
  while (plat_peek_message(&m, false)) {
    plat_peek_message(&m, true);
    last_message = m;
    if (m.message == WM_QUIT) {
      app_running = 0;
      return false;
    }
    wnd_proc(m);
  }
  return true;
}

void app_main_loop() {
  app_pump_messages();
  while (app_running.load()) {
    if (quit_requested.load()) {
      // A quit set outside a tick (a message window, the sound thread, the
      // window procedure) still closes the main window, once.
      if (!close_requested) app_request_quit();
      plat_sleep_ms(1);
    } else {
      app_input_capture();
      if (game_loop_thread_enabled) {
        plat_sleep_ms(1);
      } else if (app_frame_tick() != 0) {
        app_request_quit();
      }
    }
    app_pump_messages();
  }
}

int app_last_exit_code() { return static_cast<int>(static_cast<int64_t>(last_message.wparam)); }

namespace {

std::string message_source_folder() { return program_folder; }
uint32_t message_owner_window() { return window_objects[0].handle; }

}  // namespace

int app_win_main(int argc, char** argv) {
  program_argc = argc;
  program_argv = argv;
  app_set_main_thread();
  msg_set_main_thread();
  // The message window finds scripts in the game folder and sits over the
  // main window.
  msg_source_folder = message_source_folder;
  msg_owner_window = message_owner_window;
  last_message = PlatMessage{};
  close_requested = false;
  app_start_result = app_start_not_run;

  // Held only while this copy checks for another: a copy that finds it held
  // is in the same instant as another start and ends at once.
  PlatLock* startup = nullptr;
  switch (plat_lock_try("quolen1", &startup)) {
    case PlatLockResult::acquired: break;
    case PlatLockResult::held_elsewhere: return 0;
    case PlatLockResult::failed: report_lock_failure(); return 0;
  }

  app_init_paths();

  PlatLockResult r = plat_lock_try(app_instance_lock_name(instance_name), &instance_lock);
  // The check is decided: the start-up lock goes at once, so that nothing
  // this copy does next can hold up another game's start.
  plat_lock_release(startup);
  if (r != PlatLockResult::acquired) {
    if (r == PlatLockResult::held_elsewhere) {
      // The running copy comes forward (restored when minimised).
      plat_instance_request_raise(app_instance_lock_name(instance_name));
    } else {
      report_lock_failure();
    }
    return 0;
  }

  plat_set_current_folder(program_folder);

  app_start_result = app_start();
  if (app_start_result == 0) app_main_loop();
  // A message raised off the main thread as the loop ended is still shown.
  msg_drain_pending();

  app_exit_cleanup();
  plat_lock_release(instance_lock);
  instance_lock = nullptr;

  if (restart_requested) {
    // The program file again, without arguments, in the game folder.
    plat_spawn(program_path, {program_path});
  }
  return app_last_exit_code();
}

int cmd_exit() {
  if (args_evaluate(12) != 0) return -1;
  if (int p = args_present(0)) restart_requested = static_cast<uint8_t>(command_args.value[p] & 0xFF);
  quit_requested = 1;
  return 0;
}
