/*
 * Supplies monotonic milliseconds and a sleep that continues after signals.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

uint32_t plat_time_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned differences survive that.
  return static_cast<uint32_t>(ms);
}

void plat_sleep_ms(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void plat_clock_pace_thread(bool) {}
