// The desktop message window under a real display: a Japanese message opens
// in the GTK dialog and its Edit button starts the editor with the script's
// file and line.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/messages.h"
#include "platform/text_encoding.h"

// The display libraries keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this hook by its fixed name and ignores leaks whose stack matches one of
  // these libraries.
  return "leak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libgio-2.0\nleak:libatk\nleak:libfreetype\n";
}

namespace {

namespace fs = std::filesystem;

fs::path game_folder;
fs::path editor_output;

// What drive saw and did, kept outside the test body because the dialog's main loop runs the
// callback. The flags also serve as its state: opened, then clicked_edit, then editor_ran, then
// clicked_exit, each tick going on from where the last one stopped.
struct Seen {
  bool opened = false;
  std::string title;
  std::string text;
  bool edit_sensitive = false;
  bool clicked_edit = false;
  bool editor_ran = false;
  bool clicked_exit = false;
  int ticks = 0;
};
Seen seen;

// Searches the widget tree depth first and stops at the first match. The label is compared whole,
// including the underscore that marks the mnemonic, so "(_E)" must be part of the text looked for.
GtkWidget* find_button(GtkWidget* w, const char* label) {
  if (GTK_IS_BUTTON(w)) {
    const char* l = gtk_button_get_label(GTK_BUTTON(w));
    if (l && std::string(l) == label) return w;
  }
  if (GTK_IS_CONTAINER(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = find_button(GTK_WIDGET(c->data), label);
    // The list nodes belong to the caller, the widgets in them do not, so only the list is freed.
    // This holds for the toplevel lists in drive too.
    g_list_free(children);
    return found;
  }
  return nullptr;
}

GtkWidget* find_text_view(GtkWidget* w) {
  if (GTK_IS_TEXT_VIEW(w)) return w;
  if (GTK_IS_CONTAINER(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = find_text_view(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
  }
  return nullptr;
}

// Drives the open dialog from its own main loop: read it, press Edit, wait
// for the editor, press Exit.
gboolean drive(gpointer) {
  // The timer runs every 50 ms, so 400 ticks make 20 s. Without this limit a missing button or an
  // editor that never starts would keep the dialog, and the test, open forever.
  if (++seen.ticks > 400) {  // 20 s: give up, end the dialog
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
      if (GTK_IS_DIALOG(t->data)) gtk_dialog_response(GTK_DIALOG(t->data), 1034);
    g_list_free(tops);
    return G_SOURCE_REMOVE;
  }
  GtkWidget* dialog = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next)
    if (GTK_IS_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) dialog = GTK_WIDGET(t->data);
  g_list_free(tops);
  // The timer can fire before the dialog is on screen; keep it and look again at the next tick.
  if (dialog == nullptr) return G_SOURCE_CONTINUE;
  GtkWidget* edit = find_button(dialog, "\xE7\xB7\xA8\xE9\x9B\x86(_E)");  // 編集(_E)
  GtkWidget* exit = find_button(dialog, "\xE7\xB5\x82\xE4\xBA\x86(_X)");  // 終了(_X)
  if (!seen.opened) {
    seen.opened = true;
    seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
    if (GtkWidget* view = find_text_view(dialog)) {
      GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
      GtkTextIter s, e;
      gtk_text_buffer_get_bounds(b, &s, &e);
      gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
      seen.text = t;
      g_free(t);
    }
    // Read before Edit is pressed, so it shows the button's state as the dialog opened.
    seen.edit_sensitive = edit && gtk_widget_get_sensitive(edit);
  }
  if (!seen.clicked_edit) {
    if (edit) gtk_button_clicked(GTK_BUTTON(edit));
    seen.clicked_edit = true;
    // Go back to the main loop after the click and look for the editor's output on later ticks,
    // since the editor is a process of its own.
    return G_SOURCE_CONTINUE;
  }
  if (!seen.editor_ran) {
    seen.editor_ran = fs::exists(editor_output);
    return G_SOURCE_CONTINUE;
  }
  if (exit) gtk_button_clicked(GTK_BUTTON(exit));
  seen.clicked_exit = true;
  return G_SOURCE_REMOVE;
}

// Gives the position as a script would: CP932 bytes and a backslash. The file on disk has a UTF-8
// name and a slash, so Edit has to convert both before the editor gets a usable path.
bool at_script(std::string* file, int32_t* line) {
  *file = "scr\\\x83\x65\x83\x58\x83\x67.txt";  // scr\テスト.txt
  *line = 7;
  return true;
}
bool debug_on() { return true; }
std::string source_folder() { return game_folder.string() + "/"; }

TEST(DesktopMessageWindow, JapaneseMessageAndEditSpawnsTheEditor) {
  // gtk_init_check reports a display that cannot be opened, where gtk_init would end the process.
  if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  char tmpl[] = "/tmp/quolen_msgwin_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  game_folder = tmpl;
  fs::create_directories(game_folder / "scr");
  std::ofstream(game_folder / "scr" / "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt") << "script\n";
  // A stand-in editor named like one of the known editors: it writes its
  // arguments, one a line.
  editor_output = game_folder / "editor_args";
  fs::path editor = game_folder / "EmEditor.exe";
  // The arguments go to a .tmp file that is renamed when complete. drive takes the existence of
  // the output as the sign that the editor ran, so it must not appear half written.
  std::ofstream(editor) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << editor_output.string()
                        << ".tmp\"\nmv \"" << editor_output.string() << ".tmp\" \"" << editor_output.string() << "\"\n";
  // A file made by ofstream has no execute permission, and the editor must be started as a
  // program.
  chmod(editor.c_str(), 0755);
  setenv("QUOLEN_EDITOR", editor.c_str(), 1);

  msg_reset_run();
  msg_script_position = at_script;
  msg_debug_mode = debug_on;
  msg_source_folder = source_folder;
  // Must be set before the message is raised: the checks below rely on the dialog having been
  // answered by the time the call returns, so the callback has to be waiting already.
  g_timeout_add(50, drive, nullptr);
  msg_raise_at_fmt(104060, 0, {"\x89\xE6\x91\x9C.png"});  // 画像.png

  // The hooks are global; clear them so that later tests do not get this test's script position
  // and folder.
  msg_script_position = nullptr;
  msg_debug_mode = nullptr;
  msg_source_folder = nullptr;
  EXPECT_TRUE(seen.opened);
  EXPECT_EQ(seen.title, "QUOLEN Debug Info.");
  EXPECT_NE(seen.text.find("[\xE5\xAF\xBE\xE8\xB1\xA1\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB]"),
            std::string::npos);                                                    // [対象ファイル]
  EXPECT_NE(seen.text.find("[\xE7\x94\xBB\xE5\x83\x8F.png]"), std::string::npos);  // [画像.png]
  EXPECT_TRUE(seen.edit_sensitive);
  EXPECT_TRUE(seen.editor_ran);
  EXPECT_TRUE(seen.clicked_exit);
  std::ifstream in(editor_output);
  std::vector<std::string> args;
  for (std::string l; std::getline(in, l);) args.push_back(l);
  fs::path script = game_folder / "scr" / "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt";
  EXPECT_EQ(args, (std::vector<std::string>{script.string(), "/l", "7"}));
  fs::remove_all(game_folder);
}

}  // namespace
