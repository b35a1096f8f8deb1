// Stand-ins for what the layers above core give the message path (script
// position, debug mode, source folder, cursor, owner window), and a clean
// message state around each test.
#pragma once
#include <cstdint>
#include <string>

#include "core/messages.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_message_window.h"

struct MessageHooks {
  static inline std::string file;
  static inline int32_t line = 0;
  static inline bool running = false;  // a script position exists
  static inline bool debug = false;
  static inline std::string folder;
  static inline int cursor_requests = 0;

  static void at(const std::string& f, int32_t l) {
    file = f;
    line = l;
    running = true;
  }
  static void install(bool debug_mode) {
    plat_headless_reset();
    plat_headless_message_window_reset();
    msg_reset_run();
    message_catalogue = MessageCatalogue{};
    running = false;
    debug = debug_mode;
    cursor_requests = 0;
    msg_script_position = [](std::string* f, int32_t* l) {
      if (!running) return false;
      *f = file;
      *l = line;
      return true;
    };
    msg_debug_mode = [] { return debug; };
    msg_source_folder = [] { return folder; };
    msg_cursor_request_show = [] { ++cursor_requests; };
    msg_owner_window = []() -> uint32_t { return 7; };
  }
  static void remove() {
    msg_script_position = nullptr;
    msg_debug_mode = nullptr;
    msg_source_folder = nullptr;
    msg_cursor_request_show = nullptr;
    msg_owner_window = nullptr;
    message_catalogue = MessageCatalogue{};
    msg_set_main_thread();  // the test thread again
    msg_reset_run();
    plat_headless_message_window_reset();
    plat_headless_reset();
  }
};
