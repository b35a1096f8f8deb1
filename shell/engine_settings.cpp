#include "shell/engine_settings.h"

int32_t argument_count = 0;
std::string arguments[kMaxArguments + 1];
uint8_t save_folder_mode = 0;
std::string save_path;
uint8_t centred_startup_window = 0;
