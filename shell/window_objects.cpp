#include "shell/window_objects.h"

WindowObject window_objects[4];

namespace {
struct NumberWindows {
  NumberWindows() {
    for (int i = 0; i < 4; ++i) window_objects[i].index = i;
  }
} number_windows;
}  // namespace
