// libFuzzer target over the save-data reader and the planner of writes.
//
// An input is one byte choosing the target, two bytes choosing the slot
// (little-endian, taken modulo 1024, plus 1) and then a whole save file. The
// slot is loaded into the chosen target (a single integer, an integer
// array, a real array, a text array, a two-dimensional array, an element of
// one, or a layer of the layer tree), and the write of two pending slots is
// planned over the same file. Whatever the file holds, it is refused with a message or read
// without touching anything outside the payload or the target.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/process_state.h"
#include "layers/layer_record.h"
#include "layers/layer_save_access.h"
#include "layers/layer_tree.h"
#include "platform/headless/headless.h"
#include "script/save_data.h"
#include "script/variables.h"

namespace {

struct Shape {
  uint8_t type;  // kVarUndeclared: the layer
  int dims;
  int32_t sizes[2];
  bool whole;
  int32_t element;
};
constexpr Shape kShapes[] = {
    {kVarInt, 0, {0, 0}, true, 0},    {kVarInt, 1, {10, 0}, true, 0},  {kVarReal, 1, {3, 0}, true, 0},
    {kVarString, 1, {6, 0}, true, 0}, {kVarInt, 2, {2, 3}, true, 0},   {kVarString, 1, {6, 0}, false, 4},
    {kVarReal, 0, {0, 0}, false, 0},  {kVarInt, 1, {10, 0}, false, 9}, {kVarUndeclared, 0, {0, 0}, false, 0},
};
constexpr int32_t kTarget = 1000;

// The layer a layer target loads into, made again when a load replaced it.
ObjectNode* target_layer() {
  if (ObjectNode* n = obj_find_path(layer_tree_root, "W0/dst", 0)) return n;
  ObjectNode* n = obj_create_node(layer_tree_root, "W0/dst", 1, 0);
  obj_attach_layer(n);
  return n;
}

bool prepare() {
  var_table_allocate(1001);
  layer_bind_save_access();
  layer_create_root_tree();
  // Two pending slots for the planner: one that a file may hold, one far off.
  var_set_dimensions(kTarget, 0, nullptr);
  var_alloc_ints(kTarget, 7);
  SaveItem item;
  item.variable = kTarget;
  save_serialize(2, item, save_measure(item));
  save_serialize(700, item, save_measure(item));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  if (size < 3) return 0;
  msg_reset_run();
  plat_headless_reset();
  const Shape& shape = kShapes[data[0] % std::size(kShapes)];
  const int slot = (data[1] | data[2] << 8) % kSaveSlots + 1;
  const std::span<const uint8_t> file(data + 3, size - 3);
  var_set_dimensions(kTarget, shape.dims, shape.sizes);
  if (shape.type == kVarInt) var_alloc_ints(kTarget, 0);
  if (shape.type == kVarReal) var_alloc_reals(kTarget, 0.0);
  if (shape.type == kVarString) var_alloc_strings(kTarget, "", 0);
  SaveItem target;
  target.variable = kTarget;
  target.whole = shape.whole;
  target.element = shape.element;
  if (shape.type == kVarUndeclared) {
    target.is_layer = true;
    target.layer = target_layer();
  }
  const SaveSource source = save_source_memory(&file);
  save_load_slot(44, source, slot, target);
  SaveWritePlan plan;
  save_plan_write(&source, &plan);
  quit_requested = 0;
  return 0;
}
