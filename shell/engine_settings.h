// Engine settings from the player's settings file, the save-folder file and
// the command line.
#pragma once
#include <cstdint>
#include <string>

// Command-line arguments: [0] the program as started, [1..8] the arguments
// in order; slots beyond argument_count hold the empty string.
constexpr int kMaxArguments = 8;
extern int32_t argument_count;  // 0..8
extern std::string arguments[kMaxArguments + 1];

// Where save data goes: 0 game folder, 1 application data, 2 documents,
// 3 "My Games" in documents.
extern uint8_t save_folder_mode;
// Folder for save-data files (host path, ending in '/').
extern std::string save_path;
// Start-up placement of the main window: 0 as at the last exit, 1 centred at
// normal size.
extern uint8_t centred_startup_window;
