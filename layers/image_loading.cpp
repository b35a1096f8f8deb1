/*
 * Turns an image name into pixels in a layer record. The name is resolved and the file read in one
 * fetch, the file kind picks a decoder, and a successful load passes through one last step that
 * evens out transparent pixels and stamps the clock. Failures return before that step, so a failed
 * load leaves the stamp as it was.
 */
#include "layers/image_loading.h"

#include <cstring>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/layer_record.h"
#include "platform/clock.h"
#include "script/script_task.h"

uint32_t img_last_load_time = 0;

namespace {

constexpr int32_t kMsgUnknownKind = 100030;
constexpr int32_t kMsgJpegFailed = 100210;
constexpr int32_t kMsgGifFailed = 100215;
constexpr int32_t kMsgPsd = 100220;
constexpr int32_t kMsgPackNotOpened = 901040;
constexpr uint8_t kLayerCommand = 1;

// The 1 x 1 layer of a missing image; 0, or -1 when it cannot be allocated.
int load_absent(LayerRecord* r) {
  r->alpha = 0;
  if (!img_set_image_size(r, 1, 1, nullptr)) return -1;
  // Alpha 0 lets the finish_load that follows turn these four zero bytes into 0x80, 0x80, 0x80, 0.
  std::memset(r->pixels, 0, 4);
  return 0;
}

void finish_load(LayerRecord* r) {
  img_fill_transparent(r);
  img_stamp_load_time();
}

}  // namespace

int img_load_into_layer(LayerRecord* record, const char* image_name) {
  if (record == nullptr) return -1;
  if (image_name == nullptr || image_name[0] == '\0') {
    if (load_absent(record) != 0) return -1;
    finish_load(record);
    return 0;
  }
  ResourceLocation loc;
  std::string resolved;
  // Found and read whole in one step, so that a cached file is copied out
  // under the hold of engine_lock that found it.
  const int found = res_fetch_resolved(&loc, &resolved, image_name, res_class_image);
  // Tested ahead of the general negative check, which would raise a second message.
  if (found == -3) return -1;  // the reader raised its message
  if (found < 0) {
    // The lookup reports no message of its own when a pack cannot be opened.
    msg_raise_fmt(kMsgPackNotOpened, 1, {resolved});
    return -1;
  }
  if (found == 1) {
    if (load_absent(record) != 0) return -1;
    finish_load(record);
    return 0;
  }
  // Cleared before decoding, so that the flag of the layer's previous image is not carried over.
  record->alpha = 0;
  using Decoder = int (*)(ResourceLocation*, LayerRecord*, const char*);
  Decoder decode = nullptr;
  switch (loc.kind) {
    case file_kind_bmp: decode = img_decode_bmp; break;
    case file_kind_png: decode = img_decode_png; break;
    case file_kind_jpg: decode = img_decode_jpeg; break;
    case file_kind_gif: decode = img_decode_gif; break;
    case file_kind_psd: decode = img_decode_psd; break;
    case file_kind_qcg: decode = img_decode_qcg; break;
    default: msg_raise_fmt(kMsgUnknownKind, 1, {vm_command_name(kLayerCommand), image_name}); return -1;
  }
  if (decode(&loc, record, resolved.c_str()) != 0) {
    // Comes on top of what the decoder raised itself, such as the JPEG decoder's message for an
    // image that is too large.
    if (loc.kind == file_kind_jpg) msg_raise_fmt(kMsgJpegFailed, 1, {resolved});
    if (loc.kind == file_kind_gif) msg_raise_fmt(kMsgGifFailed, 1, {resolved});
    return -1;
  }
  finish_load(record);
  return 0;
}

void img_fill_transparent(LayerRecord* r) {
  if (r == nullptr || r->pixels == nullptr) return;
  // Widened before the multiplication: 50000 x 50000 is 2,500,000,000 pixels, more than 32 signed
  // bits hold.
  const int64_t n = int64_t{r->width} * r->height;
  uint8_t* p = r->pixels;
  for (int64_t i = 0; i < n; ++i, p += 4) {
    // Even an alpha of 1 keeps its colour.
    if (p[3] != 0) continue;
    p[0] = 0x80;
    p[1] = 0x80;
    p[2] = 0x80;
  }
}

bool img_set_image_size(LayerRecord* r, int32_t width, int32_t height, const char* name) {
  uint8_t* p = layer_alloc_pixels(r->pixels, width, height, name);
  if (p == nullptr) return false;
  r->pixels = p;
  r->width = width;
  r->height = height;
  return true;
}

void img_stamp_load_time() { img_last_load_time = plat_time_ms(); }

int img_decode_psd(ResourceLocation* loc, LayerRecord*, const char* name) {
  loc->data.reset();
  loc->size = 0;
  msg_raise_at_fmt(kMsgPsd, 1, {name});
  return 1;
}
