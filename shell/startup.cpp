#include "shell/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "core/classic_random.h"
#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/process_state.h"
#include "core/resource_lookup.h"
#include "core/utilities.h"
#include "layers/fonts.h"
#include "layers/layer_command.h"
#include "layers/layer_tree.h"
#include "layers/message_text_output.h"
#include "layers/message_text_state.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/clock.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/spawn.h"
#include "platform/system_status.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "screen/direct3d.h"
#include "screen/drawing_method.h"
#include "screen/screen_geometry.h"
#include "script/command_args.h"
#include "script/engine_config.h"
#include "script/expression_eval.h"
#include "script/interpreter_pass.h"
#include "script/program_files.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "shell/compiler_link.h"
#include "shell/cursor.h"
#include "shell/engine_settings.h"
#include "shell/frame_tick.h"
#include "shell/input.h"
#include "shell/main_thread_calls.h"
#include "shell/menus.h"
#include "shell/pause_timers.h"
#include "shell/program_entry.h"
#include "shell/saver_mode.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"
#include "shell/window_objects.h"
#include "shell/window_proc.h"
#include "sound/sound_commands.h"
#include "sound/sound_thread.h"

std::thread game_thread;

namespace {

// Caption of boxes shown before the main window exists: "エラー".
const char kErrorCaption[] = "\x83\x47\x83\x89\x81\x5b";
// "ウィンドウが生成できませんでした。"
const char kNoWindowText[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xaa\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82"
    "\xc5\x82\xb5\x82\xbd\x81\x42";
// "Windows95/NT3.5/NT4 では起動できません。"
const char kOldSystemText[] =
    "Windows95/NT3.5/NT4 \x82\xc5\x82\xcd\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "GPU描画が出来ませんでした。CPU描画に移行します。"
const char kGpuFallbackText[] =
    "GPU\x95\x60\x89\xe6\x82\xaa\x8f\x6f\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"
    "CPU\x95\x60\x89\xe6\x82\xc9\x88\xda\x8d\x73\x82\xb5\x82\xdc\x82\xb7\x81\x42";

bool defaults_ready = false;

// The first argument compared with a switch, A to Z in either case.
bool first_argument_is(const char* option) {
  if (argument_count < 1) return false;
  std::string a = arguments[1];
  util_ascii_lower_sjis(a);
  return a == option;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// What the lower layers ask of the shell.
void desktop_size(int32_t* width, int32_t* height) {
  *width = desktop_width;
  *height = desktop_height;
}
void main_window_size(int32_t* width, int32_t* height) {
  *width = window_objects[0].logical_width;
  *height = window_objects[0].logical_height;
}
bool cursor_position(int32_t* x, int32_t* y) { return input_cursor_screen_position(x, y); }
bool main_window_active() { return window_objects[0].active != 0; }
// The paused handler's loop pumps the messages itself on the main thread;
// on the game-loop thread the main thread pumps them.
bool pump_messages() {
  if (app_on_main_thread()) return app_pump_messages();
  return app_running.load() != 0;
}

void bind_hooks() {
  vm_hook_message_box = app_message_box_on_main;
  vm_hook_update_pause = app_update_pause;
  vm_hook_pump_messages = pump_messages;
  vm_hook_cursor_position = cursor_position;
  args_main_window_size = main_window_size;
  config_desktop_size = desktop_size;
  msg_cursor_request_show = cursor_request_show;
  snd_main_window_active = main_window_active;
  vm_hook_text_service = [](ScriptTask* task) { text_service_task(task); };
}

// Drawing size at start-up: the game's size, or half the desktop when the
// game does not fit on it.
void first_geometry(WindowObject& w) {
  if (screen_saver_mode) {
    w.logical_width = desktop_width;
    w.logical_height = desktop_height;
  }
  screen_width = w.logical_width;
  screen_height = w.logical_height;
  if (w.logical_width > monitor_width || w.logical_height > monitor_height) {
    draw_width = monitor_width / 2;
    draw_height = monitor_height / 2;
  } else {
    draw_width = w.logical_width;
    draw_height = w.logical_height;
  }
}

}  // namespace

void app_start_game_thread() {
  if (game_loop_thread_enabled) game_thread = std::thread(app_game_thread);
}

bool app_game_thread_runs() { return game_thread.joinable(); }

int app_message_box_on_main(const std::string& caption, const std::string& text, int style) {
  int answer = IDOK;
  app_run_on_main([&] { answer = plat_message_box(caption, text, style); });
  return answer;
}

void app_bind_shell_handlers() {
  qbn_bind_handler(12, cmd_exit);
  qbn_bind_handler(27, cmd_frame_rate);
  qbn_bind_handler(39, cmd_input_settings);
}

int app_prepare_descrambling() {
  pack_build_name_table();
  vm_build_script_key();
  return 0;
}

void app_init_defaults() {
  if (defaults_ready) return;
  defaults_ready = true;
  util_mt_seed(plat_time_ms());
  util_rand_seed(static_cast<uint32_t>(plat_calendar_time()));
  // The object tree's path characters ('.', '/', ':') are built into its
  // path normaliser.
  blend_init_tables();
  expr_install_entries();
  input_install_key_ops();
  var_install_element_ops();
  expr_install_opcodes(true);
  args_reset_check_switches();
  vm_bind_handlers();
  var_bind_handlers();
  layer_bind_handlers();
  text_bind_handlers();
  snd_bind_handlers();
  app_bind_shell_handlers();
  text_state_create();
  font_init_list();
  directx_version = sys_get_directx_version();
}

int app_probe_writable() {
  std::string folder = work_folder.empty() ? plat_fs_base_folder() : work_folder;
  std::string name = folder + "iniXXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) {
    work_folder_not_writable = 1;
    return 0;
  }
  ::close(fd);
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) {
    work_folder_not_writable = 1;
  } else {
    std::fclose(f);
  }
  ::unlink(name.c_str());
  return 0;
}

