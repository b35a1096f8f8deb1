// The message text record in tests.
//
// The engine makes the record once at start-up and keeps it for the whole
// run; a test that makes it frees it again, so the next test's start finds
// none.
#pragma once
#include "layers/message_text_state.h"

inline void text_record_free() {
  delete message_text_state;
  message_text_state = nullptr;
}

// Frees the record when the scope it stands in ends.
struct TextRecordFreedAtScopeEnd {
  ~TextRecordFreedAtScopeEnd() { text_record_free(); }
};
