// The frame tick and frame pacing.
#pragma once
#include <atomic>
#include <cstdint>

extern uint64_t frame_counter;  // ticks so far, held ticks included
extern uint64_t pass_counter;   // interpreter passes so far
extern uint32_t another_pass_requested;
extern std::atomic<uint8_t> frame_hold;  // set while the quit confirmation box is open
extern uint8_t skip_drawing;             // the previous tick's pacing verdict
extern uint8_t present_once_shown;
extern std::atomic<uint8_t> redraw_countdown;
extern std::atomic<int32_t> style_countdown;
extern int32_t frames_per_second;
extern int32_t frame_skip_enabled;
extern uint32_t frame_period_fraction;  // 16.16 milliseconds
extern uint32_t frame_deadline_base;
extern std::atomic<uint32_t> frame_stamp;
// Menu set whose pop-up the next tick shows (0: none), at screen coordinates.
extern std::atomic<uint8_t> popup_menu_request;
extern int32_t popup_menu_x, popup_menu_y;

// The steps of a tick that belong to other subsystems. They point at those
// subsystems' entry points; tests put their own routines in to watch a tick.
struct FrameTickSteps {
  void (*input_update)();
  uint8_t (*interpreter_pass)();
  void (*apply_pending)();
  int (*compose_window)(int window_index);
  void (*menu_bar_reveal)();
  int (*present_window)(int window_index);
  void (*reset_dirty)();
  // Shows menu set `set`'s pop-up at (x, y); the chosen command id or 0.
  uint32_t (*track_popup)(int set, int x, int y);
};
extern FrameTickSteps frame_tick_steps;
extern const FrameTickSteps frame_tick_default_steps;

// Watches the ticks from outside the engine (the headless runner; null for
// none). Called with `begins` true as a tick starts, right after
// frame_counter has counted it, and with false once the tick has run its
// steps, presentation included; a held tick is reported too. A tick that
// ends early because of a quit gets no second call. Setting quit_requested
// in the second call makes this tick the last one.
extern void (*frame_tick_observer)(bool begins);

// One frame: non-zero means quit.
uint8_t app_frame_tick();
// Paces the frame against the target rate; 1 asks the next tick to skip drawing.
uint8_t app_frame_pace();
// Whether this tick may compose and present (no skip, no movie on screen).
bool app_drawing_allowed();

// Script command: frame rate (argument 0) and frame skip (argument 1).
int cmd_frame_rate();
