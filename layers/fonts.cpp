#include "layers/fonts.h"

// Fonts are not built yet: there is no font list to fill.
int font_init_list() { return 0; }
