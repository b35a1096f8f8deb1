// The GPU device that draws the picture when the settings ask for it.
#pragma once
#include <atomic>
#include <cstdint>

// Set when the display mode or the window state changed: the next
// presentation rebuilds the device.
extern std::atomic<uint8_t> d3d_reset_pending;

// Creates the device, its states and the screen effect: 0, or 1 when it
// cannot (the caller falls back to CPU drawing).
int d3d_init();
// Releases everything d3d_init made. 0.
int d3d_release_all();

// Presents the main window's picture (the root layer's pixels, stride
// logical width x 4) through the GPU: 0 when presented or skipped, -1 on a
// failure after which the caller switches to CPU drawing. The GPU drawing
// path sets it; until then it holds d3d_present_frame, which has no device
// and presents nothing.
extern int (*d3d_present_frame_hook)(const uint8_t* pixels);
int d3d_present_frame(const uint8_t* pixels);
