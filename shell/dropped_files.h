// Names of the files of the last drop on the main window (Shift-JIS).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern int32_t dropped_file_count;
extern std::vector<std::string> dropped_files;
