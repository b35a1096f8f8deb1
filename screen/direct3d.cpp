#include "screen/direct3d.h"

std::atomic<uint8_t> d3d_reset_pending{0};

// No GPU drawing path is built yet: the device cannot be created, so the
// caller falls back to CPU drawing.
int d3d_init() { return 1; }
// Nothing is created, so nothing is released.
int d3d_release_all() { return 0; }

// Without a device nothing is presented.
int d3d_present_frame(const uint8_t*) { return 0; }
int (*d3d_present_frame_hook)(const uint8_t* pixels) = d3d_present_frame;
