/*
 * Passes the message box to the GTK module, or prints it when there is none.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "platform/desktop/gtk_dialogs.h"
#include "platform/text_encoding.h"

int plat_message_box(const std::string& caption_sjis, const std::string& text_sjis, int style) {
  if (const GtkDialogs* d = gtk_dialogs()) return d->message_box(caption_sjis, text_sjis, style);
  std::fprintf(stderr, "%s\n%s\n", plat_sjis_to_utf8(caption_sjis).c_str(), plat_sjis_to_utf8(text_sjis).c_str());
  // Nobody can answer, so Yes/No gives No and OK/Cancel gives Cancel.
  return (style & 0xF) == MB_YESNO ? IDNO : (style & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
}
