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

// Movie players: tears a stream-player movie down; closes a device-player
// movie (both also at the exit clean-up).
void movie_dshow_release();
void movie_mci_close();
// Takes the stream player's pending events; true when one of them ends the
// movie (completed or aborted by the user).
bool movie_dshow_take_end_events();
// Places the movie window and the Flash window after the main window's
// drawing size changed, by the scale factors from the logical size.
void movie_follow_window_scale(double scale_x, double scale_y);
void flash_follow_window_scale(double scale_x, double scale_y);
// Drops the Flash control and destroys its window (exit clean-up).
int flash_release_control();
void flash_destroy_window();
