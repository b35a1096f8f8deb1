// Composition: a group's canvas redrawn over its dirty rectangle from its
// children, each child's rows split over the worker pool as the layer blend
// jobs; and the per-window frame step.
//
// Only the dirty rectangle is cleared and drawn; a top-most opaque child
// that covers all of it spares the clear and everything below it. Runs on
// the thread that runs the frame tick; rule_weight_table and the job blocks
// are written only between batches.
#pragma once
#include <cstdint>

struct ObjectNode;
struct LayerRecord;

// What is drawn of one child: the first child pixel, where it lands in the
// parent, and the size of the drawn part.
struct LayerClipValues {
  int32_t source_x, source_y;
  int32_t destination_x, destination_y;
  int32_t width, height;
};

// Overlap bits of a child against the parent's dirty rectangle.
enum : int {
  kOverlapTop = 1,     // the child starts above it
  kOverlapBottom = 2,  // the child ends below it
  kOverlapLeft = 4,    // the child starts left of it
  kOverlapRight = 8,   // the child ends right of it
};

// The part of the child's rectangle inside the parent's dirty rectangle. The
// overlap case only says which bounds cut; every case gives this
// intersection.
LayerClipValues layer_clip_child(const LayerRecord& parent, const LayerRecord& child, int overlap_case);

// Fills rule_weight_table for a child's rule level, softness and opacity.
void layer_fill_rule_weights(int32_t level, int32_t softness, int32_t opacity);

// Composes the group's canvas over its dirty rectangle; `nested` is 0 for a
// window's root and 1 otherwise. 0, or -1 after a numbered message (a rule
// layer of another size: 100310; a rule path that cannot be normalised).
int layer_compose(ObjectNode* group, int nested);

// The frame step of window object `window_index` (0..3): when the window is
// visible and shows a visible layer, sets its present mark and composes the
// layer when it needs it. -1 when composition failed, else quit_requested.
int layer_compose_window(int window_index);
