// Controls and read-back of the headless backend, for tests.
//
// Tests link quolen_platform_headless in place of the desktop backend; this
// header lets them drive its virtual clock, queue input events and answers,
// and read what the engine did (windows, presented frames, message boxes,
// spawned programs, raise requests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

// Back to the state of a fresh process: clock 0, no windows, empty queues.
void plat_headless_reset();

// Virtual clock.
void plat_headless_set_time(uint32_t ms);
void plat_headless_advance(uint32_t ms);
// Sum of every plat_sleep_ms request since the last reset, and their count.
uint64_t plat_headless_slept_total();
uint64_t plat_headless_sleep_calls();

// Windows.
struct PlatHeadlessWindow {
  PlatWindowId id = 0;
  std::string class_name;
  std::string title_sjis;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool resizable = false;
  bool destroyed = false;
  uint64_t raise_count = 0;
  uint64_t present_count = 0;
  uint64_t redraw_count = 0;
  int frame_width = 0, frame_height = 0;
  std::vector<uint8_t> frame;  // last presented picture, BGRA, width*4 per row
};
// Makes the next window creations fail (true) or succeed (false, the default).
void plat_headless_fail_window_creation(bool fail);
// Every window created since the reset, destroyed ones included.
std::vector<PlatHeadlessWindow> plat_headless_windows();
PlatHeadlessWindow plat_headless_window(PlatWindowId id);

// Queues a message as if the host had delivered it.
void plat_headless_push_message(const PlatMessage& m);
// Queues a message that arrives once the virtual clock reaches `due_ms`.
void plat_headless_push_message_at(uint32_t due_ms, const PlatMessage& m);

// Message boxes.
struct PlatHeadlessBox {
  std::string caption_sjis, text_sjis;
  int style = 0;
};
std::vector<PlatHeadlessBox> plat_headless_boxes();
// The answer of the next box (IDOK when none is queued).
void plat_headless_queue_box_answer(int answer);

// Programs that would have been started.
struct PlatHeadlessSpawn {
  std::string program;
  std::vector<std::string> args;
};
std::vector<PlatHeadlessSpawn> plat_headless_spawns();
// Makes the next spawns fail (true) or succeed (false, the default).
void plat_headless_fail_spawns(bool fail);

// Raise requests that reached this process.
uint64_t plat_headless_raise_requests();
