// The key-input table: per slot, how many frames a key has been held or
// released and how often it was pressed.
//
// Slots: 0 any key; 1, 2, 4 the left, right and middle mouse button; 5, 6
// the wheel forward and backward; 7 mouse movement; 8..255 virtual-key
// codes; 384 + 36 j + k joystick j (k 0 up, 1 down, 2 left, 3 right, 4 + b
// button b).
#pragma once
#include <cstdint>

constexpr int kKeySlots = 1024;
constexpr int kJoystickFirstSlot = 384;
constexpr int kJoystickSlotStride = 36;

struct KeyInputState {
  uint8_t current[kKeySlots];     // bit 7 set: down this frame
  uint8_t transition[kKeySlots];  // 0 up, 2 down
  int64_t hold[kKeySlots];        // >0 frames down, <0 frames up, 0 never seen
  int64_t press[kKeySlots];       // transitions to down
};

extern KeyInputState key_input_state;
