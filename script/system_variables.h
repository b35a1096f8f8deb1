// System variables: variable numbers 0..999, whose values come from the
// engine's state (clock and dates, machine facts, the running task's call
// context, windows and input, folders, the current message).
//
// Their records are ordinary `ScriptVariable` records whose type and shape
// come from the compiled program; reads go through one of the three routines
// below chosen by the record's type, writes through the assignment command.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Engine state that exists to be served here. The window procedure and the
// menu-bar window write them (on the main thread, which may differ from the
// game-loop thread that runs the scripts); the scripts clear them by writing
// 0 after acting on them.
extern std::atomic<int64_t> last_menu_command;     // system variable 122
extern std::atomic<int32_t> last_key_down;         // 135: virtual-key code of the last key-down
extern std::atomic<int32_t> last_mouse_button;     // 136: 1 left, 2 right, 4 middle
extern std::atomic<uint8_t> maximize_request;      // 107: window number + 1
extern std::atomic<uint8_t> minimize_request;      // 108: window number + 1
extern std::atomic<uint8_t> close_request;         // 109: 1 when the script is to decide
extern std::atomic<uint8_t> caption_double_click;  // 110: window number + 1

// Byte k: the key-input slot behind key variable k (the table at the end of
// the command list, copied in by its loader).
extern uint8_t key_variable_map[256];

constexpr size_t kSysvarTextSize = 4096;  // callers' buffers for var_sysvar_string

// Value of system variable n, element i; numbers not served give 0, 0.0 or
// the empty text. Element indices have been checked against the record's
// dimensions by the caller; every source is also bounded by its own size.
int64_t var_sysvar_int(int32_t n, int64_t i);
double var_sysvar_real(int32_t n, int64_t i);
// Writes the text (at most 4095 bytes and a terminator) into `buffer`, which
// holds kSysvarTextSize bytes; it is set empty first.
void var_sysvar_string(int32_t n, int64_t i, char* buffer);

// Writes of the assignment command to a system variable (the operator is not
// used: every write is a plain store). 0, or -1 after message 101150 when the
// number is not writable.
int var_sysvar_write_int(int32_t n, int64_t i, int64_t value);
int var_sysvar_write_string(int32_t n, int64_t i, const char* text, size_t length);

// Writes the hold counter of key-input slot `slot` from a script: a key that
// is down keeps a positive value (anything else stores 0), a key that is up
// keeps a negative value (anything else stores 0).
void var_set_input_state(int32_t slot, int64_t value);
