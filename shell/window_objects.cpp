#include "shell/window_objects.h"

#include "script/engine_config.h"
#include "shell/window_proc.h"

WindowObject window_objects[4];
int32_t window_exists[4] = {-1, -1, -1, -1};

namespace {
struct NumberWindows {
  NumberWindows() {
    for (int i = 0; i < 4; ++i) window_objects[i].index = i;
  }
} number_windows;
}  // namespace

void wnd_object_reset(WindowObject* w, int index) {
  *w = WindowObject{};
  w->index = index;
  mouse_moved = 0;
  wheel_delta = 0;
}

int wnd_objects_create() {
  for (int i = 0; i < 4; ++i) {
    window_exists[i] = -1;
    wnd_object_reset(&window_objects[i], i);
  }
  return 0;
}

int wnd_object_setup(WindowObject* w, const std::string& title) {
  w->title = title;
  if (w->index != 0) w->visible = 1;
  w->alpha = 256;
  w->close_mode = 1;
  w->minimise_allowed = 1;
  w->maximise_allowed = w->index == 0 ? 1 : 0;
  w->auto_hide_on_move = w->auto_hide_on_button = w->auto_hide_on_wheel = 1;
  return 0;
}

// The window as it is made until window creation is built in full: the
// record's logical size as client area, centred on the desktop, hidden,
// with a sizing frame when the game asks for one.
int wnd_create(WindowObject* w, const std::string& class_name, const std::string& title) {
  w->class_registered = 1;
  PlatWindowDesc d;
  d.class_name = class_name;
  d.title_sjis = title.empty() ? std::string(" ") : title;
  d.width = w->logical_width;
  d.height = w->logical_height;
  d.visible = false;
  d.resizable = w->index == 0 && main_window_resizable != 0;
  w->handle = plat_window_create(d);
  return w->handle != 0 ? 1 : 0;
}

void wnd_frame_extra(PlatWindowId window, int32_t* width, int32_t* height) {
  int fw = 0, fh = 0;
  plat_window_frame_extra(window, &fw, &fh);
  *width = fw;
  *height = fh;
}

WindowObject* wnd_object_of(PlatWindowId window) {
  if (window == 0) return nullptr;
  for (WindowObject& w : window_objects)
    if (w.handle == window) return &w;
  return nullptr;
}
