// State shared by the headless backend's files.
#pragma once
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/headless/headless.h"

struct HeadlessState {
  std::mutex m;
  std::vector<PlatHeadlessWindow> windows;
  bool fail_window_creation = false;
  std::deque<PlatMessage> queue;
  std::vector<std::pair<uint32_t, PlatMessage>> timed;  // delivered once the clock reaches the time
  bool quit_posted = false;
  int quit_code = 0;
  std::vector<PlatHeadlessBox> boxes;
  std::deque<int> box_answers;
  std::vector<PlatHeadlessSpawn> spawns;
  bool fail_spawns = false;
};

HeadlessState& headless_state();
void headless_reset_clock();
extern std::atomic<uint64_t> headless_raise_requests;
