// The mouse cursor over the engine's windows.
//
// Showing and hiding are requested and carried out once per frame by the
// input update, so the system's cursor changes at most once a frame.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> cursor_visible;  // the engine believes the cursor is shown
extern std::atomic<uint8_t> cursor_request;  // pending change: 0 none, 1 show, 2 hide

// Asks for the cursor to be shown (when it is believed hidden).
void cursor_request_show();
// Carries out the pending request.
void cursor_apply_request();
// The cursor's auto-hide step of a frame, before the request is carried out.
void cursor_auto_hide_step();
