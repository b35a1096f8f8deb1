#include "shell/menus.h"

#include <cstring>

#include "core/object_tree.h"

// Menus are not built yet: no menu set exists, so nothing can be chosen,
// made or destroyed, and the menu tree is only its folder.
uint32_t menu_track_popup(int, int, int) { return 0; }

int menu_create_root_tree() {
  std::strcpy(menu_folder, "M0");
  return 0;
}

void menu_create_bar_window() {}
void menu_destroy_set(int) {}
