// Millisecond clock and sleeping.
//
// The clock counts milliseconds in 32 bits and wraps about every 49.7 days;
// every wait and pacing comparison subtracts two readings as unsigned 32-bit
// values so that it survives the wrap.
//
// Desktop: CLOCK_MONOTONIC truncated to 32 bits. Headless: a virtual clock
// that only moves when a test sets it or when plat_sleep_ms is called, which
// advances it by the requested time instead of sleeping.
#pragma once
#include <cstdint>

uint32_t plat_time_ms();
void plat_sleep_ms(uint32_t ms);
