/*
 * Holds state that app_start fills in.
 */
#include "shell/startup_state.h"

// While empty, app_probe_writable tests the base folder instead.
std::string work_folder;
uint8_t work_folder_not_writable = 0;
PlatLocalTime start_time;
