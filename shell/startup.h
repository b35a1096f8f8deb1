// Start-up sequence.
#pragma once
#include <string>

// Brings the engine from a bare process to a running game: 0 to run the
// main loop, any other value to go straight to the shut-down.
int app_start();
// Binds the shell's script commands into the command handler table.
void app_bind_shell_handlers();
// Shows a plain message box on the main thread, from whichever thread asks.
int app_message_box_on_main(const std::string& caption, const std::string& text, int style);
// Starts the game-loop thread when the engine configuration asks for it.
void app_start_game_thread();
