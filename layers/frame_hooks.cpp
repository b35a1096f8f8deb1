#include "layers/frame_hooks.h"

#include "core/object_tree.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"

void layer_frame_apply_pending() {
  if (layer_tree_root) layer_apply_pending(layer_tree_root->first_child);
}

void layer_frame_reset_dirty() {
  if (layer_tree_root) app_reset_dirty_rects(layer_tree_root->first_child);
}

void layer_mark_whole_dirty(ObjectNode* layer) {
  LayerRecord* r = layer_record_of(layer);
  if (r == nullptr) return;
  // The whole picture is shown again: the update rectangle covers the
  // layer, and the next presentation draws it.
  r->update_left = 0;
  r->update_top = 0;
  r->update_right = int64_t{r->width} - 1;
  r->update_bottom = int64_t{r->height} - 1;
  r->needs_compose = 1;
}

void layer_mark_composed(ObjectNode* layer) {
  LayerRecord* r = layer_record_of(layer);
  if (r == nullptr) return;
  // Drawn whole: nothing is left to show, unless part of it still waits to
  // be composed.
  r->update_left = r->update_top = kLayerUpdateEmptyLow;
  r->update_right = r->update_bottom = kLayerUpdateEmptyHigh;
  if (r->dirty_valid == 0) r->needs_compose = 0;
}

bool layer_shape_view(ObjectNode* layer, ShapeLayerView* out) {
  const LayerRecord* r = layer_record_of(layer);
  if (r == nullptr || r->pixels == nullptr) return false;
  out->pixels = r->pixels;
  out->stride = r->width * 4;
  out->width = r->width;
  out->height = r->height;
  // The layer's place summed over it and its named ancestors.
  int64_t x = 0, y = 0;
  for (const ObjectNode* n = layer; n && n->name_length > 0; n = n->parent) {
    const LayerRecord* a = layer_record_of(n);
    if (a == nullptr) break;
    x += static_cast<int32_t>(a->x);
    y += static_cast<int32_t>(a->y);
  }
  out->origin_x = static_cast<int32_t>(x);
  out->origin_y = static_cast<int32_t>(y);
  return true;
}
