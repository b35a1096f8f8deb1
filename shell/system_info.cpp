#include "shell/system_info.h"

#include <cstdio>

#include "pixel/worker_pool.h"
#include "platform/host_fs.h"
#include "platform/system_status.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "screen/screen_geometry.h"
#include "shell/engine_settings.h"

uint8_t os_code = 0;
int32_t directx_version = 0;
int32_t desktop_bits = 0;
int8_t processor_count = 1;
int32_t desktop_width = 0;
int32_t desktop_height = 0;
int32_t desktop_refresh = 0;

// Linux has no release number in the code table, so it reads as a system
// the table does not know: recent, never refused.
int sys_os_code() { return 255; }

// The GPU drawing path stands in for version 9 of the graphics interface.
int sys_get_directx_version() { return 9; }

int sys_collect_info() {
  int code = sys_os_code();
  os_code = static_cast<uint8_t>(code < 0 ? 255 : code);
  processor_count = static_cast<int8_t>(plat_processor_count() & 0xFF);
  worker_count = static_cast<uint8_t>(work_pool_size(processor_count, worker_cap != 1));
  PlatDisplayInfo d;
  plat_display_info(&d);
  monitor_width = d.width;
  monitor_height = d.height;
  desktop_bits = d.bits;
  desktop_width = d.width;
  desktop_height = d.height;
  desktop_refresh = d.refresh;
  scr_enum_monitors();
  return 0;
}

int sys_write_env_report() {
  std::string report = plat_fs_find("info.txt");
  if (!report.empty()) std::remove(report.c_str());
  char line[160];
  std::snprintf(line, sizeof line, "os %d, processors %d, workers %d, graphics %d, display %dx%dx%d %d Hz", os_code,
                processor_count, worker_count, directx_version, desktop_width, desktop_height, desktop_bits,
                desktop_refresh < 60 ? -1 : desktop_refresh);
  plat_trace(line);
  return 0;
}

int sys_disable_composition() { return -1; }
