// One interpreter pass over the task tree.
#pragma once
#include <cstdint>

// Runs every enabled, running task once; non-zero asks the engine to quit.
uint8_t vm_run_pass();
