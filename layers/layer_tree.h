// The layer tree: its start-up shape, the dirty bookkeeping that script
// commands leave behind, the per-frame pending changes and reset, group
// creation, swapping two layers, and freeing layer nodes.
//
// A leaf holds an image; a group (folder node) holds a canvas into which its
// visible children are drawn in ascending key order. A change records the
// affected rectangle in the parent group and marks the group as needing
// composition; once per frame the composer (layer_compose.h) redraws what is
// dirty and the reset clears the bookkeeping after presentation.
//
// Rectangles are inclusive pixel bounds held as signed 64-bit values; a
// child's rectangle in its parent is (x, y, x + width - 1, y + height - 1)
// from the low 32 bits of x and y. Used on the thread that runs the frame
// tick.
#pragma once
#include <cstdint>

struct ObjectNode;
struct LayerRecord;

// The record of a layer node, or null.
LayerRecord* layer_record_of(const ObjectNode* node);

// Builds the start-up tree: `layer_tree_root` (nameless, a zero-filled record
// of window 0's logical size at (0, 0)) and below it the group "W0" (key 1)
// with a cleared canvas of that size, which window 0 shows; `layer_folder`
// becomes "W0". A tree made before is freed first. 0, or -1 after a message.
int layer_create_root_tree();

// Frees one layer node: windows that show it forget it, its record loses one
// reference (released at 0), then the node is unlinked and freed. Children
// are not touched.
void layer_free_node(ObjectNode* node);
// Frees every child of the node, depth first.
void layer_free_children(ObjectNode* node);
// layer_free_children, then layer_free_node of the node itself.
void layer_free_subtree(ObjectNode* node);

// Records the node's rectangle as dirty in its parent, the parent's in the
// grandparent, and so on up to the root. 0 (also for a null node).
int layer_invalidate(ObjectNode* node);
// Marks the node and every ancestor as needing composition and marks each
// one's whole canvas dirty. 0.
int layer_grow_dirty_to_root(ObjectNode* node);
// Applies pending visibility and opacity in the sibling list that starts at
// `first` and, recursively, in every group's children; a changed layer is
// invalidated.
void layer_apply_pending(ObjectNode* first);
// Resets the dirty bookkeeping of the list and, recursively, of every
// group's children: counts, flags and an empty update rectangle.
void app_reset_dirty_rects(ObjectNode* first);

// Creates a group layer at `path` (resolved from `layer_tree_root`) with a
// cleared width x height canvas, inserted by `order_key`, and marks it dirty
// up to the root. Its record, or null after a message (900020 no path, the
// folder's message, 100010 / 104030 for the canvas).
LayerRecord* layer_create_group(const char* path, int64_t width, int64_t height, int64_t order_key);
// The same, giving the new node.
ObjectNode* layer_create_group_node(const char* path, int64_t width, int64_t height, int64_t order_key);

// Exchanges two layers: both are invalidated, then their order keys and
// their names; mode 1 also x and y, mode 2 also visibility, opacity, rule
// level, rule softness and blend mode. Nothing when either is null. 0.
int layer_swap(ObjectNode* a, ObjectNode* b, int mode);
// Gives each node the other's order key (re-inserting both). 1, or 0 when
// either is null.
int layer_swap_order_keys(ObjectNode* a, ObjectNode* b);
