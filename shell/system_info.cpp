#include "shell/system_info.h"

uint8_t os_code = 0;
int32_t directx_version = 0;
int32_t desktop_bits = 0;
