/*
 * Defines the lock and the drop state it guards, initially empty.
 */
#include "shell/dropped_files.h"

std::mutex dropped_files_lock;
int32_t dropped_file_count = 0;
std::vector<std::string> dropped_files;
