// Fonts and text styles.
#pragma once

// Builds the list of the system's font faces and gives the eight text slots
// their first face (start-up). 0.
int font_init_list();
