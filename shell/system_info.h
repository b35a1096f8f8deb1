// Facts about the machine, taken once at start-up.
#pragma once
#include <cstdint>

extern uint8_t os_code;          // release code of the operating system; 0 until known
extern int32_t directx_version;  // major version of the graphics interface, 0 when none
extern int32_t desktop_bits;     // colour depth of the primary display in bits per pixel
extern int8_t processor_count;   // processors the system reports (low 8 bits)
// The primary display: size and refresh rate (Hz, 0 unknown).
extern int32_t desktop_width;
extern int32_t desktop_height;
extern int32_t desktop_refresh;

// Start-up: the release code, the processors and the worker count, the
// primary display and the monitors. 0.
int sys_collect_info();
// The release code: 255 (a system the code table does not list, which
// counts as recent).
int sys_os_code();
// Major version of the graphics interface the GPU path stands in for.
int sys_get_directx_version();
// The environment report of GPU drawing: deletes ".\info.txt"; the report
// goes to the trace sink. 0.
int sys_write_env_report();
// Turns desktop composition off: -1, there is no composition switch here.
int sys_disable_composition();
