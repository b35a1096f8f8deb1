/*
 * Serves a settable clock, memory status and processor count, all guarded by status_lock.
 */
#include <mutex>

#include "platform/headless/headless_system_status.h"

namespace {

std::mutex status_lock;

PlatLocalTime default_time() {
  PlatLocalTime t;
  t.year = 2000;
  t.month = 1;
  t.day_of_week = 6;
  t.day = 1;
  return t;
}

PlatLocalTime local_time = default_time();
PlatMemoryStatus memory_status;
int processor_count = 1;

}  // namespace

void plat_local_time(PlatLocalTime* out) {
  std::lock_guard<std::mutex> hold(status_lock);
  *out = local_time;
}

int64_t plat_calendar_time() {
  PlatLocalTime t;
  // Takes a copy under the lock, so the arithmetic below works on one consistent time.
  plat_local_time(&t);
  // Days from 1970-01-01 to the date, counting March-based years so that the
  // leap day ends a year.
  int64_t y = static_cast<int64_t>(t.year) - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too, as plain division would round towards zero.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t year_of_era = y - era * 400;
  int64_t month = t.month > 2 ? t.month - 3 : t.month + 9;
  int64_t day_of_year = (153 * month + 2) / 5 + t.day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 2000-01-01, y is 1999, era 4, year_of_era 399, day_of_year 306 and day_of_era 146037,
  // which gives 584388 + 146037 - 719468 = 10957 days. No time zone offset is applied.
  int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

void plat_memory_status(PlatMemoryStatus* out) {
  std::lock_guard<std::mutex> hold(status_lock);
  *out = memory_status;
}

void plat_headless_set_local_time(const PlatLocalTime& time) {
  std::lock_guard<std::mutex> hold(status_lock);
  local_time = time;
}

void plat_headless_set_memory_status(const PlatMemoryStatus& status) {
  std::lock_guard<std::mutex> hold(status_lock);
  memory_status = status;
}

int plat_processor_count() {
  std::lock_guard<std::mutex> hold(status_lock);
  return processor_count;
}

void plat_headless_set_processor_count(int count) {
  std::lock_guard<std::mutex> hold(status_lock);
  // Counts below 1 become 1, so callers may divide by the result.
  processor_count = count < 1 ? 1 : count;
}
