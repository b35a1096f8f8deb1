// The engine-wide record of the message text being typed out.
#pragma once
#include <cstdint>

constexpr int kMessageTextSize = 8192;

struct MessageTextState {
  char text[kMessageTextSize];      // Shift-JIS text bytes, zero-terminated
  uint8_t codes[kMessageTextSize];  // one code per item
  int32_t text_length;              // bytes used in text
  int32_t item_count;               // items used in codes
};

// Allocated at start-up; null before.
extern MessageTextState* message_text_state;

// Allocates the record and its arrays and sets their defaults (start-up): 0,
// or 1 when an allocation fails.
int text_state_create();
