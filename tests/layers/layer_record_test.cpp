// The layer record: defaults, its stored form, sharing and release, and the
// pixel buffer rule.
#include "layers/layer_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "platform/headless/headless.h"

namespace {

// Works on free-standing records, nodes and pixel buffers with no layer tree behind them, so a
// test that allocates something must also release it. The fixture empties the message log around
// each test and resets the headless backend before it; the allocation tests then read refusals
// back from that log and from the recorded boxes. The stored form is checked from outside the
// struct, by rebuilding fields from the byte buffer at fixed offsets. Ownership is followed
// through the reference count and the result of layer_release_record.
std::vector<int32_t> raised() {
  std::vector<int32_t> r;
  for (const MsgRecord& m : msg_raised_log()) r.push_back(m.number);
  return r;
}

class LayerRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msg_reset_run();
    plat_headless_reset();
  }
  void TearDown() override { msg_reset_run(); }
};

// Rebuilds a little-endian field byte by byte, so the result does not depend on the host's byte
// order or on alignment. The bytes F9 FF FF FF read as -7 with width 4, while the single byte AB
// reads as 171.
int64_t get(const uint8_t* b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t k = 0; k < width; ++k) v |= static_cast<uint64_t>(b[at + k]) << (8 * k);
  if (width == 1) return static_cast<int64_t>(v);  // bytes are unsigned
  // Wider fields are signed, sign-extended from their width.
  const int shift = 64 - static_cast<int>(8 * width);
  // Moves the field's top bit to bit 63, then shifts back so that the sign fills the upper bits.
  // For width 2 the shift is 48, and 0xFED4 becomes -300; for width 8 it is 0 and the value passes
  // unchanged.
  return static_cast<int64_t>(v << shift) >> shift;
}

TEST_F(LayerRecordTest, NewRecordHasTheDefaults) {
  ObjectNode* node = obj_new_node("a", 1, 0, 0);
  LayerRecord* r = obj_attach_layer(node);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(node->payload, r);
  EXPECT_EQ(r->visible, 1);
  EXPECT_EQ(r->opacity, 256);
  EXPECT_EQ(r->width, 1);
  EXPECT_EQ(r->height, 1);
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(r->rule_level, 256);
  EXPECT_EQ(r->rule_softness, 0);
  EXPECT_EQ(r->saturation, 128);
  EXPECT_EQ(r->tone, 0x808080);
  EXPECT_EQ(r->alpha, 0);
  EXPECT_EQ(r->ref_count, 1);
  EXPECT_STREQ(r->rule_path.data(), "");
  EXPECT_STREQ(r->second_name.data(), "");
  EXPECT_EQ(obj_attach_layer(nullptr), nullptr);
  // The count is 1, so this release is the last one and returns true; the record is gone before
  // its node is freed.
  EXPECT_TRUE(layer_release_record(r));
  obj_free_node(node);
}

