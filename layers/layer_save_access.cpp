#include "layers/layer_save_access.h"

#include <cstring>
#include <iterator>

#include "core/object_tree.h"
#include "layers/frame_hooks.h"
#include "layers/image_loading.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "layers/message_text_state.h"
#include "script/save_data.h"
#include "shell/window_objects.h"

namespace {

static_assert(kLayerStoredSize == kSaveLayerBlockSize);

// A layer path resolved against the layer folder, as the layer command
// resolves it (a path ending in '/' names a group).
ObjectNode* find_layer(const char* path) {
  char normalised[object_path_limit + 1];
  const int32_t kind = obj_normalize_path(normalised, sizeof normalised, path, layer_folder, 0);
  if (kind < 0 || layer_tree_root == nullptr) return nullptr;
  ObjectNode* node = obj_find_path(layer_tree_root, normalised, kind == 1 ? 1 : 0);
  return layer_record_of(node) ? node : nullptr;
}

void describe_layer(ObjectNode* node, uint8_t block[kSaveLayerBlockSize], int32_t* width, int32_t* height,
                    const uint8_t** pixels) {
  const LayerRecord* r = layer_record_of(node);
  layer_record_to_stored(*r, block);
  *width = r->width;
  *height = r->height;
  *pixels = r->pixels;
}

void stored_size(const uint8_t block[kSaveLayerBlockSize], int32_t* width, int32_t* height) {
  layer_stored_size(block, kSaveLayerBlockSize, width, height);
}

// The loaded layer takes the node's place: a fresh node of the same name
// under the same parent with key 1 and a new record of the stored size. The
// pixel buffer and the node are made first, so a failure leaves the old
// layer as it was.
int replace_layer(ObjectNode* node, int32_t width, int32_t height, const uint8_t* pixels) {
  uint8_t* buffer = layer_alloc_pixels(nullptr, width, height, nullptr);
  if (buffer == nullptr) return -1;
  std::memcpy(buffer, pixels, static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
  ObjectNode* fresh = obj_new_node(node->name, static_cast<size_t>(node->name_length), 1, node->group_flag);
  LayerRecord* r = fresh ? obj_attach_layer(fresh) : nullptr;
  if (r == nullptr) {
    layer_free_pixels(buffer);
    if (fresh) obj_free_node(fresh);
    return -1;
  }
  r->pixels = buffer;
  r->width = width;
  r->height = height;
  ObjectNode* parent = node->parent;
  // The load changes a layer's picture, not where the engine shows it: the
  // windows that showed the old node and the message text drawn into it go
  // on with the new one, which freeing the old node alone would make them
  // forget (a window showing its root would stay black).
  bool shown[std::size(window_objects)];
  for (size_t i = 0; i < std::size(window_objects); ++i) shown[i] = window_objects[i].shown_layer == node;
  const bool text_layer = message_text_state != nullptr && message_text_state->text_layer == node;
  // Where the old layer was is drawn again, then the new one where it is.
  layer_invalidate(node);
  layer_free_subtree(node);
  obj_insert_child(parent, fresh, 1);
  layer_invalidate(fresh);
  bool shown_anywhere = false;
  for (size_t i = 0; i < std::size(window_objects); ++i) {
    if (!shown[i]) continue;
    window_objects[i].shown_layer = fresh;
    shown_anywhere = true;
  }
  if (shown_anywhere) {
    // Marked as a window's root and shown whole at the next presentation.
    r->window_root_mark = 1;
    layer_mark_whole_dirty(fresh);
  }
  if (text_layer) {
    message_text_state->text_layer = fresh;
    r->text_layer_mark = 1;
  }
  img_stamp_load_time();
  return 0;
}

}  // namespace

void layer_bind_save_access() {
  save_layer_access.find = find_layer;
  save_layer_access.describe = describe_layer;
  save_layer_access.stored_size = stored_size;
  save_layer_access.replace = replace_layer;
}
