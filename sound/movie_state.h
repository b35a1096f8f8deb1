// Movie playback state read by the frame tick: while a movie is on screen
// the frames go on but nothing is composed or presented.
#pragma once
#include <atomic>
#include <cstdint>

// 1: movies play through the stream player (settings file), 0: the device player.
extern std::atomic<uint8_t> movies_through_directshow;
// A device-player movie is open.
extern std::atomic<uint8_t> mci_movie_open;
// A stream-player movie is playing.
extern std::atomic<uint8_t> movie_playing;
