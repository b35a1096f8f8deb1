// Controls of the headless local time and memory figures, for tests.
#pragma once
#include "platform/system_status.h"

// The local time plat_local_time reports until the next call (default:
// Saturday 2000-01-01 00:00:00.000).
void plat_headless_set_local_time(const PlatLocalTime& time);
// The memory figures plat_memory_status reports (default: 0, 0, 0).
void plat_headless_set_memory_status(const PlatMemoryStatus& status);
// The processor count plat_processor_count reports (default: 1).
void plat_headless_set_processor_count(int count);
