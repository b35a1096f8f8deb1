// What the frame tick asks of the layer tree each frame.
#pragma once

// Applies pending visibility and opacity changes over the whole layer tree.
void layer_frame_apply_pending();
// Composes the shown layers of window object 0..3 over their dirty
// rectangles; non-zero ends the tick with quit.
int layer_compose_window(int window_index);
// Resets the dirty bookkeeping of the whole layer tree after presentation.
void layer_frame_reset_dirty();
