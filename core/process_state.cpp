#include "core/process_state.h"

std::atomic<uint8_t> quit_requested{0};
std::recursive_mutex engine_lock;
