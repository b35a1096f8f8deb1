#include "shell/saver_mode.h"

// The appended data block is not read yet, so no program runs as a screen
// saver.
uint8_t screen_saver_mode = 0;
