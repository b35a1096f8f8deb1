#include "platform/clock.h"

#include <atomic>

#include "platform/headless/headless_state.h"

namespace {
std::atomic<uint32_t> now{0};
std::atomic<uint64_t> slept{0};
std::atomic<uint64_t> sleeps{0};
}  // namespace

uint32_t plat_time_ms() { return now.load(); }

// Sleeping moves the virtual clock on by the requested time at once.
void plat_sleep_ms(uint32_t ms) {
  now.fetch_add(ms);
  slept.fetch_add(ms);
  sleeps.fetch_add(1);
}

void plat_headless_set_time(uint32_t ms) { now = ms; }
void plat_headless_advance(uint32_t ms) { now.fetch_add(ms); }
uint64_t plat_headless_slept_total() { return slept.load(); }
uint64_t plat_headless_sleep_calls() { return sleeps.load(); }

void headless_reset_clock() {
  now = 0;
  slept = 0;
  sleeps = 0;
}
