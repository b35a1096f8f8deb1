// Controls and read-back of the headless message window, for tests.
#pragma once
#include <string>
#include <thread>
#include <vector>

#include "platform/message_window.h"

struct PlatHeadlessMessageWindow {
  PlatMessageWindow window;
  std::thread::id thread;    // the thread the window ran on
  std::vector<int> pressed;  // buttons pressed, in order (the last is Exit)
};
// Every window run since the last reset.
std::vector<PlatHeadlessMessageWindow> plat_headless_message_windows();
// Buttons the next windows press, in order (plat_message_window_edit or
// plat_message_window_exit). A press of Edit on a window without an enabled
// Edit button is skipped; a window ends at the first Exit or when the queue
// is empty.
void plat_headless_queue_message_window_presses(const std::vector<int>& buttons);
// The program plat_find_editor gives ("" for none, the default), and the
// files it was asked about.
void plat_headless_set_editor(const std::string& program);
std::vector<std::string> plat_headless_editor_queries();
// Forgets windows, queued presses, the editor and the queries.
void plat_headless_message_window_reset();
