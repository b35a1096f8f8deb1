// What each backend supplies to the code shared by both (platform/common).
#pragma once

// Brings the window registered for raise requests forward.
void plat_backend_raise_window(unsigned window_id);
