// Names of the files of the last drop on the main window (Shift-JIS).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The window procedure replaces them on the main thread while scripts read
// them on the thread that runs the frame ticks: both hold the lock.
extern std::mutex dropped_files_lock;
extern int32_t dropped_file_count;
extern std::vector<std::string> dropped_files;
