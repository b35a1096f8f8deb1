// Geometry of the main window's screen.
#pragma once
#include <cstdint>

// Size of the monitor that holds the main window, in pixels.
extern int32_t monitor_width;
extern int32_t monitor_height;
