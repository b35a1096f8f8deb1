#include "script/save_data.h"

// Save data is not built yet: no buffer is ever pending.
void save_free_buffer_slots(int) {}
