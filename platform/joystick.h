// Joysticks.
//
// A stick reports its first two axes as 0..65535 with 32767 as the centre
// and up to 32 buttons. Sticks are numbered from 0 in the order the host
// finds them; a stick plugged in later takes the next number.
//
// Desktop: SDL's game-controller interface for the sticks it knows (the
// left stick and the buttons in SDL's order), its joystick interface for the
// others (axes 0 and 1, buttons 0..31); SDL's -32768..32767 becomes
// v + 32767, clamped to 0..65535, so that a centred axis reads 32767.
// Headless: sticks a test sets (see platform/headless/headless.h).
#pragma once
#include <cstdint>

struct PlatJoystickState {
  uint32_t x = 0x7FFF;
  uint32_t y = 0x7FFF;
  uint32_t buttons = 0;  // bit b: button b is down
};

// How many sticks the host can serve (whether or not they are plugged in);
// 0 when it has no joystick support.
int plat_joystick_capacity();
// Reads stick `index`; false when it does not answer (absent).
bool plat_joystick_read(int index, PlatJoystickState* out);
