/*
 * Each frame, layer_compose_window checks one window and passes its shown layer to layer_compose,
 * which brings that group's canvas up to date. layer_compose clamps the dirty rectangle, looks for
 * a child that hides everything beneath it, then walks the children in sibling order, composing a
 * child group before its canvas is drawn into the parent. draw_child cuts a child to the dirty
 * rectangle, picks the blend job and hands its rows to the worker pool. dirty_valid and
 * needs_compose are read here but left set.
 */
#include "layers/layer_compose.h"

#include <algorithm>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "shell/window_objects.h"

namespace {

constexpr int32_t kMsgRuleSize = 100310;

int32_t clamp_to(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A child's rectangle in its parent, from the low 32 bits of its position.
struct ChildBox {
  // Inclusive bounds: a child at x 10 with width 20 has left 10 and right 29.
  int64_t left, top, right, bottom;
};
ChildBox box_of(const LayerRecord& c) {
  const int64_t x = static_cast<int32_t>(c.x), y = static_cast<int32_t>(c.y);
  return {x, y, x + c.width - 1, y + c.height - 1};
}

// Nothing below a child like this can show through it where it lies.
bool covers(const LayerRecord& c, const LayerRecord& p) {
  // Stricter than the tests in draw_child, because a cover also cancels the clear: a blend, an
  // alpha channel or partial opacity would mix with stale canvas pixels.
  if (c.visible != 1 || c.blend_mode != 0 || c.opacity != 256 || c.alpha != 0) return false;
  if (c.rule_path[0] != '\0' && c.rule_level != 256) return false;
  // A child without pixels draws nothing, so it hides nothing.
  if (c.pixels == nullptr) return false;
  const ChildBox b = box_of(c);
  return b.left <= p.dirty_left && b.top <= p.dirty_top && b.right >= p.dirty_right && b.bottom >= p.dirty_bottom;
}

// Must run before clear_dirty, which turns the bounds straight into pixel addresses. On a canvas
// 100 pixels wide, -5..120 becomes 0..99, while a range wholly outside, such as 120..150, shrinks
// to the edge column 99..99 and does not become empty.
void clamp_dirty(LayerRecord* p) {
  const int64_t w = p->width - 1, h = p->height - 1;
  p->dirty_left = std::clamp<int64_t>(p->dirty_left, 0, w);
  p->dirty_right = std::clamp<int64_t>(p->dirty_right, 0, w);
  p->dirty_top = std::clamp<int64_t>(p->dirty_top, 0, h);
  p->dirty_bottom = std::clamp<int64_t>(p->dirty_bottom, 0, h);
}

void grow_update(LayerRecord* p) {
  p->update_left = std::min(p->update_left, p->dirty_left);
  p->update_top = std::min(p->update_top, p->dirty_top);
  p->update_right = std::max(p->update_right, p->dirty_right);
  p->update_bottom = std::max(p->update_bottom, p->dirty_bottom);
  // The flag is used up here. It widens the update rectangle to the whole canvas, while the dirty
  // rectangle, and so the area redrawn, stays as it is.
  if (p->whole_change) {
    p->whole_change = 0;
    p->update_left = 0;
    p->update_top = 0;
    p->update_right = p->width - 1;
    p->update_bottom = p->height - 1;
  }
}

void clear_dirty(const LayerRecord& p) {
  if (p.dirty_top > p.dirty_bottom || p.dirty_left > p.dirty_right) return;
  const int32_t bytes = static_cast<int32_t>((p.dirty_right - p.dirty_left + 1) * 4);
  for (int64_t y = p.dirty_top; y <= p.dirty_bottom; ++y)
    pixel_row_ops.zero_fill(p.pixels + (y * p.width + p.dirty_left) * 4, bytes);
}

// The rule layer of a child: a leaf with pixels named by its rule path. Null
// when there is none (also when the path names nothing); -1 in `failed`
// when the path cannot be normalised.
ObjectNode* rule_layer_of(const LayerRecord& c, bool* failed) {
  *failed = false;
  if (c.rule_path[0] == '\0') return nullptr;
  char path[object_path_limit + 1];
  if (obj_normalize_path(path, sizeof path, c.rule_path.data(), layer_folder, 0) < 0) {
    *failed = true;
    return nullptr;
  }
  ObjectNode* n = obj_find_path(layer_tree_root, path, 0);
  const LayerRecord* r = layer_record_of(n);
  // A rule leaf without pixels counts as absent.
  return r && r->pixels ? n : nullptr;
}

// Draws one child over the parent's (clamped) dirty rectangle. 0, or -1
// after a message.
int draw_child(const LayerRecord& p, const ObjectNode* child_node, const LayerRecord& c) {
  // These exits come before the rule lookup, so a hidden child with a bad rule path does not fail
  // the frame.
  if (c.visible == 0 || c.opacity == 0 || (c.rule_path[0] != '\0' && c.rule_level == 0)) return 0;
  const ChildBox b = box_of(c);
  if (b.left > p.dirty_right || b.top > p.dirty_bottom || b.right < p.dirty_left || b.bottom < p.dirty_top) return 0;
  int overlap = 0;
  if (b.left < p.dirty_left) overlap |= kOverlapLeft;
  if (b.top < p.dirty_top) overlap |= kOverlapTop;
  if (b.right > p.dirty_right) overlap |= kOverlapRight;
  if (b.bottom > p.dirty_bottom) overlap |= kOverlapBottom;
  const LayerClipValues clip = layer_clip_child(p, c, overlap);

  bool failed = false;
  const ObjectNode* rule_node = rule_layer_of(c, &failed);
  if (failed) return -1;
  // Tested after the rule lookup, so a path that cannot be normalised is an error even for a child
  // without pixels.
  if (c.pixels == nullptr) return 0;
  const LayerRecord* rule = layer_record_of(rule_node);
  // At level 256 the rule is ignored before its size is compared, so a rule layer of another size
  // raises no message then. A missing rule layer likewise leaves a plain blend.
  const bool use_rule = rule != nullptr && c.rule_level < 256;
  WorkerJob job;
  job.word[1] =
      c.alpha == 1 ? (use_rule ? kJobBlendRuleAlpha : kJobBlendAlpha) : (use_rule ? kJobBlendRule : kJobBlend);
  if (use_rule) {
    if (c.width != rule->width || c.height != rule->height) {
      msg_raise_at_fmt(kMsgRuleSize, 1,
                       {child_node->name, c.width, c.height, rule_node->name, rule->width, rule->height});
      return -1;
    }
    // The table is shared by all children, so it is refilled for each child drawn with a rule,
    // before that child's job is handed out.
    layer_fill_rule_weights(c.rule_level, c.rule_softness, c.opacity);
    job.rule_layer = WorkLayer{rule->pixels, rule->width, rule->height};
  }
  job.word[16] = clip.width;
  job.word[17] = clip.source_x;
  job.word[18] = clip.source_y;
  job.word[19] = clip.destination_x;
  job.word[20] = clip.destination_y;
  job.dst_layer = WorkLayer{p.pixels, p.width, p.height};
  // Values set by scripts are kept inside their tables' ranges.
  job.src_layer = WorkLayer{c.pixels,
                            c.width,
                            c.height,
                            blend_clamp_opacity(c.opacity),
                            clamp_to(c.rule_level, 0, 256),
                            c.rule_softness,
                            blend_clamp_mode(c.blend_mode)};
  work_hand_out(job, 7, 9, 0, clip.height, int64_t{clip.width} * clip.height);
  return 0;
}

}  // namespace

// Expects rectangles that meet, which draw_child has checked; otherwise the width or height would
// come out below 1. Example: a child spanning 10..29 against a dirty range of 15..25 gives
// source_x 5, destination_x 15 and width 11.
LayerClipValues layer_clip_child(const LayerRecord& p, const LayerRecord& c, int overlap_case) {
  const ChildBox b = box_of(c);
  LayerClipValues v;
  const int64_t dx = overlap_case & kOverlapLeft ? p.dirty_left : b.left;
  const int64_t dy = overlap_case & kOverlapTop ? p.dirty_top : b.top;
  const int64_t right = overlap_case & kOverlapRight ? p.dirty_right : b.right;
  const int64_t bottom = overlap_case & kOverlapBottom ? p.dirty_bottom : b.bottom;
  v.destination_x = static_cast<int32_t>(dx);
  v.destination_y = static_cast<int32_t>(dy);
  v.source_x = static_cast<int32_t>(dx - b.left);
  v.source_y = static_cast<int32_t>(dy - b.top);
  v.width = static_cast<int32_t>(right - dx + 1);
  v.height = static_cast<int32_t>(bottom - dy + 1);
  return v;
}

void layer_fill_rule_weights(int32_t level, int32_t softness, int32_t opacity) {
  const int32_t o = blend_clamp_opacity(opacity);
  if (softness == 256) {
    // Hard edge: at level 64 only entries from 192 up get full weight, and at level 0 none do.
    for (int e = 0; e < 256; ++e) rule_weight_table[e] = e >= 256 - level ? 256 : 0;
  } else {
    // Soft edge: the weight rises by about half the softness per entry, and a higher level lifts
    // the whole ramp. With softness 2 and level 128 the base is 128 - 256 + 128 = 0, so entry e
    // gets e + 1, from 1 to 256.
    const int32_t base = (softness >> 1) * level - softness * 128 + level;
    for (int e = 0; e < 256; ++e) rule_weight_table[e] = std::min(((e * softness) >> 1) + base, 255) + 1;
  }
  // Opacity is folded into the weights: a full weight of 256 with o at 128 becomes 128.
  for (int e = 0; e < 256; ++e) rule_weight_table[e] = (rule_weight_table[e] * o) >> 8;
}

int layer_compose(ObjectNode* group, int nested) {
  if (group == nullptr) return 0;
  LayerRecord* p = layer_record_of(group);
  if (p == nullptr) return 0;
  // Set before the early return, so it holds even when nothing is redrawn. For a nested group the
  // 0 makes draw_child choose a job without alpha when the parent draws it.
  p->alpha = nested == 0 ? 1 : 0;
  // Returning here also skips the child groups, so a change deep in the tree is composed only if
  // each group above it is marked dirty too.
  if (p->pixels == nullptr || p->dirty_valid == 0) return 0;
  clamp_dirty(p);
  grow_update(p);

  ObjectNode* start = nullptr;
  // Searched from the last child back, because later siblings are drawn over earlier ones; the
  // first hit is therefore the top-most cover.
  for (ObjectNode* c = group->last_child; c; c = c->previous_sibling) {
    const LayerRecord* r = layer_record_of(c);
    if (r && covers(*r, *p)) {
      start = c;
      break;
    }
  }
  // Without a cover the old pixels must go, or they would show through the new drawing. A group
  // without children ends up with just the cleared rectangle.
  if (start == nullptr) {
    clear_dirty(*p);
    start = group->first_child;
  }

  bool drawing = false;
  for (ObjectNode* c = group->first_child; c; c = c->next_sibling) {
    // Dirty groups under the cover are composed too, though not drawn: their
    // changes must not be lost when the reset clears their bookkeeping.
    if (c->group_flag && layer_compose(c, 1) != 0) return -1;
    if (c == start) drawing = true;
    const LayerRecord* r = layer_record_of(c);
    if (!drawing || r == nullptr) continue;
    if (draw_child(*p, c, *r) != 0) return -1;
  }
  return 0;
}

int layer_compose_window(int window_index) {
  if (window_index < 0 || window_index > 3) return quit_requested.load();
  WindowObject& w = window_objects[window_index];
  const LayerRecord* r = layer_record_of(w.shown_layer);
  if (w.visible == 0 || r == nullptr || r->visible == 0) return quit_requested.load();
  // Set even when the layer needs no composing, and before a composition that may fail.
  w.present_mark = 1;
  if (r->needs_compose && layer_compose(w.shown_layer, 0) != 0) return -1;
  return quit_requested.load();
}
