// The layer command (script command 1): creates a layer from an image, as a
// second name of an existing layer or as a group with a blank canvas, loads
// images into it and changes how and where it is drawn.
#pragma once
#include <cstdint>

// Handler of command slot 1: 0 to go on, -1 after an error (its message or
// box has been shown).
int cmd_layer();
// Order-key arithmetic: 0 (=) the value, 1 (+=) old + value, 2 (-=) the
// greater of old - value and the minimum, 3 (*=) the greater of old * value
// and the minimum, 4 (/=) the old key for a value of 0, else the greater of
// old / value and the minimum; any other operator keeps the old key. Signed
// 64-bit arithmetic that wraps.
int64_t layer_apply_key_operator(uint8_t op, int64_t old_key, int64_t value, int64_t minimum);
// Binds the layer commands into the command handler table and gives save
// data its access to the layer tree.
void layer_bind_handlers();
