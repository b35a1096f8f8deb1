/*
 * Forwards the message window and the editor lookup to the GTK module, with plain fallbacks.
 */
#include "platform/message_window.h"

#include <cstdio>

#include "platform/desktop/gtk_dialogs.h"
#include "platform/text_encoding.h"

int plat_message_window_run(const PlatMessageWindow& w, const std::function<void()>& on_edit) {
  if (const GtkDialogs* d = gtk_dialogs()) return d->message_window_run(w, on_edit);
  std::fprintf(stderr, "%s\n%s\n", plat_sjis_to_utf8(w.caption_sjis).c_str(), plat_sjis_to_utf8(w.text_sjis).c_str());
  // on_edit is not called on this path, since there is no button to press.
  return plat_message_window_exit;
}

std::string plat_find_editor(const std::string& host_file) {
  if (const GtkDialogs* d = gtk_dialogs()) return d->find_editor(host_file);
  return {};
}
