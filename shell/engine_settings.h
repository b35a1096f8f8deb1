// Engine settings from the player's settings file ("qncfg.dat"), the
// save-folder file ("qnsfs.dat") and the command line.
#pragma once
#include <cstdint>
#include <string>

// Command-line arguments: [0] the program as started, [1..8] the arguments
// in order (Shift-JIS); slots beyond argument_count hold the empty string.
constexpr int kMaxArguments = 8;
extern int32_t argument_count;  // 0..8
extern std::string arguments[kMaxArguments + 1];
// The argument vector the process was started with (kept by the entry).
extern int program_argc;
extern char** program_argv;

// Settings of "qncfg.dat" that the shell reads (the drawing method, the
// scale mode and movie playback live with the subsystems that use them).
extern uint8_t use_sse;
extern uint8_t use_sse2;
extern uint8_t worker_cap;                        // most worker threads: 4, or 1 without multicore use
extern uint8_t caption_double_click_resets_size;  // 0: a caption double-click maximises
// Start-up placement of the main window: 0 as at the last exit, 1 centred at
// normal size.
extern uint8_t centred_startup_window;
extern uint8_t composition_off;  // turn desktop composition off while running

// Where save data goes: 0 game folder, 1 application data, 2 documents,
// 3 "My Games" in documents.
extern uint8_t save_folder_mode;
// Folder for save-data files (host path ending in '/'; relative to the work
// folder in mode 0).
extern std::string save_path;

// Names the save folder is made of.
inline constexpr const char kSaveMakerName[] = "TOVRANE";
inline constexpr const char kSaveGameName[] = "velantrine";
// Bytes of each settings file that are read.
constexpr size_t kSettingsFileSize = 128;

// Copies the process's arguments into `arguments`.
void app_copy_arguments();
// Reads "qncfg.dat" of the game folder into the settings; 0 always. Without
// the file every setting keeps its default.
int app_read_settings();
// Reads the save-folder mode from "qnsfs.dat" and builds `save_path`; 0.
int app_read_save_folder();
// Puts every setting of this file (and those the settings file feeds
// elsewhere) back to its built-in default.
void engine_settings_defaults();
