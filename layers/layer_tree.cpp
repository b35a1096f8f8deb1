#include "layers/layer_tree.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/messages.h"
#include "core/object_tree.h"
#include "layers/layer_record.h"
#include "layers/message_text_state.h"
#include "shell/window_objects.h"

namespace {

constexpr int32_t kMsgNoPath = 900020;
constexpr int32_t kMsgNoMemory = 100010;

struct Rect {
  int64_t left, top, right, bottom;
};

// The node's rectangle in its parent, from the low 32 bits of its position.
Rect child_rect(const LayerRecord& r) {
  const int64_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
  return {x, y, x + r.width - 1, y + r.height - 1};
}

void set_dirty(LayerRecord* r, const Rect& d) {
  r->dirty_left = d.left;
  r->dirty_top = d.top;
  r->dirty_right = d.right;
  r->dirty_bottom = d.bottom;
  r->dirty_valid = 1;
}

void grow_dirty(LayerRecord* r, const Rect& d) {
  if (d.left < r->dirty_left) r->dirty_left = d.left;
  if (d.top < r->dirty_top) r->dirty_top = d.top;
  if (d.right > r->dirty_right) r->dirty_right = d.right;
  if (d.bottom > r->dirty_bottom) r->dirty_bottom = d.bottom;
}

void count_update(LayerRecord* r) {
  if (r->dirty_count < INT32_MAX) r->dirty_count += 1;
}

}  // namespace

LayerRecord* layer_record_of(const ObjectNode* node) {
  return node ? static_cast<LayerRecord*>(node->payload) : nullptr;
}

int layer_create_root_tree() {
  if (layer_tree_root) layer_free_subtree(layer_tree_root);
  layer_tree_root = nullptr;
  const WindowObject& w = window_objects[0];
  ObjectNode* root = obj_new_node("", 0, 0, 1);
  if (root == nullptr) return -1;
  // The root's record is zero-filled (no defaults, no pixels); it only gives
  // the tree its size. Its count of 1 is its own node's.
  auto* r = new (std::nothrow) LayerRecord();
  if (r == nullptr) {
    obj_free_node(root);
    msg_raise(kMsgNoMemory, 1);
    return -1;
  }
  r->width = w.logical_width;
  r->height = w.logical_height;
  r->ref_count = 1;
  root->payload = r;
  layer_tree_root = root;
  ObjectNode* w0 = layer_create_group_node("W0", w.logical_width, w.logical_height, 1);
  if (w0 == nullptr) return -1;
  layer_record_of(w0)->window_root_mark = 1;
  window_objects[0].shown_layer = w0;
  std::strcpy(layer_folder, "W0");
  return 0;
}

void layer_free_node(ObjectNode* node) {
  if (node == nullptr) return;
  LayerRecord* r = layer_record_of(node);
  for (WindowObject& w : window_objects) {
    if (w.shown_layer != node) continue;
    w.shown_layer = nullptr;
    if (r) r->window_root_mark = 0;
  }
  text_forget_layer(node);
  layer_release_record(r);
  node->payload = nullptr;
  if (node == layer_tree_root) layer_tree_root = nullptr;
  obj_unlink_node(node);
  obj_free_node(node);
}

void layer_free_children(ObjectNode* node) {
  if (node == nullptr) return;
  for (ObjectNode* c = node->first_child; c;) {
    ObjectNode* next = c->next_sibling;
    layer_free_children(c);
    layer_free_node(c);
    c = next;
  }
}

void layer_free_subtree(ObjectNode* node) {
  layer_free_children(node);
  layer_free_node(node);
}

int layer_invalidate(ObjectNode* node) {
  for (ObjectNode* child = node; child && child->parent; child = child->parent) {
    const LayerRecord* c = layer_record_of(child);
    LayerRecord* p = layer_record_of(child->parent);
    if (c == nullptr || p == nullptr) break;
    // Each level records the rectangle of the node just left behind, in its
    // own parent.
    const Rect d = child_rect(*c);
    if (d.left >= p->width || d.top >= p->height || d.right < 0 || d.bottom < 0) continue;
    p->needs_compose = 1;
    if (p->dirty_count == 0) {
      set_dirty(p, d);
      p->dirty_count = 1;
    } else if (p->dirty_valid == 0) {
      set_dirty(p, d);
      count_update(p);
    } else {
      grow_dirty(p, d);
    }
  }
  return 0;
}

int layer_grow_dirty_to_root(ObjectNode* node) {
  for (ObjectNode* n = node; n; n = n->parent) {
    LayerRecord* r = layer_record_of(n);
    if (r == nullptr) break;
    r->needs_compose = 1;
    // Each level is marked whole in its own pixels (a node's rectangle in its
    // parent would only mark part of a group at a negative or shifted place).
    const Rect whole = {0, 0, int64_t{r->width} - 1, int64_t{r->height} - 1};
    if (r->dirty_count == 0) {
      set_dirty(r, whole);
      r->dirty_count = 1;
    } else {
      if (r->dirty_valid)
        grow_dirty(r, whole);
      else
        set_dirty(r, whole);
      r->dirty_valid = 1;
      count_update(r);
    }
  }
  return 0;
}

