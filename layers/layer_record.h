// The layer record: one image of the layer tree with its pixels, its place
// and size in its parent group, how it is drawn, what changed since the last
// frame, and the texture tiles a paste into texture fills from it.
//
// Every node of the layer tree carries a LayerRecord as its payload; a group
// node's pixels are the canvas its children are composed into. Two nodes may
// share one record (a layer shown under two names): the record counts the
// nodes that hold it and is released with its last one.
//
// The record in memory is a native struct. Save data stores it in its fixed
// 1536-byte little-endian form of a 32-bit program (layer_record_to_stored),
// whose pointer slots carry no meaning; reading a stored block back takes
// only its width and height.
//
// Pixel buffers hold 32-bit pixels, bytes B, G, R, A, rows top-down with a
// stride of width * 4 bytes, and one spare row and four spare bytes behind
// the image, so that row routines reading a little past the last pixel stay
// inside the block. Used on the thread that runs the frame tick.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct ObjectNode;

constexpr int32_t kLayerMaxWidth = 8192;
constexpr size_t kLayerTextSize = 261;  // the rule path and second name buffers
constexpr int kLayerGifFrameSlots = 8192;
constexpr int kLayerTextureTileSlots = 256;
constexpr size_t kLayerStoredSize = 1536;
// The empty update rectangle: left = top = 999999999, right = bottom = -999999999.
constexpr int64_t kLayerUpdateEmptyLow = 999999999;
constexpr int64_t kLayerUpdateEmptyHigh = -999999999;

// One decoded GIF image: a heap block (std::malloc) owned by the frame table
// of the record it was decoded into. Its layout belongs to the GIF decoder.
struct GifFrame;

struct LayerRecord {
  uint8_t window_root_mark = 0;  // 1 while a window shows this layer
  uint8_t text_layer_mark = 0;   // 1 while message text output draws into it
  int32_t dirty_count = 0;       // updates recorded since the last reset
  // Inclusive bounds, in the layer's own pixels, of everything composed into
  // it since the last reset.
  int64_t update_left = 0, update_top = 0, update_right = 0, update_bottom = 0;
  // Inclusive bounds of the part that must be composed again.
  int64_t dirty_left = 0, dirty_top = 0, dirty_right = 0, dirty_bottom = 0;
  uint8_t dirty_valid = 0;    // the dirty rectangle holds a rectangle
  uint8_t whole_change = 0;   // size or canvas replaced: the whole layer changed
  uint8_t needs_compose = 0;  // the group must be composed again
  // Layer path ("" for none) whose pixels weight the drawing of this layer.
  std::array<char, kLayerTextSize> rule_path{};
  int64_t ref_count = 0;  // nodes whose payload this is
  int64_t user_value1 = 0, user_value2 = 0;
  int64_t x = 0, y = 0;  // in the parent's pixels; only the low 32 bits are used
  int32_t width = 0, height = 0;
  int16_t opacity = 0;        // 0..256
  int16_t rule_level = 0;     // 0..256; 256: the rule layer has no effect
  int16_t rule_softness = 0;  // 256: hard threshold
  uint8_t alpha = 0;          // 1: the fourth byte is an alpha channel
  uint8_t blend_mode = 0;     // 0..18 (larger values draw as 0)
  uint8_t visible = 0;
  uint8_t pending_visible = 0;
  uint8_t pending_visible_set = 0;
  int16_t pending_opacity = 0;
  uint8_t pending_opacity_set = 0;
  uint8_t* pixels = nullptr;  // null before the first allocation
  uint8_t in_place_resize = 0;
  GifFrame** gif_frames = nullptr;  // null, or kLayerGifFrameSlots entries
  uint8_t texture_setting1 = 0;
  uint8_t texture_tiles_across = 0;
  uint8_t texture_tiles_down = 0;
  int32_t texture_setting2 = 0;
  int32_t texture_setting3 = 0;
  std::array<int32_t, 32> texture_tile_widths{};
  std::array<int32_t, 32> texture_tile_heights{};
  std::array<int64_t, 4> transform{};  // hundredths; stored only
  int64_t texture_value1 = 0, texture_value2 = 0;
  std::array<float, 3> user_reals{};
  int32_t saturation = 0;
  int32_t tone = 0;  // 0xRRGGBB
  uint8_t user_byte = 0;
  std::array<char, kLayerTextSize> second_name{};
  int16_t shader_level = 0;
  std::array<void*, kLayerTextureTileSlots> texture_tiles{};
};

// Releases a record's texture tiles; set by the texture code, null while no
// texture exists.
extern void (*layer_release_textures)(LayerRecord* record);

// A zero-filled record with the defaults of a new layer (visible, opacity
// 256, 1 x 1 without pixels, rule level 256, saturation 128, tone 0x808080)
// is made the node's payload with a count of 1. 0, or 1 after message 100010.
int obj_new_layer_record(ObjectNode* node);
// obj_new_layer_record; the node's new record, or null (null node, or no memory).
LayerRecord* obj_attach_layer(ObjectNode* node);
// Makes the record the node's payload and counts the node; nothing when either is null.
int obj_link_payload(ObjectNode* node, LayerRecord* record);
// obj_link_payload; the record, or null for a null node.
LayerRecord* obj_share_payload(ObjectNode* node, LayerRecord* record);
// Drops one reference; at 0 the record is released with everything it owns
// (texture tiles, pixels, GIF frames) and true is returned.
bool layer_release_record(LayerRecord* record);

// Bytes of a width x height pixel buffer: the image, one spare row and four
// bytes; -1 for a side below 1.
int64_t layer_pixel_bytes(int64_t width, int64_t height);
// A pixel buffer for a width x height image: the old buffer resized (its
// leading bytes stay) or a new one. The image bytes are not cleared; the
// spare row and bytes are zeroed. Null on failure, the old buffer untouched:
// a width above 8192 shows the size box and raises 100010; a side below 1 or
// a buffer above 2 GiB raises 100010; no memory raises 100010 with a
// resource name, 104030 without one (all severity 1).
uint8_t* layer_alloc_pixels(uint8_t* old_buffer, int64_t width, int64_t height, const char* resource_name);
// Frees a pixel buffer made by layer_alloc_pixels.
void layer_free_pixels(uint8_t* buffer);

// Writes the record's 1536-byte stored form: every field at its offset,
// little-endian, pointer slots and reserved bytes 0.
void layer_record_to_stored(const LayerRecord& record, uint8_t out[kLayerStoredSize]);
// Width and height of a stored block; false when it is shorter than the form.
bool layer_stored_size(const uint8_t* block, size_t size, int32_t* width, int32_t* height);
