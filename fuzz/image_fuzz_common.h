// What the image decoder fuzz targets share: the pixel tables and a pool of
// two workers (so the split inflate runs on workers), and one decode of an
// input as a located file into a layer record that lives across inputs, so
// reused and resized buffers are exercised too.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/object_tree.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "layers/layer_record.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/headless/headless.h"

namespace imagefuzz {

inline LayerRecord* record = nullptr;

inline void init() {
  pix_init_row_ops(true, true);
  blend_init_tables();
  static ObjectNode* node = obj_new_node("f", 1, 0, 0);
  record = obj_attach_layer(node);
  std::atexit([] {
    work_stop_pool();
    layer_release_record(record);
    obj_free_node(node);
  });
}

inline void decode(const uint8_t* data, size_t size, int (*decoder)(ResourceLocation*, LayerRecord*, const char*)) {
  msg_reset_run();
  plat_headless_reset();
  // A refused file ends the run, which ends the workers: they start again.
  if (!work_pool_running()) {
    work_stop_pool();
    work_start_pool(2);
  }
  ResourceLocation loc;
  loc.source = res_source_pack;
  loc.size = static_cast<int32_t>(size);
  loc.data.reset(static_cast<uint8_t*>(std::malloc(size ? size : 1)));
  if (size) std::memcpy(loc.data.get(), data, size);
  if (decoder(&loc, record, "fuzz.png") == 0) img_fill_transparent(record);
  // The record's size always matches its buffer: every pixel can be read.
  if (record->pixels) {
    uint32_t sum = 0;
    const int64_t n = int64_t{record->width} * record->height * 4;
    for (int64_t i = 0; i < n; i += 61) sum += record->pixels[i];
    if (sum == 0xFFFFFFFFu) std::abort();
  }
}

}  // namespace imagefuzz
