// What each backend supplies to the code shared by both (platform/common).
#pragma once
#include <cstdint>

// Brings the window registered for raise requests forward.
void plat_backend_raise_window(unsigned window_id);
// The error a file step is to fail with (an errno), 0 to carry it out. The
// desktop backend never fails one; the headless one fails the steps a test
// asked for.
int plat_backend_file_fault(int step);

// Audio: called by the shared buffer code before each buffer call (the
// headless backend renders the mix up to the virtual clock there), and after
// each unlock with the bytes that reached the ring from `offset` on (a
// second part when they wrapped to its start).
void plat_backend_audio_sync();
void plat_backend_audio_unlocked(uint32_t buffer, uint32_t offset, const uint8_t* part1, uint32_t size1,
                                 const uint8_t* part2, uint32_t size2);
