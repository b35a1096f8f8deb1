// What the window commands leave behind for the window procedure.
#pragma once

// Deletes the bitmap that gives window 0 its shape (when there is one).
void wnd_delete_shape_bitmap();
