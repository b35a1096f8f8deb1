#include "sound/movie_state.h"

std::atomic<uint8_t> movies_through_directshow{1};
std::atomic<uint8_t> mci_movie_open{0};
std::atomic<uint8_t> movie_playing{0};

// No movie or Flash player is built yet: nothing is ever open, so there is
// nothing to release, place or end.
void movie_dshow_release() {}
void movie_mci_close() {}
bool movie_dshow_take_end_events() { return false; }
void movie_follow_window_scale(double, double) {}
void flash_follow_window_scale(double, double) {}
int flash_release_control() { return 0; }
void flash_destroy_window() {}
