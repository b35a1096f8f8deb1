// What each backend supplies to the code shared by both (platform/common).
#pragma once

// Brings the window registered for raise requests forward.
void plat_backend_raise_window(unsigned window_id);
// The error a file step is to fail with (an errno), 0 to carry it out. The
// desktop backend never fails one; the headless one fails the steps a test
// asked for.
int plat_backend_file_fault(int step);