void app_create_root_objects() {
  layer_create_root_tree();
  vm_create_task_tree();
  snd_create_root_tree();
  menu_create_root_tree();
}

void app_start_workers() { work_start_pool(worker_count); }

// The host's timers already run at millisecond resolution.
void app_timer_period_begin() {}

int app_start() {
  bind_hooks();

  app_copy_arguments();
  app_read_settings();
  app_read_save_folder();

  pix_init_row_ops(use_sse != 0, use_sse2 != 0);
  sys_collect_info();
  if (os_code >= 1 && os_code <= 19) {
    msg_box_fmt(kErrorCaption, kOldSystemText, {});
    return -1;
  }
  app_prepare_descrambling();

  if (first_argument_is("/qncfg")) {
    // The configuration tool beside the engine, in the game folder; its
    // arguments are fixed, nothing of the command line reaches it.
    std::string tool = folder_of(program_path) + "qncfg";
    plat_spawn(tool, {tool, "/qncfg"});
    return -1;
  }
  if (first_argument_is("/info")) {
    message_caption = "License Information";
    msg_raise(100000, 1);
    return -1;
  }

  plat_fs_set_base_folder(program_folder);
  res_game_folder = program_folder;
  if (pack_build_index() != 0) return -1;
  if (project_packed) {
    work_folder = program_folder;
  } else if (dbg_run_compiler() != 0) {
    return -1;
  }
  plat_fs_set_base_folder(work_folder);

  app_init_defaults();
  // Without the message text record the start-up stops.
  if (message_text_state == nullptr) return -1;
  app_probe_writable();

  if (wnd_objects_create() != 0) return -1;
  WindowObject& w = window_objects[0];
  if (qbn_load_config() != 0) return -1;
  w.logical_width = game_width;
  w.logical_height = game_height;
  if (composition_off && os_code >= 65) sys_disable_composition();

  first_geometry(w);
  scr_realloc_screen_buffer(draw_width, draw_height);

  wnd_object_setup(&w, game_title);
  // The configuration's close mode applies to the main window; the set-up's
  // own value would otherwise always replace it.
  w.close_mode = main_window_close_mode;
  // Until scripts can show windows, the main window is shown with the first
  // frame.
  w.visible = 1;
  window_exists[0] = 1;
  if (wnd_create(&w, instance_name, game_title) == 0) {
    msg_box_fmt(kErrorCaption, kNoWindowText, {});
    return -1;
  }
  plat_trace("main window created");
  // A second copy of this game now finds the window and brings it forward.
  plat_instance_set_window(w.handle);
  plat_instance_listen(instance_lock);
  plat_screen_saver_allow(screen_saver_mode || !suppress_screen_saver);
  if (screen_saver_mode) plat_text_input_stop();

  app_timer_period_begin();
  display_bits = desktop_bits;
  menu_create_bar_window();
  app_create_root_objects();
  if (sound_enabled) sound_enabled = snd_create_device() == 1 ? 1 : 0;
  joystick_present = static_cast<uint8_t>(input_init_joysticks());
  frame_stamp = 0;
  plat_local_time(&start_time);
  if (gpu_drawing) sys_write_env_report();

  if (qbn_load_all() != 0) {
    app_request_quit();
    return 1;
  }
  app_start_workers();
  if (snd_start() != 0) return -1;

  // The timers' bases and the game-loop thread follow the GPU start-up, so
  // that no frame runs while the drawing method may still change.
  uint32_t now = plat_time_ms();
  for (int i = 1; i <= kScriptTimers; ++i) script_timer_base[i] = now;
  if (gpu_drawing) {
    int r = d3d_init();
    if (r != 0) {
      drawing_method = 0;
      cpu_bilinear = 1;
      gpu_drawing = 0;
    }
    if (r == 1) msg_box_fmt("", kGpuFallbackText, {});
    if (r == -1) {
      quit_requested = 1;
      return -1;
    }
  }
  app_start_game_thread();
  return 0;
}
