#include "layers/message_text_state.h"

MessageTextState* message_text_state = nullptr;

// Message text output is not built yet: no record is made, and the system
// variables that read it see none.
int text_state_create() { return 0; }
