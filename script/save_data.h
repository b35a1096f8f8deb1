// Save data: the buffers of entries waiting to be written.
#pragma once

// -1 frees every pending buffer; otherwise the buffer of slot index + 1.
void save_free_buffer_slots(int index);
