/*
 * Carries out the layer command: evaluates its arguments, finds or creates the node that the path
 * names, then applies the arguments that were given. The order counts: the order key is worked out
 * before a node is created with it, and the image is loaded before the mask replaces its alpha and
 * before a crop resizes it. Most field changes are gathered in one flag that leads to an
 * invalidation at the end, while moves, resizes and loads also mark the layer before they touch
 * it. Visibility and opacity are only left as pending values. A failure returns -1 midway and
 * keeps the steps already taken.
 */
#include "layers/layer_command.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "layers/image_loading.h"
#include "layers/layer_compose.h"
#include "layers/layer_record.h"
#include "layers/layer_save_access.h"
#include "layers/layer_tree.h"
#include "script/command_args.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/value_arith.h"

namespace {

constexpr uint8_t kLayerCommand = 1;
constexpr int32_t kMsgBelowMinimum = 101010;
constexpr int32_t kMsgNoLayer = 101230;
constexpr int32_t kMsgNoKey = 100240;
constexpr int32_t kMsgNoSource = 101250;
constexpr int32_t kMsgGroupImage = 101280;
constexpr int32_t kMsgOneSide = 100243;
constexpr int32_t kMsgSizeWithoutImage = 100244;
// "レイヤ画像とマスクレイヤ画像のサイズが異なります。"
const char kMaskSizeBox[] =
    "\x83\x8c\x83\x43\x83\x84\x89\xe6\x91\x9c\x82\xc6\x83\x7d\x83\x58\x83\x4e\x83\x8c\x83\x43\x83\x84\x89\xe6\x91"
    "\x9c\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x88\xd9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x81\x42";

// Argument ids.
enum : int {
  // These ids are not indexes into command_args. args_present turns an id into such an index, with
  // 0 meaning that the argument was not given.
  kPath = 0,
  kShow = 1,
  kOpacity = 2,
  kX = 3,
  kY = 4,
  kKey = 5,
  kWidth = 6,
  kHeight = 7,
  kTransform = 14,  // .. 17
  kUserReal = 18,   // .. 20
  kTexture1 = 21,
  kTexture2 = 22,
  kSaturation = 23,
  kTone = 24,
  kUserByte = 25,
  kSecondName = 26,
  kShader = 27,
  kInPlaceResize = 28,
  kImage = 29,
  kShare = 30,
  kMask = 31,
  kRuleLevel = 33,
  kRulePath = 34,
  kRuleSoftness = 35,
  kBlendMode = 36,
  kUser1 = 38,
  kUser2 = 39,
};

// An absent argument and a null text both read as empty, so callers need no null test.
const char* text_of(int id) {
  const int p = args_present(id);
  return p && command_args.text[p] ? command_args.text[p] : "";
}
// Takes the index from args_present, not an argument id.
int64_t value_of(int p) { return command_args.value[p]; }

// The operator applied and the result kept within [lo, hi], whatever the
// operator: an assigned value is bounded like a computed one, so no script
// value reaches a table or field unclamped.
int64_t bounded(int p, int64_t current, int64_t lo, int64_t hi) {
  return std::clamp(args_apply_operator_clamped(command_args.op[p], current, value_of(p), lo, hi), lo, hi);
}

// Copies a text into one of the record's 261-byte buffers, cut on a
// character boundary at 260 bytes.
void copy_text(std::array<char, kLayerTextSize>& field, const char* text) {
  const size_t n = expr_cut_on_character(text, std::strlen(text), kLayerTextSize - 1);
  std::memcpy(field.data(), text, n);
  field[n] = '\0';
}

// Raises the flag on a real change and never lowers it, so one flag can serve a whole series of
// stores.
template <typename T>
void store(T& field, T value, bool* changed) {
  if (field == value) return;
  field = value;
  *changed = true;
}

// Gives an empty string when the catalogue, the name list or the name itself is lacking, so the
// message can still be raised.
const char* argument_name(int id) {
  if (command_catalogue.size() <= kLayerCommand) return "";
  const auto& names = command_catalogue[kLayerCommand].arg_names;
  return static_cast<size_t>(id) < names.size() && names[id] ? names[id] : "";
}

// Step 6: the mask layer's blue bytes become this layer's alpha. 0, or -1
// after the size box.
int apply_mask(LayerRecord* r, bool* changed) {
  char path[object_path_limit + 1];
  if (obj_normalize_path(path, sizeof path, text_of(kMask), layer_folder, 0) < 0) return -1;
  const LayerRecord* mask = layer_record_of(obj_find_path(layer_tree_root, path, 0));
  // Without pixels on either side there is nothing to copy.
  if (mask == nullptr || mask->pixels == nullptr || r->pixels == nullptr) return 0;
  // The copy below uses one index for both images, so their sizes must be equal. A mismatch also
  // requests the end of the program.
  if (mask->width != r->width || mask->height != r->height) {
    msg_box_fmt(nullptr, kMaskSizeBox, {});
    quit_requested.store(1);
    return -1;
  }
  const int64_t n = int64_t{r->width} * r->height;
  // A grey mask pixel 128, 128, 128 gives this layer's pixel an alpha of 128.
  for (int64_t i = 0; i < n; ++i) r->pixels[4 * i + 3] = mask->pixels[4 * i];
  // Marks the alpha bytes as in use; with 0 here img_write_png would overwrite them with 255.
  r->alpha = 1;
  // The new alpha shows only when the layer is drawn again.
  *changed = true;
  return 0;
}

// Step 11: a new canvas size for a group, composed at once. Sizes below 1
// are ignored, so the record's size always matches its canvas.
int resize_group(ObjectNode* node, LayerRecord* r) {
  int64_t width = r->width, height = r->height;
  bool any = false;
  // One side alone is enough: a width of 400 on a 300 x 200 group gives 400 x 200.
  if (int p = args_present(kWidth); p && value_of(p) >= 1) width = value_of(p), any = true;
  if (int p = args_present(kHeight); p && value_of(p) >= 1) height = value_of(p), any = true;
  if (!any) return 0;
  // Runs while the record still holds the old size; the call further down repeats it with the new
  // one.
  layer_grow_dirty_to_root(node);
  uint8_t* canvas = layer_alloc_pixels(r->pixels, width, height, nullptr);
  if (canvas == nullptr) return -1;
  // The old buffer was handed over for resizing, so the record must take the returned pointer
  // before anything reads its pixels.
  r->pixels = canvas;
  r->width = static_cast<int32_t>(width);
  r->height = static_cast<int32_t>(height);
  r->whole_change = 1;
  r->dirty_valid = 1;
  r->dirty_left = r->dirty_top = 0;
  // The dirty edges are inclusive: a width of 400 ends at 399.
  r->dirty_right = width - 1;
  r->dirty_bottom = height - 1;
  // A new width moves the row starts, so the old contents would no longer line up.
  std::memset(canvas, 0, static_cast<size_t>(width * 4 * height));
  layer_grow_dirty_to_root(node);
  // The group is composed right here, so pending values have to be applied first.
  layer_apply_pending(layer_tree_root ? layer_tree_root->first_child : nullptr);
  return layer_compose(node, 1) != 0 ? -1 : 0;
}

// Step 12: the loaded image cropped or extended to the given size, new
// parts opaque black. 0, or -1 after a message.
int crop_or_extend(ObjectNode* node, LayerRecord* r, const char* command) {
  const int pw = args_present(kWidth), ph = args_present(kHeight);
  // A size is accepted only along with an image in the same command; cmd_layer has loaded that
  // image by now.
  if (!args_present(kImage)) {
    msg_raise_at_fmt(kMsgSizeWithoutImage, 1, {command});
    return -1;
  }
  if (!pw || !ph) {
    msg_raise_at_fmt(kMsgOneSide, 1, {command});
    return -1;
  }
  // A side below 1 is refused like a range below its minimum and never stored.
  for (int id : {kWidth, kHeight}) {
    const int64_t v = value_of(args_present(id));
    if (v >= 1) continue;
    msg_raise_at_fmt(kMsgBelowMinimum, 1, {command, argument_name(id), v, 1});
    return -1;
  }
  const int64_t width = value_of(pw), height = value_of(ph);
  layer_invalidate(node);
  // Passing null asks for a separate buffer: the old pixels stay readable for the copy, and a
  // failure leaves the record as it was.
  uint8_t* fresh = layer_alloc_pixels(nullptr, width, height, nullptr);
  if (fresh == nullptr) return -1;
  auto* words = reinterpret_cast<uint32_t*>(fresh);
  // As a little-endian word this is B, G, R = 0 and alpha 255.
  std::fill(words, words + width * height, 0xFF000000u);
  if (r->pixels) {
    // Going from 100 x 50 to 80 x 60 keeps 80 x 50 pixels and leaves the 10 bottom rows black.
    // Rows are copied one at a time because the two widths differ.
    const int64_t keep_w = std::min<int64_t>(r->width, width), keep_h = std::min<int64_t>(r->height, height);
    for (int64_t y = 0; y < keep_h; ++y)
      std::memcpy(fresh + y * width * 4, r->pixels + y * int64_t{r->width} * 4, static_cast<size_t>(keep_w * 4));
  }
  layer_free_pixels(r->pixels);
  r->pixels = fresh;
  r->width = static_cast<int32_t>(width);
  r->height = static_cast<int32_t>(height);
  layer_invalidate(node);
  return 0;
}

// Step 4: the node made when the path names none. 1 when it was made, 0 to
// end the command with 0, -1 after a message.
int create_layer(const char* path, bool group, int64_t key, const char* command, ObjectNode** node) {
  const int p_image = args_present(kImage), p_share = args_present(kShare);
  if (group) {
    if (p_image || p_share) {
      msg_raise_at_fmt(kMsgGroupImage, 1, {command});
      return -1;
    }
    // A new group needs both sides and an order key; without them the command ends with 0 and no
    // message.
    const int pw = args_present(kWidth), ph = args_present(kHeight);
    // A canvas side below 1 counts as not given.
    if (!pw || !ph || !args_present(kKey) || value_of(pw) < 1 || value_of(ph) < 1) return 0;
    *node = layer_create_group_node(path, value_of(pw), value_of(ph), key);
    return *node ? 1 : -1;
  }
  if (!p_image && !p_share) {
    // The switch decides whether naming a layer that does not exist is passed over silently or
    // reported.
    if (check_switches[1] == 0) return 0;
    msg_raise_at_fmt(kMsgNoLayer, 1, {command, path});
    return -1;
  }
  if (!args_present(kKey)) {
    msg_raise_at_fmt(kMsgNoKey, 1, {command});
    return -1;
  }
  // The source is looked up before the node is made, so a wrong source path leaves the tree
  // untouched.
  LayerRecord* source = nullptr;
  if (p_share) {
    char source_path[object_path_limit + 1];
    if (obj_normalize_path(source_path, sizeof source_path, text_of(kShare), layer_folder, 0) < 0) return -1;
    source = layer_record_of(obj_find_path(layer_tree_root, source_path, 0));
    if (source == nullptr) {
      msg_raise_at_fmt(kMsgNoSource, 1, {command, source_path});
      return -1;
    }
  }
  ObjectNode* made = obj_create_node(layer_tree_root, path, key, 0);
  if (made == nullptr) return -1;
  // With both arguments given the image wins and the layer gets a record of its own, though the
  // source must still exist.
  LayerRecord* r = p_image ? obj_attach_layer(made) : obj_share_payload(made, source);
  if (r == nullptr) {
    // A node without a record must not stay in the tree, and it has to be unlinked before it is
    // freed.
    obj_unlink_node(made);
    obj_free_node(made);
    return -1;
  }
  *node = made;
  return 1;
}

// Step 15: the fields that are stored and read by nothing that draws.
void store_settings(LayerRecord* r, bool* changed) {
  // The ids run in step with the array: id 16 sets transform[2].
  for (int k = 0; k < 4; ++k)
    if (int p = args_present(kTransform + k))
      store(r->transform[k], args_apply_operator(command_args.op[p], r->transform[k], value_of(p)), changed);
  // Fractions are lost on each operation: 2.7 plus 1 is stored as 3.0.
  for (int k = 0; k < 3; ++k) {
    if (int p = args_present(kUserReal + k)) {
      // The operator works on the real truncated to an integer.
      const int64_t current = expr_real_to_int(r->user_reals[k]);
      store(r->user_reals[k], static_cast<float>(args_apply_operator(command_args.op[p], current, value_of(p))),
            changed);
    }
  }
  if (int p = args_present(kTexture1))
    store(r->texture_value1, args_apply_operator(command_args.op[p], r->texture_value1, value_of(p)), changed);
  if (int p = args_present(kTexture2))
    store(r->texture_value2, args_apply_operator(command_args.op[p], r->texture_value2, value_of(p)), changed);
  if (int p = args_present(kSaturation))
    store(r->saturation, static_cast<int32_t>(bounded(p, r->saturation, 0, 256)), changed);
  if (int p = args_present(kTone)) store(r->tone, static_cast<int32_t>(bounded(p, r->tone, 0, 0x1000000)), changed);
  // Stores the low 8 bits as given, without an operator: 300 becomes 44.
  if (int p = args_present(kUserByte)) store(r->user_byte, static_cast<uint8_t>(value_of(p) & 0xFF), changed);
  if (args_present(kSecondName)) {
    // Texts are not compared, so giving the same name again still counts as a change.
    copy_text(r->second_name, text_of(kSecondName));
    *changed = true;
  }
  if (int p = args_present(kShader))
    store(r->shader_level, static_cast<int16_t>(bounded(p, r->shader_level, 0, 256)), changed);
  if (int p = args_present(kInPlaceResize))
    store(r->in_place_resize, static_cast<uint8_t>(bounded(p, r->in_place_resize, 0, 1)), changed);
}

}  // namespace

