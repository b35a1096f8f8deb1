/*
 * Defines the one shared quit flag and lock.
 */
#include "core/process_state.h"

// Constant-initialised, so readable before dynamic initialisers run.
std::atomic<uint8_t> quit_requested{0};
EngineLock engine_lock;
