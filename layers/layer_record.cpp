/*
 * Manages the life of layer records: a record is created with its defaults, counted for each node
 * that holds it, and freed with what it owns when the last reference goes. Pixel buffers are
 * sized, allocated and freed here too, with one size formula behind every allocation. The last
 * part converts between a record and its stored block: the writer lays out the fields at fixed
 * offsets, and the reader takes back the two sizes from those same offsets.
 */
#include "layers/layer_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/object_tree.h"

void (*layer_release_textures)(LayerRecord* record) = nullptr;

namespace {

// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
const char kTooLargeBox[] =
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42"
    "X=%d, Y=%d";
constexpr int32_t kMsgNoMemory = 100010;
constexpr int32_t kMsgNoMemoryForFile = 104030;
// The largest pixel buffer made: a size past it is refused, never wrapped.
constexpr int64_t kMaxPixelBytes = int64_t{1} << 31;

}  // namespace

int obj_new_layer_record(ObjectNode* node) {
  auto* r = new (std::nothrow) LayerRecord();
  if (r == nullptr) {
    msg_raise(kMsgNoMemory, 1);
    return 1;
  }
  r->visible = 1;
  r->opacity = 256;
  r->width = 1;
  r->height = 1;
  r->rule_level = 256;
  r->saturation = 128;
  r->tone = 0x808080;
  if (node) node->payload = r;
  // The count starts at 0 in the new record, so this makes it 1 for the creating node.
  r->ref_count += 1;
  return 0;
}

LayerRecord* obj_attach_layer(ObjectNode* node) {
  if (node == nullptr || obj_new_layer_record(node) != 0) return nullptr;
  return static_cast<LayerRecord*>(node->payload);
}

// The payload slot is simply overwritten: the count of a record already held there does not
// change, so a caller replacing one has to drop that reference itself. A null argument also
// returns 0.
int obj_link_payload(ObjectNode* node, LayerRecord* record) {
  if (node == nullptr || record == nullptr) return 0;
  node->payload = record;
  record->ref_count += 1;
  return 0;
}

LayerRecord* obj_share_payload(ObjectNode* node, LayerRecord* record) {
  if (node == nullptr) return nullptr;
  obj_link_payload(node, record);
  return record;
}

// With two nodes on one record, the first call lowers the count to 1 and returns false, and the
// second frees it. A record whose count is already 0 is freed at once. No node's payload is
// cleared, so after true that pointer must not be used again.
bool layer_release_record(LayerRecord* record) {
  if (record == nullptr) return false;
  if (record->ref_count > 0) record->ref_count -= 1;
  if (record->ref_count > 0) return false;
  // Runs while the record is still whole, since the hook receives the record itself.
  if (layer_release_textures) layer_release_textures(record);
  layer_free_pixels(record->pixels);
  if (record->gif_frames) {
    // Empty slots are null, which std::free ignores, so the table needs no count of its frames.
    for (int i = 0; i < kLayerGifFrameSlots; ++i) std::free(record->gif_frames[i]);
    std::free(record->gif_frames);
  }
  delete record;
  return true;
}

int64_t layer_pixel_bytes(int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kLayerMaxWidth || height > kMaxPixelBytes) return -1;
  // For 100 x 50 this is 400 + 20000 + 4 = 20404 bytes. The limits above keep the product far
  // inside 64 bits.
  return width * 4 + width * 4 * height + 4;
}

uint8_t* layer_alloc_pixels(uint8_t* old_buffer, int64_t width, int64_t height, const char* resource_name) {
  if (width > kLayerMaxWidth) {
    msg_box_fmt("", kTooLargeBox, {width, height});
    msg_raise(kMsgNoMemory, 1);
    return nullptr;
  }
  // Sizes are worked out in 64 bits: a side below 1 or a buffer past the
  // cap is refused instead of wrapping into a small block.
  const int64_t bytes = layer_pixel_bytes(width, height);
  // The spare row counts towards the cap: at width 8192 a row takes 32768 bytes, so 65534 rows fit
  // and 65535 are refused.
  if (bytes < 0 || bytes > kMaxPixelBytes) {
    msg_raise(kMsgNoMemory, 1);
    return nullptr;
  }
  // Resizing keeps bytes, not pixel positions: going from width 10 to 20 doubles the stride, so
  // the old second row lands in the right half of the new first row. On success the old pointer is
  // no longer valid and the caller must store the returned one.
  void* block =
      old_buffer ? std::realloc(old_buffer, static_cast<size_t>(bytes)) : std::malloc(static_cast<size_t>(bytes));
  if (block == nullptr) {
    if (resource_name)
      msg_raise(kMsgNoMemory, 1);
    else
      msg_raise_fmt(kMsgNoMemoryForFile, 1, {""});
    return nullptr;
  }
  // The spare row and bytes are zeroed, so the reads past the image that the
  // scalers weight by 0 always see the same bytes.
  const int64_t image = width * 4 * height;
  std::memset(static_cast<uint8_t*>(block) + image, 0, static_cast<size_t>(bytes - image));
  return static_cast<uint8_t*>(block);
}

