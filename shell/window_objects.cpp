#include "shell/window_objects.h"

WindowObject window_objects[4] = {{0}, {1}, {2}, {3}};
