// Menus of the scripts.
#pragma once
#include <cstdint>

// Shows the pop-up of menu set `set` at screen position (x, y) and returns
// the command id chosen, 0 when none was.
uint32_t menu_track_popup(int set, int x, int y);
// Makes the menu tree of a starting engine: its root, `menu_folder` "M0" and
// the group "M0" (order key 0). 0, or -1 after a message.
int menu_create_root_tree();
// Creates the menu-bar window of full screen (start-up).
void menu_create_bar_window();
// Destroys the menu handles of a set (0 window menu bar, 1 pop-up, 2 tray).
void menu_destroy_set(int set);
