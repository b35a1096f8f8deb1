#include "sound/movie_state.h"

std::atomic<uint8_t> movies_through_directshow{0};
std::atomic<uint8_t> mci_movie_open{0};
std::atomic<uint8_t> movie_playing{0};
