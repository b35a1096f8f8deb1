#include "shell/window_objects.h"

#include "script/engine_config.h"
#include "script/value_arith.h"
#include "shell/saver_mode.h"
#include "shell/window_proc.h"

WindowObject window_objects[4];
int32_t window_exists[4] = {-1, -1, -1, -1};

namespace {

struct NumberWindows {
  NumberWindows() {
    for (int i = 0; i < 4; ++i) window_objects[i].index = i;
  }
} number_windows;

// A title field holds 263 bytes with its terminator.
constexpr size_t kTitleLimit = 262;

std::string title_of(const std::string& title) {
  return title.substr(0, expr_cut_on_character(title.data(), title.size(), kTitleLimit));
}

}  // namespace

void wnd_object_reset(WindowObject* w, int index) {
  // Every field starts from its empty value (the record is made once, so
  // nothing of an earlier window is left in it).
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

void wnd_set_bitmap_header(WindowObject* w) {
  w->bitmap_header = WindowBitmapHeader{};
  w->bitmap_header.size = 40;
  w->bitmap_header.width = w->logical_width;
  w->bitmap_header.height = w->logical_height;
  w->bitmap_header.planes = 1;
  w->bitmap_header.bit_count = 32;
}

int wnd_object_setup(WindowObject* w, const std::string& title) {
  wnd_set_bitmap_header(w);
  w->title = title_of(title);
  if (w->index != 0) w->visible = 1;
  w->alpha = 256;
  w->close_mode = 1;
  w->minimise_allowed = 1;
  w->maximise_allowed = w->index == 0 ? 1 : 0;
  w->auto_hide_on_move = w->auto_hide_on_button = w->auto_hide_on_wheel = 1;
  return 0;
}

int wnd_create(WindowObject* w, const std::string& class_name, const std::string& title) {
  if (!w->class_registered) {
    w->class_registered = 1;
    if (!plat_window_register_class(class_name)) return 0;
  }
  const bool main_window = w->index == 0;
  PlatWindowDesc d;
  d.class_name = class_name;
  d.title_sjis = title_of(title);
  d.width = w->logical_width;
  d.height = w->logical_height;
  d.visible = false;
  // A caption with the system menu and both boxes; the main window of a
  // game without a frame is a bare pop-up, and only a framed main window
  // may get a sizing frame.
  d.borderless = main_window && !main_window_framed;
  d.resizable = main_window && main_window_framed && main_window_resizable;
  // A framed game in screen-saver mode keeps its windows on top; the
  // unframed main window has no taskbar button.
  d.always_on_top = main_window_framed && screen_saver_mode;
  d.skip_taskbar = !main_window_framed && main_window;
  // The outer frame: a sub-window of a framed game at the top-left corner,
  // every other window centred in the work area by its logical size.
  d.x = 0;
  d.y = 0;
  PlatRect area;
  if ((main_window || !main_window_framed) && plat_work_area(&area)) {
    d.x = area.left + (area.right - area.left) / 2 - w->logical_width / 2;
    d.y = area.top + (area.bottom - area.top) / 2 - w->logical_height / 2;
  }
  w->handle = plat_window_create(d);
  // The new window stands at the top of its band, where the host puts
  // every new window, so no further ordering is asked for; dropped files
  // and the arrow cursor are the host's defaults. The window manager owns
  // the window menu, so the size-reset item has no place in it.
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