void layer_free_pixels(uint8_t* buffer) { std::free(buffer); }

namespace {

// The type of the value decides how many bytes are written, so changing a field's type in
// LayerRecord changes the stored form and may run into the next field.
template <typename T>
void put(uint8_t* out, size_t offset, T value) {
  // Little-endian, whatever the host: byte k holds bits 8k..8k+7.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  for (size_t k = 0; k < sizeof value; ++k) out[offset + k] = static_cast<uint8_t>(bits >> (8 * k));
}

}  // namespace

void layer_record_to_stored(const LayerRecord& r, uint8_t out[kLayerStoredSize]) {
  // Clearing first is what leaves the skipped slots and gaps at 0. The rule path and second name
  // have only pointer slots in this form, so their text is not stored.
  std::memset(out, 0, kLayerStoredSize);
  put(out, 0, r.window_root_mark);
  put(out, 1, r.text_layer_mark);
  put(out, 4, r.dirty_count);
  const int64_t update[4] = {r.update_left, r.update_top, r.update_right, r.update_bottom};
  const int64_t dirty[4] = {r.dirty_left, r.dirty_top, r.dirty_right, r.dirty_bottom};
  // The update bounds land at 8, 16, 24 and 32, the dirty bounds at 40, 48, 56 and 64.
  for (size_t k = 0; k < 4; ++k) {
    put(out, 8 + 8 * k, update[k]);
    put(out, 40 + 8 * k, dirty[k]);
  }
  put(out, 72, r.dirty_valid);
  put(out, 73, r.whole_change);
  put(out, 74, r.needs_compose);
  // 76: rule layer path pointer, written as 0 like every pointer slot.
  put(out, 80, r.ref_count);
  put(out, 88, r.user_value1);
  put(out, 96, r.user_value2);
  put(out, 104, r.x);
  put(out, 112, r.y);
  put(out, 120, r.width);
  put(out, 124, r.height);
  put(out, 128, r.opacity);
  put(out, 130, r.rule_level);
  put(out, 132, r.rule_softness);
  put(out, 134, r.alpha);
  put(out, 135, r.blend_mode);
  put(out, 137, r.visible);
  put(out, 138, r.pending_visible);
  put(out, 139, r.pending_visible_set);
  put(out, 140, r.pending_opacity);
  put(out, 142, r.pending_opacity_set);
  // 144: pixels pointer.
  put(out, 153, r.in_place_resize);
  // 156: GIF frame table pointer.
  put(out, 161, r.texture_setting1);
  put(out, 162, r.texture_tiles_across);
  put(out, 163, r.texture_tiles_down);
  put(out, 164, r.texture_setting2);
  put(out, 168, r.texture_setting3);
  for (size_t k = 0; k < 32; ++k) {
    put(out, 172 + 4 * k, r.texture_tile_widths[k]);
    put(out, 300 + 4 * k, r.texture_tile_heights[k]);
  }
  for (size_t k = 0; k < 4; ++k) put(out, 432 + 8 * k, r.transform[k]);
  put(out, 464, r.texture_value1);
  put(out, 472, r.texture_value2);
  for (size_t k = 0; k < 3; ++k) put(out, 480 + 4 * k, r.user_reals[k]);
  put(out, 492, r.saturation);
  put(out, 496, r.tone);
  put(out, 500, r.user_byte);
  // 504: second name pointer.
  put(out, 508, r.shader_level);
  // 512..1535: texture tile pointers.
}

bool layer_stored_size(const uint8_t* block, size_t size, int32_t* width, int32_t* height) {
  if (block == nullptr || size < kLayerStoredSize) return false;
  auto get32 = [block](size_t at) {
    // Built unsigned, so moving the top byte into bit 31 is well defined; the cast then restores
    // negative values.
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(block[at + k]) << (8 * k);
    return static_cast<int32_t>(v);
  };
  *width = get32(120);
  *height = get32(124);
  return true;
}
