// Local time and memory figures of the host, as the scripts see them.
//
// Desktop: the real local time (CLOCK_REALTIME through localtime_r) and the
// kernel's memory figures. Headless: values a test sets (see
// platform/headless/headless_system_status.h).
#pragma once
#include <cstdint>

// A local time broken into its parts, as a calendar shows it.
struct PlatLocalTime {
  uint16_t year = 0;         // full year, e.g. 2024
  uint16_t month = 0;        // 1..12
  uint16_t day_of_week = 0;  // 0 Sunday .. 6 Saturday
  uint16_t day = 0;          // 1..31
  uint16_t hour = 0;         // 0..23
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

void plat_local_time(PlatLocalTime* out);
// The calendar time: seconds since 1970-01-01 00:00 UTC. Headless: the local
// time plat_local_time reports, read as UTC, so a run never depends on the
// host's clock.
int64_t plat_calendar_time();

struct PlatMemoryStatus {
  uint32_t memory_load = 0;         // percent of physical memory in use
  uint64_t total_physical = 0;      // bytes
  uint64_t available_physical = 0;  // bytes
};

void plat_memory_status(PlatMemoryStatus* out);

// Number of processors the system reports (at least 1).
int plat_processor_count();
