// Exit clean-up.
#pragma once

// Ends the engine's threads and releases what start-up made.
void app_exit_cleanup();
// Waits until the game-loop thread, if it ran, has finished.
void app_join_game_thread();
