#include "shell/input.h"

// No key states are kept yet: nothing to capture or update.
void app_input_capture() {}
void input_update_frame() {}
