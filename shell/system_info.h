// Facts about the machine, taken once at start-up.
#pragma once
#include <cstdint>

extern uint8_t os_code;          // release code of the operating system; 0 until known
extern int32_t directx_version;  // major version of the graphics interface, 0 when none
extern int32_t desktop_bits;     // colour depth of the primary display in bits per pixel
