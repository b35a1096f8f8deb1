// Screen-saver mode: the program carries a screen-saver picture and runs as
// the system's screen saver.
#pragma once
#include <cstdint>

// Set by the appended-data reader when the program file carries a picture.
extern uint8_t screen_saver_mode;
