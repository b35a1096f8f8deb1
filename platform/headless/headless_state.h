// State shared by the headless backend's files.
#pragma once
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/client_image.h"
#include "platform/file_replace.h"
#include "platform/headless/headless.h"

struct HeadlessState {
  std::mutex m;
  std::vector<PlatHeadlessWindow> windows;
  std::vector<PlatClientImage> images;  // each window's client picture, by id - 1
  std::vector<std::string> classes;
  bool fail_window_creation = false;
  std::deque<PlatMessage> queue;
  std::vector<std::pair<uint32_t, PlatMessage>> timed;  // delivered once the clock reaches the time
  bool quit_posted = false;
  int quit_code = 0;
  std::vector<PlatHeadlessBox> boxes;
  std::deque<int> box_answers;
  bool answer_boxes_by_default = false;
  std::vector<PlatHeadlessSpawn> spawns;
  bool fail_spawns = false;
  int frame_width = 0, frame_height = 0;  // decoration around every client area
  std::vector<PlatMessage> defaulted;
  uint8_t keys[256] = {};
  int cursor_x = 0, cursor_y = 0;
  PlatHeadlessCursor cursor;
  bool screen_saver_allowed = true;
  std::map<uint64_t, std::vector<std::string>> drops;
  uint64_t next_drop = 1;
  PlatDisplayInfo display{1920, 1080, 32, 60};
  std::vector<PlatDisplay> displays;
  bool displays_set = false;
  PlatRect work_area{};
  bool work_area_set = false;
  bool work_area_readable = true;
  int joystick_capacity = 16;
  struct Stick {
    bool answers = false;
    uint32_t x = 0x7FFF, y = 0x7FFF, buttons = 0;
  };
  Stick sticks[32];
  // Per file step: the error to fail it with (0: none) and how many times it
  // succeeds first.
  int file_fault_error[plat_file_step_count] = {};
  int file_fault_skip[plat_file_step_count] = {};
};
// Resets the display and joystick settings to their defaults.
void headless_reset_devices(HeadlessState& s);

HeadlessState& headless_state();
void headless_reset_clock();
void headless_audio_reset();
extern std::atomic<uint64_t> headless_raise_requests;
