// The message window: a modal window with a read-only text, an Edit button
// and an Exit button, and the lookup of the editor that opens a file.
//
// Texts are Shift-JIS; the layer converts them for display. Button labels
// mark their access key with '&' ("&E"). Runs on the main thread only.
//
// Desktop: a GTK3 dialog without a close entry; Edit calls `on_edit` and
// leaves the window open; Exit ends it. Headless: every run is recorded, and
// the buttons pressed are the ones a test queued (Exit when none is).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

constexpr int plat_message_window_edit = 1033;
constexpr int plat_message_window_exit = 1034;

struct PlatMessageWindow {
  std::string caption_sjis;
  std::string text_sjis;        // line breaks as LF
  std::string edit_label_sjis;  // "&E"-style access key
  std::string exit_label_sjis;
  bool edit_present = false;                      // false: the window has no Edit button
  bool edit_enabled = false;                      // the Edit button can be pressed
  int default_button = plat_message_window_exit;  // gets the focus
  uint32_t owner = 0;                             // main window id, 0 none
};

// Runs the window until Exit is pressed; returns plat_message_window_exit.
int plat_message_window_run(const PlatMessageWindow& window, const std::function<void()>& on_edit);

// Host path of the program that opens `host_file` for editing, "" when there
// is none. Desktop: the program named by the environment variable
// QUOLEN_EDITOR (a path, or a name looked up in PATH; never parsed as a
// command line), else the desktop's default application for the file's
// content type (its executable, looked up in PATH).
std::string plat_find_editor(const std::string& host_file);
