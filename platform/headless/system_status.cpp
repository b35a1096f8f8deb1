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
  processor_count = count < 1 ? 1 : count;
}
