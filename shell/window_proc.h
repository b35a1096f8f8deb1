// The window procedure: the engine's handling of window messages.
#pragma once
#include <cstdint>

#include "platform/window.h"

int64_t wnd_proc(const PlatMessage& m);
