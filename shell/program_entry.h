// Program entry, single instance and the main loop.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

struct PlatLock;

extern std::atomic<uint8_t> app_running;  // the main loop runs while set
extern uint8_t restart_requested;         // start the program again after the clean-up
extern std::atomic<int8_t> game_thread_state;  // -1 never started, 0 runs, 1 finished

// Host path of the running program file, in its real case (for restarting).
extern std::string program_path;
// Identity of this game: the real path of the program file as seen from the
// game folder, in its real case, '/' turned into ':'. Names the per-game lock
// and the main window's class.
extern std::string instance_name;
// The game folder (host path, ending in '/'); made current at entry.
extern std::string program_folder;
extern std::string appdata_folder;
extern std::string documents_folder;
// The per-game lock held for the whole run.
extern PlatLock* instance_lock;

// The process entry: arguments as main() got them; returns the exit code.
int app_win_main(int argc, char** argv);
// What app_start returned in the last run of the entry (0: the main loop
// ran), or app_start_not_run when the entry ended before it (another copy
// of the game runs, or is starting at the same moment).
constexpr int app_start_not_run = -1000;
extern int app_start_result;
void app_init_paths();
// Sets the quit flag and asks the main window to close without asking.
void app_request_quit();
// The game-loop thread: ticks until a tick asks to quit.
void app_game_thread();
// Pumps waiting messages into the window procedure; false once WM_QUIT came.
bool app_pump_messages();
// The main loop (step 10 of the entry): returns when WM_QUIT is retrieved.
void app_main_loop();
// wparam of the last message retrieved: the exit code.
int app_last_exit_code();
// Name of the per-game lock for an instance name.
std::string app_instance_lock_name(const std::string& instance);

// Script command: ends the engine; argument 0 non-zero restarts it.
int cmd_exit();