// Many wide fields get negative values or values above 32 bits, so a field stored too narrow shows
// up: y = 0x100000001 cut to 32 bits would read back as 1.
TEST_F(LayerRecordTest, StoredFormHoldsEveryFieldAtItsOffset) {
  LayerRecord r;
  r.window_root_mark = 1;
  r.text_layer_mark = 1;
  r.dirty_count = -7;
  r.update_left = -3, r.update_top = 4, r.update_right = 999999999, r.update_bottom = -999999999;
  r.dirty_left = 5, r.dirty_top = -6, r.dirty_right = 7, r.dirty_bottom = 0x123456789;
  r.dirty_valid = 1, r.whole_change = 1, r.needs_compose = 1;
  std::strcpy(r.rule_path.data(), "rule");
  r.ref_count = 3;
  r.user_value1 = -11, r.user_value2 = 0x7FFFFFFFFFFF;
  r.x = -20, r.y = 0x100000001;
  r.width = 640, r.height = 480;
  r.opacity = 200, r.rule_level = 64, r.rule_softness = -300;
  r.alpha = 1, r.blend_mode = 18, r.visible = 1;
  r.pending_visible = 2, r.pending_visible_set = 1, r.pending_opacity = -5, r.pending_opacity_set = 1;
  uint8_t pixel_block[16];
  r.pixels = pixel_block;
  r.in_place_resize = 1;
  r.texture_setting1 = 9, r.texture_tiles_across = 3, r.texture_tiles_down = 4;
  r.texture_setting2 = 512, r.texture_setting3 = -1;
  r.texture_tile_widths[0] = 100, r.texture_tile_widths[31] = 101;
  r.texture_tile_heights[0] = 200, r.texture_tile_heights[31] = 201;
  r.transform = {1, -2, 3, -4};
  r.texture_value1 = 55, r.texture_value2 = -56;
  r.user_reals = {1.5f, -2.25f, 3.0f};
  r.saturation = 256, r.tone = 0x123456, r.user_byte = 0xAB;
  std::strcpy(r.second_name.data(), "two");
  r.shader_level = 77;
  r.texture_tiles[0] = pixel_block;
  r.texture_tiles[255] = pixel_block;

  uint8_t b[kLayerStoredSize];
  // The fill makes untouched bytes visible. A gap that layer_record_to_stored left unwritten would
  // still hold 0xCC and fail the rows that expect 0.
  std::memset(b, 0xCC, sizeof b);
  layer_record_to_stored(r, b);
  struct Field {
    size_t at, width;
    int64_t value;
  };
  // Of each tile size array only the first and last entries are listed. They fix the step at 4
  // bytes: 172 + 31 * 4 = 296 for the widths and 300 + 31 * 4 = 424 for the heights.
  const Field fields[] = {
      {0, 1, 1},          {1, 1, 1},
      {2, 2, 0},          {4, 4, -7},
      {8, 8, -3},         {16, 8, 4},
      {24, 8, 999999999}, {32, 8, -999999999},
      {40, 8, 5},         {48, 8, -6},
      {56, 8, 7},         {64, 8, 0x123456789},
      {72, 1, 1},         {73, 1, 1},
      {74, 1, 1},         {75, 1, 0},
      {76, 4, 0},         {80, 8, 3},
      {88, 8, -11},       {96, 8, 0x7FFFFFFFFFFF},
      {104, 8, -20},      {112, 8, 0x100000001},
      {120, 4, 640},      {124, 4, 480},
      {128, 2, 200},      {130, 2, 64},
      {132, 2, -300},     {134, 1, 1},
      {135, 1, 18},       {136, 1, 0},
      {137, 1, 1},        {138, 1, 2},
      {139, 1, 1},        {140, 2, -5},
      {142, 1, 1},        {143, 1, 0},
      {144, 4, 0},        {148, 5, 0},
      {153, 1, 1},        {154, 2, 0},
      {156, 4, 0},        {160, 1, 0},
      {161, 1, 9},        {162, 1, 3},
      {163, 1, 4},        {164, 4, 512},
      {168, 4, -1},       {172, 4, 100},
      {296, 4, 101},      {300, 4, 200},
      {424, 4, 201},      {428, 4, 0},
      {432, 8, 1},        {440, 8, -2},
      {448, 8, 3},        {456, 8, -4},
      {464, 8, 55},       {472, 8, -56},
      {492, 4, 256},      {496, 4, 0x123456},
      {500, 1, 0xAB},     {501, 3, 0},
      {504, 4, 0},        {508, 2, 77},
      {510, 2, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(get(b, f.at, f.width), f.value) << "offset " << f.at;
  float reals[3];
  // The floats are copied out because get() yields integers. All three values are exact in binary,
  // so comparing with == is sound.
  std::memcpy(reals, b + 480, sizeof reals);
  EXPECT_EQ(reals[0], 1.5f);
  EXPECT_EQ(reals[1], -2.25f);
  EXPECT_EQ(reals[2], 3.0f);
  // Every texture tile slot is a 4-byte pointer slot, written as 0.
  for (size_t at = 512; at < kLayerStoredSize; ++at) ASSERT_EQ(b[at], 0) << "offset " << at;

  int32_t w = 0, h = 0;
  EXPECT_TRUE(layer_stored_size(b, sizeof b, &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // One byte less than the full stored size is refused, even though the width and height at
  // offsets 120 and 124 are present.
  EXPECT_FALSE(layer_stored_size(b, sizeof b - 1, &w, &h));
}

TEST_F(LayerRecordTest, SharedRecordLivesUntilItsLastNode) {
  ObjectNode* a = obj_new_node("a", 1, 0, 0);
  ObjectNode* b = obj_new_node("b", 1, 0, 0);
  LayerRecord* r = obj_attach_layer(a);
  r->pixels = layer_alloc_pixels(nullptr, 4, 4, nullptr);
  // The table is zeroed so that unused slots are null. Frames sit in slots 0 and 8191, so a
  // release that stopped early would leak the second.
  r->gif_frames = static_cast<GifFrame**>(std::calloc(kLayerGifFrameSlots, sizeof(GifFrame*)));
  r->gif_frames[0] = static_cast<GifFrame*>(std::malloc(64));
  r->gif_frames[8191] = static_cast<GifFrame*>(std::malloc(64));
  EXPECT_EQ(obj_share_payload(b, r), r);
  EXPECT_EQ(b->payload, r);
  EXPECT_EQ(r->ref_count, 2);
  // Neither a null node nor a null record changes anything: the count stays at 2 and node a keeps
  // its record.
  EXPECT_EQ(obj_share_payload(nullptr, r), nullptr);
  EXPECT_EQ(obj_link_payload(a, nullptr), 0);
  EXPECT_EQ(a->payload, r);
  EXPECT_EQ(r->ref_count, 2);

  int released_textures = 0;
  // A lambda without captures can use a static but not the local count, hence the pointer. It is
  // set again on each run because the local's address may differ.
  static int* counter;
  counter = &released_textures;
  layer_release_textures = [](LayerRecord*) { ++*counter; };
  // With two references the first release only lowers the count. The texture hook must not run
  // yet, since the other node still uses the record.
  EXPECT_FALSE(layer_release_record(r));
  EXPECT_EQ(r->ref_count, 1);
  r->pixels[0] = 7;  // still the other node's image
  EXPECT_EQ(released_textures, 0);
  // The last reference frees pixels, frames and the record (the leak
  // checker sees what is left).
  EXPECT_TRUE(layer_release_record(r));
  EXPECT_EQ(released_textures, 1);
  // The hook is global and its counter points at a local of this test, so leaving it set would let
  // a later release write to a dead variable.
  layer_release_textures = nullptr;
  obj_free_node(a);
  obj_free_node(b);
}

// The size is width * 4 * (height + 1) + 4, so 1 x 1 takes 4 * 2 + 4 = 12 bytes. A side below 1 or
// a width above 8192 gives -1.
TEST_F(LayerRecordTest, PixelBuffersHaveASpareRowAndFourBytes) {
  EXPECT_EQ(layer_pixel_bytes(8192, 3), int64_t{8192} * 4 * 4 + 4);
  EXPECT_EQ(layer_pixel_bytes(1, 1), 12);
  EXPECT_EQ(layer_pixel_bytes(0, 1), -1);
  EXPECT_EQ(layer_pixel_bytes(1, -1), -1);
  EXPECT_EQ(layer_pixel_bytes(8193, 1), -1);

  uint8_t* p = layer_alloc_pixels(nullptr, 8192, 2, "a.bmp");
  ASSERT_NE(p, nullptr);
  // The spare row and bytes are zeroed.
  for (int64_t i = 8192 * 4 * 2; i < layer_pixel_bytes(8192, 2); ++i) ASSERT_EQ(p[i], 0) << i;
  // Resizing keeps the leading bytes.
  p[0] = 0x11, p[5] = 0x22;
  // On success the old buffer is taken over, so only q is used and freed from here on. The new
  // size is 3 * 4 * 2 + 4 = 28 bytes, which still holds bytes 0 and 5.
  uint8_t* q = layer_alloc_pixels(p, 3, 1, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[0], 0x11);
  EXPECT_EQ(q[5], 0x22);
  EXPECT_TRUE(raised().empty());
  layer_free_pixels(q);
}

// A refused resize returns null but leaves the old buffer with the caller, who must still free it.
TEST_F(LayerRecordTest, RefusedSizesLeaveTheOldBuffer) {
  struct Case {
    int64_t width, height;
    const char* name;
    bool box;
    int32_t message;
  };
  // Only a width above 8192 also opens a box. 8192 x 70000 needs 32768 * 70001 + 4 bytes, about
  // 2.29e9 and so above 2^31. The height of 2^40 catches 32-bit arithmetic, in which the size
  // would wrap to a harmless-looking 32772.
  const Case cases[] = {
      {8193, 10, nullptr, true, 100010},  // too wide: the size box, then 100010
      {8193, 10, "a.bmp", true, 100010},
      {0, 10, nullptr, false, 100010},  // a side below 1
      {10, 0, "a.bmp", false, 100010},
      {-5, 10, nullptr, false, 100010},
      {8192, 70000, nullptr, false, 100010},  // more than 2 GiB
      {8192, int64_t{1} << 40, nullptr, false, 100010},
  };
  for (const Case& c : cases) {
    msg_reset_run();
    plat_headless_reset();
    uint8_t* old = layer_alloc_pixels(nullptr, 2, 2, nullptr);
    std::memset(old, 0x5A, 16);
    EXPECT_EQ(layer_alloc_pixels(old, c.width, c.height, c.name), nullptr);
    EXPECT_EQ(raised(), std::vector<int32_t>{c.message}) << c.width << "x" << c.height;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(old[i], 0x5A);
    auto boxes = plat_headless_boxes();
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.width << "x" << c.height;
    if (c.box) {
      EXPECT_EQ(boxes[0].caption_sjis, "");
      EXPECT_EQ(boxes[0].text_sjis,
                "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
                "\x42X=8193, Y=10");
    }
    layer_free_pixels(old);
  }
}

}  // namespace
