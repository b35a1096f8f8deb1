// State the start-up sequence sets for the rest of the run.
#pragma once
#include <cstdint>
#include <string>

#include "platform/system_status.h"

// Folder from which the game's files are read and into which scripts write
// (host path, ending in '/').
extern std::string work_folder;
// 1 when a probe file cannot be created in the work folder.
extern uint8_t work_folder_not_writable;
// Local time of the start.
extern PlatLocalTime start_time;
