// Keyboard, mouse and joystick input.
//
// The main thread takes a snapshot of the keyboard and the cursor on every
// turn of its loop; once per frame the tick turns the latest snapshot into
// the key-input table's counters (shell/key_input.h). The snapshot is handed
// over under a lock, so the tick may run on the game-loop thread.
#pragma once
#include <cstdint>

// The virtual-key codes that are scanned, in scan order.
constexpr int kInputKeyCodeCount = 117;
extern const uint8_t input_key_codes[kInputKeyCodeCount];

// The transition routines, indexed by transition state + (current >> 7).
using KeyTransitionOp = void (*)(int slot);
extern KeyTransitionOp key_transition_ops[4];

extern int32_t focused_window;  // the first active window, -1 none
extern uint8_t keyboard_input_enabled;
extern uint8_t mouse_input_enabled;
extern uint8_t joystick_polling_enabled;
extern uint8_t joystick_present;  // at least one joystick exists
extern int32_t joystick_count;    // sticks polled
constexpr int kMaxJoysticks = 16;

// Main thread, every turn of the main loop: takes the input snapshot.
void app_input_capture();
// Frame tick, once per frame: turns the snapshot into the frame's key states.
void input_update_frame();
// The cursor's screen position as the main thread last saw it; false when
// unknown. Safe on any thread.
bool input_cursor_screen_position(int32_t* x, int32_t* y);
// Part of the update while joystick polling is on.
void input_poll_joysticks();
// Start-up: counts the joysticks; 1 when at least one exists, else 0.
int input_init_joysticks();
// Start-up: fills key_transition_ops.
void input_install_key_ops();
// Runs slot `slot`'s transition for its current byte.
void input_run_transition(int slot);
// Puts the input state back to that of a starting engine.
void input_reset();

// Script command: keyboard input (argument 0), joystick polling (1) and
// mouse input (2) on or off.
int cmd_input_settings();
