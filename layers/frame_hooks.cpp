#include "layers/frame_hooks.h"

// No layer tree exists yet: nothing is pending, dirty or composed.
void layer_frame_apply_pending() {}
int layer_compose_window(int) { return 0; }
void layer_frame_reset_dirty() {}
void layer_mark_whole_dirty(ObjectNode*) {}
void layer_mark_composed(ObjectNode*) {}
bool layer_shape_view(ObjectNode*, ShapeLayerView*) { return false; }
