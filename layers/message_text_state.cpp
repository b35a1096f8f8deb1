#include "layers/message_text_state.h"

MessageTextState* message_text_state = nullptr;
