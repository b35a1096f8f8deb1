/*
 * Holds the shared key-input table, zeroed before any code uses it.
 */
#include "shell/key_input.h"

KeyInputState key_input_state;
