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

#include "platform/audio.h"
#include "platform/window.h"

// Back to the state of a fresh process: clock 0, no windows, empty queues.
void plat_headless_reset();

// Virtual clock. Threads that pace themselves on it (plat_clock_pace_thread)
// sleep until the clock reaches their wake time: moving the clock forward,
// by these two calls or by a sleep of any other thread, stops at each such
// wake time in turn and lets that thread run until it sleeps again. Setting
// the clock back wakes no one.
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
  bool visible = false;  // x, y: the client area's screen position
  bool minimized = false;
  bool maximized = false;
  bool resizable = false;
  bool borderless = false;  // no decoration: the frame extra does not apply
  bool skip_taskbar = false;
  bool always_on_top = false;
  bool destroyed = false;
  uint64_t raise_count = 0;
  uint64_t present_count = 0;  // presenter operations (copy, stretch, fill)
  uint64_t redraw_count = 0;
  uint64_t move_count = 0;                                           // moves that changed the frame
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;  // size limits (outer)
  // The client area's picture as the presenter drew it (platform/presenter.h),
  // BGRA, frame_width * 4 bytes a row; empty before the first drawing.
  int frame_width = 0, frame_height = 0;
  std::vector<uint8_t> frame;
};
// Makes the next window creations fail (true) or succeed (false, the default).
void plat_headless_fail_window_creation(bool fail);
// Every window created since the reset, destroyed ones included.
std::vector<PlatHeadlessWindow> plat_headless_windows();
PlatHeadlessWindow plat_headless_window(PlatWindowId id);

// Window classes registered since the reset, in order.
std::vector<std::string> plat_headless_classes();

// Sets a window's client area (screen position and size) as the host would
// after the user moved or sized it; no message is queued.
void plat_headless_set_window_client(PlatWindowId id, int x, int y, int width, int height);
// The decoration every window but a borderless one gets around its client
// area (default none):
// `width` split between the left and right border, `height` the caption and
// the bottom border (the bottom as thick as a side border).
void plat_headless_set_frame_extra(int width, int height);
// Messages the engine left to the host's default handling, in order.
std::vector<PlatMessage> plat_headless_defaulted();

// Queues a message as if the host had delivered it.
void plat_headless_push_message(const PlatMessage& m);
// Queues a message that arrives once the virtual clock reaches `due_ms`.
void plat_headless_push_message_at(uint32_t due_ms, const PlatMessage& m);

// A host event that the headless backend turns into messages: a key pressed
// or released (virtual-key code), a mouse button (1 left, 2 right, 4 middle)
// or the cursor moved to a client position of a window.
void plat_headless_key(PlatWindowId id, uint32_t virtual_key, bool down);
void plat_headless_mouse_button(PlatWindowId id, int button, bool down, int x, int y);
void plat_headless_mouse_move(PlatWindowId id, int x, int y);
// The cursor's screen position (without a message).
void plat_headless_set_cursor(int x, int y);
// Shown state of the cursor and how often it was shown and hidden.
struct PlatHeadlessCursor {
  bool shown = true;
  uint64_t shows = 0, hides = 0;
};
PlatHeadlessCursor plat_headless_cursor();
// Whether the screen saver may start (as last set by the engine).
bool plat_headless_screen_saver_allowed();
// Drops files (UTF-8 host names) on a window: queues its WM_DROPFILES.
void plat_headless_drop_files(PlatWindowId id, const std::vector<std::string>& host_names);
// How many drops the engine has not finished yet.
size_t plat_headless_open_drops();

// The primary display (default 1920 x 1080, 32 bits, 60 Hz).
void plat_headless_set_display(const PlatDisplayInfo& info);
// The displays plat_displays reports. Until a list is set: the primary
// display alone at (0, 0), named "HEADLESS0" (none without a display).
void plat_headless_set_displays(const std::vector<PlatDisplay>& displays);
// The work area plat_work_area reports (default: the whole primary display);
// `readable` false makes it fail.
void plat_headless_set_work_area(const PlatRect& area, bool readable = true);

// Joysticks: how many the host can serve (default 16), and what stick
// `index` reports (absent until set; `answers` false makes it absent again).
void plat_headless_set_joystick_capacity(int capacity);
void plat_headless_set_joystick(int index, bool answers, uint32_t x = 0x7FFF, uint32_t y = 0x7FFF,
                                uint32_t buttons = 0);

// Message boxes.
struct PlatHeadlessBox {
  std::string caption_sjis, text_sjis;
  int style = 0;
  int answer = 0;  // what the box returned
};
std::vector<PlatHeadlessBox> plat_headless_boxes();
// The answer of the next box (IDOK when none is queued).
void plat_headless_queue_box_answer(int answer);
// With `on`, a box for which no answer is queued returns the answer of its
// default button (the first of its buttons, or the one MB_DEFBUTTON2 or
// MB_DEFBUTTON3 names) in place of IDOK, as a user pressing Enter would.
void plat_headless_answer_boxes_by_default(bool on);
// The answer of the default button of a box of this style.
int plat_headless_default_answer(int style);

// Programs that would have been started.
struct PlatHeadlessSpawn {
  std::string program;
  std::vector<std::string> args;
};
std::vector<PlatHeadlessSpawn> plat_headless_spawns();
// Makes the next spawns fail (true) or succeed (false, the default).
void plat_headless_fail_spawns(bool fail);

// File steps (platform/file_replace.h, plat_file_step_...): the next time
// `step` is reached after `skip` more successful ones, it fails with `error`
// (an errno); the failure happens once. An error of 0 cancels it.
void plat_headless_fail_file_step(int step, int error, int skip = 0);

// Raise requests that reached this process.
uint64_t plat_headless_raise_requests();

// Audio device (44,100 Hz, 16-bit stereo). Makes the next opens fail (true)
// or succeed (false, the default).
constexpr uint32_t plat_headless_audio_rate = 44100;
void plat_headless_audio_fail_open(bool fail);
// The mix rendered since the device was opened, up to the virtual clock:
// interleaved left and right samples (the first three minutes are kept).
std::vector<int16_t> plat_headless_audio_mix();
// The bytes each unlock put into a buffer, in order (the first 64 MiB).
struct PlatHeadlessAudioLock {
  PlatAudioBuffer buffer = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};
std::vector<PlatHeadlessAudioLock> plat_headless_audio_locks();
// A buffer's state; exists is false for a number without a buffer.
struct PlatHeadlessAudioBuffer {
  bool exists = false;
  bool playing = false;
  PlatAudioFormat format;
  uint32_t bytes = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  uint64_t started_frame = 0;  // frame of the mix at which it last started
  uint64_t frames_played = 0;  // its frames the mixer has taken
};
PlatHeadlessAudioBuffer plat_headless_audio_buffer(PlatAudioBuffer buffer);
