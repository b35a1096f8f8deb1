/*
 * Answers the engine's questions about the host: local time, calendar time, memory and processor
 * count. Each call asks the system afresh and keeps nothing between calls, and failures turn into
 * zeros or a fallback value instead of an error.
 */
#include "platform/system_status.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

void plat_local_time(PlatLocalTime* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm parts{};
  localtime_r(&seconds, &parts);
  out->year = static_cast<uint16_t>(parts.tm_year + 1900);
  out->month = static_cast<uint16_t>(parts.tm_mon + 1);
  out->day_of_week = static_cast<uint16_t>(parts.tm_wday);
  out->day = static_cast<uint16_t>(parts.tm_mday);
  out->hour = static_cast<uint16_t>(parts.tm_hour);
  out->minute = static_cast<uint16_t>(parts.tm_min);
  out->second = static_cast<uint16_t>(parts.tm_sec);
  // Taken from the same clock reading as the seconds, so the two cannot disagree across a second's
  // boundary.
  out->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

int64_t plat_calendar_time() { return static_cast<int64_t>(std::time(nullptr)); }

namespace {

// A "Name: value kB" line of /proc/meminfo, in bytes; 0 when absent.
uint64_t meminfo_bytes(const char* name) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t value = 0;
  size_t name_length = std::strlen(name);
  while (std::fgets(line, sizeof line, f)) {
    // The colon check demands the whole name: "Mem" does not match "MemTotal:".
    if (std::strncmp(line, name, name_length) == 0 && line[name_length] == ':') {
      unsigned long long kb = 0;
      if (std::sscanf(line + name_length + 1, "%llu", &kb) == 1) value = kb * 1024;
      break;
    }
  }
  std::fclose(f);
  return value;
}

}  // namespace

void plat_memory_status(PlatMemoryStatus* out) {
  struct sysinfo info {};
  uint64_t total = 0;
  if (sysinfo(&info) == 0) total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  uint64_t available = meminfo_bytes("MemAvailable");
  // Without a MemAvailable line, free memory stands in; it leaves out most reclaimable cache, so
  // the load reads higher.
  if (available == 0 && total != 0) available = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  out->total_physical = total;
  out->available_physical = available;
  // The available > total test keeps the unsigned subtraction from wrapping. With 8 GiB total and
  // 2 GiB available the load is 75.
  out->memory_load = total == 0 || available > total ? 0 : static_cast<uint32_t>((total - available) * 100 / total);
}

int plat_processor_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n > 255 ? 255 : n);
}
