#include "shell/tray_icon.h"

// The tray icon is not built yet: it is never shown, so there is nothing to
// remove.
void tray_remove() {}
