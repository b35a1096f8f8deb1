// What the frame tick asks of the layer tree each frame.
#pragma once
#include <cstdint>

struct ObjectNode;

// Applies pending visibility and opacity changes over the whole layer tree.
void layer_frame_apply_pending();
// Composes the shown layers of window object 0..3 over their dirty
// rectangles; non-zero ends the tick with quit.
int layer_compose_window(int window_index);
// Resets the dirty bookkeeping of the whole layer tree after presentation.
void layer_frame_reset_dirty();
// Marks a layer's whole area for redrawing (a repaint of its window), and
// the layer as composed once it was drawn.
void layer_mark_whole_dirty(ObjectNode* layer);
void layer_mark_composed(ObjectNode* layer);

// What the shape drag of a window looks at: the shape layer's pixels (BGRA,
// stride bytes per row), its size and the summed positions of the layer and
// its named ancestors.
struct ShapeLayerView {
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t width = 0, height = 0;
  int32_t origin_x = 0, origin_y = 0;
};
// The view of a shape layer; false when it has no pixels.
bool layer_shape_view(ObjectNode* layer, ShapeLayerView* out);
