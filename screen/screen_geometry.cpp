#include "screen/screen_geometry.h"

int32_t monitor_width = 0;
int32_t monitor_height = 0;
