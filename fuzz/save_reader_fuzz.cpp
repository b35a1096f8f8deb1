// libFuzzer target over the save-data reader and the planner of writes.
//
// An input is one byte choosing the target, two bytes choosing the slot
// (little-endian, taken modulo 1024, plus 1) and then a whole save file. The
// slot is loaded into the chosen variable (a single integer, an integer
// array, a real array, a text array, a two-dimensional array, or an element
// of one), and the write of two pending slots is planned over the same
// file. Whatever the file holds, it is refused with a message or read
// without touching anything outside the payload or the target.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/messages.h"
#include "core/process_state.h"
#include "platform/headless/headless.h"
#include "script/save_data.h"
#include "script/variables.h"

namespace {

struct Shape {
  uint8_t type;
  int dims;
  int32_t sizes[2];
  bool whole;
  int32_t element;
};
constexpr Shape kShapes[] = {
    {kVarInt, 0, {0, 0}, true, 0},    {kVarInt, 1, {10, 0}, true, 0},  {kVarReal, 1, {3, 0}, true, 0},
    {kVarString, 1, {6, 0}, true, 0}, {kVarInt, 2, {2, 3}, true, 0},   {kVarString, 1, {6, 0}, false, 4},
    {kVarReal, 0, {0, 0}, false, 0},  {kVarInt, 1, {10, 0}, false, 9},
};
constexpr int32_t kTarget = 1000;

bool prepare() {
  var_table_allocate(1001);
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
  const SaveSource source = save_source_memory(&file);
  save_load_slot(44, source, slot, target);
  SaveWritePlan plan;
  save_plan_write(&source, &plan);
  quit_requested = 0;
  return 0;
}