void layer_apply_pending(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    if (LayerRecord* r = layer_record_of(n)) {
      bool changed = false;
      if (r->pending_visible_set) {
        r->pending_visible_set = 0;
        if (r->pending_visible != r->visible) {
          r->visible = r->pending_visible;
          changed = true;
        }
      }
      if (r->pending_opacity_set) {
        r->pending_opacity_set = 0;
        if (r->pending_opacity != r->opacity) {
          r->opacity = r->pending_opacity;
          changed = true;
        }
      }
      if (changed) layer_invalidate(n);
    }
    if (n->group_flag) layer_apply_pending(n->first_child);
  }
}

void app_reset_dirty_rects(ObjectNode* first) {
  for (ObjectNode* n = first; n; n = n->next_sibling) {
    if (LayerRecord* r = layer_record_of(n)) {
      r->dirty_count = 0;
      r->needs_compose = 0;
      r->dirty_valid = 0;
      r->update_left = r->update_top = kLayerUpdateEmptyLow;
      r->update_right = r->update_bottom = kLayerUpdateEmptyHigh;
    }
    if (n->group_flag) app_reset_dirty_rects(n->first_child);
  }
}

ObjectNode* layer_create_group_node(const char* path, int64_t width, int64_t height, int64_t order_key) {
  if (path == nullptr) {
    msg_raise(kMsgNoPath, 1);
    return nullptr;
  }
  ObjectNode* node = obj_create_node(layer_tree_root, path, order_key, 1);
  if (node == nullptr) return nullptr;
  LayerRecord* r = obj_attach_layer(node);
  uint8_t* canvas = r ? layer_alloc_pixels(nullptr, width, height, nullptr) : nullptr;
  if (canvas == nullptr) {
    // A group that cannot have its canvas is taken out again rather than
    // left in the tree without pixels.
    layer_free_node(node);
    return nullptr;
  }
  std::memset(canvas, 0, static_cast<size_t>(width * 4 * height));
  r->pixels = canvas;
  r->width = static_cast<int32_t>(width);
  r->height = static_cast<int32_t>(height);
  r->whole_change = 1;
  set_dirty(r, {0, 0, width - 1, height - 1});
  layer_grow_dirty_to_root(node);
  return node;
}

LayerRecord* layer_create_group(const char* path, int64_t width, int64_t height, int64_t order_key) {
  return layer_record_of(layer_create_group_node(path, width, height, order_key));
}

int layer_swap_order_keys(ObjectNode* a, ObjectNode* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int64_t ka = a->order_key, kb = b->order_key;
  obj_set_order_key(a, kb);
  obj_set_order_key(b, ka);
  return 1;
}

int layer_swap(ObjectNode* a, ObjectNode* b, int mode) {
  if (a == nullptr || b == nullptr) return 0;
  layer_invalidate(a);
  layer_invalidate(b);
  if (a != b) {
    // Both nodes leave their folders under their old names and come back
    // under the new ones with each other's key, so whatever a folder keeps
    // by name follows the exchange; the order is that of re-keying a, then b.
    ObjectNode *pa = a->parent, *pb = b->parent;
    const int64_t ka = a->order_key, kb = b->order_key;
    obj_unlink_node(a);
    obj_unlink_node(b);
    std::swap(a->name, b->name);
    std::swap(a->name_length, b->name_length);
    // The names' hashes go with them; each node keeps its own group mark,
    // so a group stays findable as a group.
    const uint32_t ha = a->name_hash & 0x7FFFFFFFu, hb = b->name_hash & 0x7FFFFFFFu;
    a->name_hash = hb | (a->group_flag ? 0x80000000u : 0);
    b->name_hash = ha | (b->group_flag ? 0x80000000u : 0);
    obj_insert_child(pa, a, kb);
    obj_insert_child(pb, b, ka);
  }
  LayerRecord* ra = layer_record_of(a);
  LayerRecord* rb = layer_record_of(b);
  if (ra && rb && (mode == 1 || mode == 2)) {
    std::swap(ra->x, rb->x);
    std::swap(ra->y, rb->y);
    if (mode == 2) {
      std::swap(ra->visible, rb->visible);
      std::swap(ra->opacity, rb->opacity);
      std::swap(ra->rule_level, rb->rule_level);
      std::swap(ra->rule_softness, rb->rule_softness);
      std::swap(ra->blend_mode, rb->blend_mode);
    }
  }
  return 0;
}
