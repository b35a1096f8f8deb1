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

// Marks the calling thread as one that runs in step with the clock (true)
// or no longer (false; call it before the thread ends). Desktop: nothing
// changes. Headless: the thread's sleeps wait until other threads have
// moved the virtual clock to its wake time, and a thread that moves the
// clock waits while a paced thread runs, so that such a thread always sees
// the same times whatever the host's scheduling. A thread that moves the
// clock must not hold a lock that a paced thread waits for.
void plat_clock_pace_thread(bool paced);
