#include "shell/startup.h"

#include <thread>

#include "core/messages.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "script/engine_config.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "shell/frame_tick.h"
#include "shell/main_thread_calls.h"
#include "shell/program_entry.h"
#include "shell/window_objects.h"

// Caption of boxes shown before the main window exists: "エラー".
static const char kErrorCaption[] = "\x83\x47\x83\x89\x81\x5b";
// "ウィンドウが生成できませんでした。"
static const char kNoWindowText[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xaa\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82"
    "\xc5\x82\xb5\x82\xbd\x81\x42";

std::thread game_thread;

void app_start_game_thread() {
  if (game_loop_thread_enabled) game_thread = std::thread(app_game_thread);
}

int app_message_box_on_main(const std::string& caption, const std::string& text, int style) {
  int answer = IDOK;
  app_run_on_main([&] { answer = plat_message_box(caption, text, style); });
  return answer;
}

void app_bind_shell_handlers() {
  qbn_bind_handler(12, cmd_exit);
  qbn_bind_handler(27, cmd_frame_rate);
}

int app_start() {
  app_bind_shell_handlers();
  vm_hook_message_box = app_message_box_on_main;
  WindowObject& w = window_objects[0];
  w.visible = 1;
  PlatWindowDesc d;
  d.class_name = instance_name;
  d.title_sjis = w.title.empty() ? std::string(" ") : w.title;
  d.width = w.logical_width;
  d.height = w.logical_height;
  d.visible = false;  // shown with the first composed frame
  d.resizable = main_window_resizable != 0;
  w.handle = plat_video_init() ? plat_window_create(d) : 0;
  if (w.handle == 0) {
    msg_box_fmt(kErrorCaption, kNoWindowText, {});
    return -1;
  }
  plat_trace("main window created");
  // A second copy of this game now finds the window and brings it forward.
  plat_instance_set_window(w.handle);
  plat_instance_listen(instance_lock);
  app_start_game_thread();
  return 0;
}
