// The GTK forms of the desktop's dialogs, inside the dialogs module.
#pragma once
#include <functional>
#include <string>

#include "platform/message_window.h"

int dialogs_message_box(const std::string& caption_sjis, const std::string& text_sjis, int style);
int dialogs_message_window_run(const PlatMessageWindow& w, const std::function<void()>& on_edit);
std::string dialogs_find_editor(const std::string& host_file);
