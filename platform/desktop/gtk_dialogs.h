// The desktop's dialogs (the message box, the message window and the lookup
// of the editor) are GTK's. GTK and the libraries it brings take a large
// part of a start to load, so they live in a module of their own,
// "libquolen_gtk.so" beside the program, loaded by the first dialog.
#pragma once
#include <functional>
#include <string>

#include "platform/message_window.h"

struct GtkDialogs {
  int (*message_box)(const std::string& caption_sjis, const std::string& text_sjis, int style);
  int (*message_window_run)(const PlatMessageWindow& window, const std::function<void()>& on_edit);
  std::string (*find_editor)(const std::string& host_file);
};

// The module's table, loaded on the first call; null when the module cannot
// be loaded (callers then write the text to standard error and take the
// default answer, as without a display).
const GtkDialogs* gtk_dialogs();

// The module's entry point: extern "C" const GtkDialogs* quolen_gtk_dialogs().
inline constexpr const char kGtkDialogsEntry[] = "quolen_gtk_dialogs";