// Codes 0 to 4 assign, add, subtract, multiply and divide. The minimum bounds the last three only:
// 5 minus 9 with a minimum of 1 gives 1, while an assigned or added result is returned as it is.
// Dividing by 0 and unknown codes keep the old key.
int64_t layer_apply_key_operator(uint8_t op, int64_t old_key, int64_t value, int64_t minimum) {
  switch (op) {
    case 0: return value;
    case 1: return expr_add_wrap(old_key, value);
    case 2: return std::max(expr_sub_wrap(old_key, value), minimum);
    case 3: return std::max(expr_mul_wrap(old_key, value), minimum);
    case 4: return value == 0 ? old_key : std::max(expr_div_nonzero(old_key, value), minimum);
    default: return old_key;
  }
}

int cmd_layer() {
  if (args_evaluate(kLayerCommand) != 0) return -1;
  const char* command = vm_command_name(kLayerCommand);
  char path[object_path_limit + 1];
  const int32_t kind = obj_normalize_path(path, sizeof path, text_of(kPath), layer_folder, 0);
  if (kind < 0) return -1;
  // For a group, images are refused and a size means its canvas; for a plain layer a size crops or
  // extends the image.
  const bool group = kind == 1;
  ObjectNode* node = obj_find_path(layer_tree_root, path, group ? 1 : 0);
  bool changed = false;

  int64_t key = 1;
  if (int p = args_present(kKey)) {
    // A node that does not exist yet counts as having key 1, so adding 4 creates it with key 5.
    key = layer_apply_key_operator(command_args.op[p], node ? node->order_key : 1, value_of(p), 1);
    if (node && obj_set_order_key(node, key)) changed = true;
  }
  if (node == nullptr) {
    const int made = create_layer(path, group, key, command, &node);
    if (made <= 0) return made;
  }
  LayerRecord* r = layer_record_of(node);
  if (r == nullptr) return 0;

  if (int p = args_present(kImage)) {
    if (group) {
      msg_raise_at_fmt(kMsgGroupImage, 1, {command});
      return -1;
    }
    // Called before the load, while the record still describes the old image.
    layer_invalidate(node);
    if (img_load_into_layer(r, command_args.text[p]) != 0) {
      // An image that cannot be loaded ends the whole program, not just this command.
      quit_requested.store(1);
      return -1;
    }
    changed = true;
  }
  // An empty mask name counts as none. The mask follows the load, which replaces the pixels and
  // may reset the alpha flag.
  if (text_of(kMask)[0] != '\0' && apply_mask(r, &changed) != 0) return -1;
  if (args_present(kRulePath)) {
    copy_text(r->rule_path, text_of(kRulePath));
    // A new rule layer shows only when the layer is drawn again.
    changed = true;
  }
  if (int p = args_present(kShow)) {
    r->pending_visible = static_cast<uint8_t>(value_of(p) & 0xFF);
    // A separate flag is needed because 0 is itself a valid pending value.
    r->pending_visible_set = 1;
  }
  if (int p = args_present(kOpacity)) {
    // Computed from the current opacity, not from a value still pending: with 100 in force, adding
    // 10 twice leaves 110 pending.
    r->pending_opacity = static_cast<int16_t>(bounded(p, r->opacity, 0, 256));
    r->pending_opacity_set = 1;
  }
  for (int id : {kX, kY}) {
    const int p = args_present(id);
    if (!p) continue;
    int64_t& field = id == kX ? r->x : r->y;
    // Positions keep their low 32 bits, sign-extended.
    const int64_t moved = static_cast<int32_t>(args_apply_operator(command_args.op[p], field, value_of(p)));
    if (moved == field) continue;
    // Marks the layer at its old position; the invalidation at the end of the command sees the new
    // one.
    if (group)
      layer_grow_dirty_to_root(node);
    else
      layer_invalidate(node);
    field = moved;
    changed = true;
  }
  if (group && (args_present(kWidth) || args_present(kHeight))) {
    if (resize_group(node, r) != 0) return -1;
  } else if (!group && (args_present(kWidth) || args_present(kHeight))) {
    if (crop_or_extend(node, r, command) != 0) return -1;
  }
  if (int p = args_present(kRuleLevel))
    store(r->rule_level, static_cast<int16_t>(bounded(p, r->rule_level, 0, 256)), &changed);
  // Keeps the low 16 bits as a signed number, so 65535 is stored as -1.
  if (int p = args_present(kRuleSoftness))
    store(r->rule_softness, static_cast<int16_t>(value_of(p) & 0xFFFF), &changed);
  if (int p = args_present(kBlendMode)) store(r->blend_mode, static_cast<uint8_t>(value_of(p) & 0xFF), &changed);
  store_settings(r, &changed);
  // The user values leave the flag alone, so a command that sets nothing else does not invalidate
  // the layer.
  if (int p = args_present(kUser1))
    r->user_value1 = args_apply_operator(command_args.op[p], r->user_value1, value_of(p));
  if (int p = args_present(kUser2))
    r->user_value2 = args_apply_operator(command_args.op[p], r->user_value2, value_of(p));
  if (changed) layer_invalidate(node);
  return 0;
}

// Uses the same command id as the argument evaluation and the messages; the three must stay in
// step.
void layer_bind_handlers() {
  qbn_bind_handler(kLayerCommand, cmd_layer);
  layer_bind_save_access();
}
