// Keyboard, mouse and joystick state.
#pragma once

// Main thread, every turn of the main loop: takes the input snapshot.
void app_input_capture();
// Frame tick, once per frame: turns the snapshot into the frame's key states.
void input_update_frame();
