// The four game windows (0 the main window, 1 to 3 sub-windows).
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

struct WindowObject {
  int32_t index = 0;
  int32_t logical_width = 640;
  int32_t logical_height = 480;
  uint8_t visible = 0;     // 1: shown with the first composed frame
  uint8_t close_mode = 0;  // 2: close without asking
  int32_t mouse_x = 0;     // the cursor in the window's logical coordinates
  int32_t mouse_y = 0;
  std::string title;       // Shift-JIS
  PlatWindowId handle = 0;
};

extern WindowObject window_objects[4];
