/*
 * Shows a modal GTK message box and turns its response into the ID value the engine expects. The
 * low four bits of the style choose the buttons and the next four the icon, so 0x14 splits into
 * buttons 0x4 and icon 0x10. Without a display the text goes to standard error and the default
 * answer is returned.
 */
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/desktop/gtk/dialog_quit.h"
#include "platform/desktop/gtk/dialogs_gtk.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

int dialogs_message_box(const std::string& caption_sjis, const std::string& text_sjis, int style) {
  std::string caption = plat_sjis_to_utf8(caption_sjis);
  std::string text = plat_sjis_to_utf8(text_sjis);
  static bool gtk_ok = gtk_init_check(nullptr, nullptr);
  if (!gtk_ok) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    return (style & 0xF) == MB_YESNO ? IDNO : (style & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
  }
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (style & 0xF0) {
    case MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
    default: break;
  }
  GtkButtonsType buttons = GTK_BUTTONS_OK;
  if ((style & 0xF) == MB_YESNO) buttons = GTK_BUTTONS_YES_NO;
  if ((style & 0xF) == MB_OKCANCEL) buttons = GTK_BUTTONS_OK_CANCEL;
  // Text goes in as plain text, never as markup.
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
  gint r = GTK_RESPONSE_DELETE_EVENT;
  {
    // The inner scope removes the watch's timer before the dialog it points to is destroyed.
    DialogQuitWatch watch(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT);
    r = gtk_dialog_run(GTK_DIALOG(d));
  }
  // Closing the window leaves events pending, and no GTK main loop runs afterwards to handle them.
  gtk_widget_destroy(d);
  while (gtk_events_pending()) gtk_main_iteration();
  switch (r) {
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    case GTK_RESPONSE_CANCEL: return IDCANCEL;
    // A closed box and a quit request both arrive here and take the most negative answer the
    // buttons offer.
    case GTK_RESPONSE_DELETE_EVENT:
      return (style & 0xF) == MB_YESNO ? IDNO : (style & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
    default: return IDOK;
  }
}
