// SDL's keys as Windows virtual-key codes, which scripts see as key numbers.
//
// Letters follow the keyboard layout (the key that types 'q' is VK 'Q' on
// every layout), as the virtual keys of a Windows layout do; every other key
// is known by its position (SDL's scancode), with the codes a US layout
// gives, plus the keys of a Japanese 106/109 keyboard. The keypad's digit
// and point keys give their digit codes with Num Lock on and the cursor-key
// codes with it off.
#pragma once
#include <cstdint>

// The code a key press reports (0 for keys without one). Shift, Ctrl and Alt
// report 16, 17 and 18, whichever side.
uint32_t plat_virtual_key(int scancode, int keycode, bool num_lock);
// The side-specific code of a Shift, Ctrl or Alt key (160..165), else 0.
uint32_t plat_sided_virtual_key(int scancode);
