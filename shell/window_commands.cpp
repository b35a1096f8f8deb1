#include "shell/window_commands.h"

// Window shapes come with the window commands; until then there is no shape
// bitmap to delete.
void wnd_delete_shape_bitmap() {}
