// The entry point of the dialogs module.
#include "platform/desktop/gtk/dialogs_gtk.h"
#include "platform/desktop/gtk_dialogs.h"

extern "C" __attribute__((visibility("default"))) const GtkDialogs* quolen_gtk_dialogs() {
  static const GtkDialogs table = {dialogs_message_box, dialogs_message_window_run, dialogs_find_editor};
  return &table;
}
