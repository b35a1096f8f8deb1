// Process-wide state that every subsystem and thread uses.
//
// The application shell drives both: it sets `quit_requested` when the
// engine is to end and runs the program's life around `engine_lock`. They are
// defined down here so that every subsystem can reach them.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

// 0 while the engine runs; non-zero once it is to end. Nothing clears it.
// Written and polled by several threads, hence atomic.
extern std::atomic<uint8_t> quit_requested;

// The engine's one lock; a thread that holds it may take it again.
extern std::recursive_mutex engine_lock;
