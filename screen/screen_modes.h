// Switching the main window between window mode and full screen.
#pragma once

// Leaves full screen: the display mode and the window style come back. 0.
int scr_enter_window_mode();
