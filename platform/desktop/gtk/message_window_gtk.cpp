/*
 * Runs the engine's message window as a GTK dialog and finds the program that edits a script. Text
 * and labels arrive in CP932 and are converted to UTF-8 before GTK sees them. The dialog runs in a
 * loop: the edit button calls on_edit and the window stays open, while the exit response, from the
 * button or from the quit watch, ends it. The editor lookup is separate and yields a program path,
 * or an empty string when nothing runnable is found.
 */
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/desktop/gtk/dialog_quit.h"
#include "platform/desktop/gtk/dialogs_gtk.h"
#include "platform/message_window.h"
#include "platform/text_encoding.h"

namespace {

// "&E" marks an access key in the engine's labels; GTK marks it with '_'.
std::string mnemonic_label(const std::string& sjis) {
  // Conversion comes first because the byte of '_' can also be the second half of a CP932
  // character; in UTF-8 it stands only for itself.
  std::string utf8 = plat_sjis_to_utf8(sjis);
  std::string out;
  for (size_t k = 0; k < utf8.size(); ++k) {
    char c = utf8[k];
    // "&Edit" gives "_Edit", "A&&B" gives "A&B" and "a_b" gives "a__b".
    if (c == '&') {
      if (k + 1 < utf8.size() && utf8[k + 1] == '&') {
        out += '&';
        ++k;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// The program of a name: a path is taken as it is when it can be run; a bare
// name is looked up in PATH.
std::string resolve_program(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  gchar* found = g_find_program_in_path(name.c_str());
  if (found == nullptr) return {};
  std::string r = found;
  g_free(found);
  return r;
}

// The executable's name belongs to the GAppInfo, so it is resolved into a string of its own before
// the reference is dropped.
std::string default_application(const char* content_type) {
  GAppInfo* app = g_app_info_get_default_for_type(content_type, FALSE);
  if (app == nullptr) return {};
  const char* exe = g_app_info_get_executable(app);
  std::string r = exe ? resolve_program(exe) : std::string();
  g_object_unref(app);
  return r;
}

}  // namespace

int dialogs_message_window_run(const PlatMessageWindow& w, const std::function<void()>& on_edit) {
  std::string caption = plat_sjis_to_utf8(w.caption_sjis);
  std::string text = plat_sjis_to_utf8(w.text_sjis);
  static bool gtk_ok = gtk_init_check(nullptr, nullptr);
  if (!gtk_ok) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    return plat_message_window_exit;
  }
  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, caption.c_str());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_deletable(window, FALSE);  // no close entry: only Exit ends it
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(window, 480, 320);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 6);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 6);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
  gtk_container_add(GTK_CONTAINER(scroller), view);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scroller, TRUE, TRUE, 0);

  GtkWidget* edit = nullptr;
  if (w.edit_present) {
    edit =
        gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic_label(w.edit_label_sjis).c_str(), plat_message_window_edit);
    gtk_widget_set_sensitive(edit, w.edit_enabled);
  }
  GtkWidget* exit =
      gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic_label(w.exit_label_sjis).c_str(), plat_message_window_exit);
  // A disabled button cannot take the focus, so Exit is preferred unless Edit is present, enabled
  // and asked for.
  GtkWidget* preferred = (w.default_button == plat_message_window_edit && edit && w.edit_enabled) ? edit : exit;
  // GTK grants the default only to a widget that has this flag, so it is set before the grab.
  gtk_widget_set_can_default(preferred, TRUE);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_default(preferred);
  gtk_widget_grab_focus(preferred);

  {
    DialogQuitWatch watch(GTK_DIALOG(dialog), plat_message_window_exit);
    for (;;) {
      // gtk_dialog_run returns without destroying the dialog, which is why it can be run again
      // after an edit.
      gint r = gtk_dialog_run(GTK_DIALOG(dialog));
      if (r == plat_message_window_exit) break;
      if (r == plat_message_window_edit) {
        if (on_edit) on_edit();
      }
      // Escape or a close request from the window manager leave it open.
    }
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return plat_message_window_exit;
}

std::string dialogs_find_editor(const std::string& host_file) {
  if (access(host_file.c_str(), F_OK) != 0) return {};
  const char* chosen = std::getenv("QUOLEN_EDITOR");
  // The user's choice is final: if it cannot be resolved the result is empty, with no fallback to
  // the default application. The value is one program name, so "ed -s" would be looked up whole.
  if (chosen != nullptr && *chosen != '\0') return resolve_program(chosen);
  gboolean uncertain = FALSE;
  // No file data is passed, so the type is guessed from the name alone.
  gchar* type = g_content_type_guess(host_file.c_str(), nullptr, 0, &uncertain);
  std::string program = type ? default_application(type) : std::string();
  g_free(type);
  // Script sources are plain text whatever their extension.
  if (program.empty()) program = default_application("text/plain");
  return program;
}
