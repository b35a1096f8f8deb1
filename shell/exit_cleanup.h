// Exit clean-up.
#pragma once

// Ends the engine's threads and releases what start-up made, in an order
// that keeps the threads from touching what is being released.
void app_exit_cleanup();
// Waits until the game-loop thread, if it ran, has finished.
void app_join_game_thread();
// The timer period of the run ends.
void app_timer_period_end();
// Frees the surfaces of the eight text slots.
void app_release_text_surfaces();
