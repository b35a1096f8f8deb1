// Shared set-up of the message text tests: the interpreter with the layer
// and text commands bound, the layer tree of a 320 x 240 window 0, a fresh
// message text record and text style slots, and a fake glyph source in
// place of the host's fonts (a fixed font list; each character drawn by a
// routine the test chooses), so stamps and measurements are exact.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layers/fonts.h"
#include "layers/layer_command.h"
#include "layers/message_text_output.h"
#include "layers/message_text_state.h"
#include "tests/layers/layer_fixture.h"
#include "tests/script/interpreter_fixture.h"
#include "tests/support/text_record.h"

namespace texttest {

using namespace layertest;

// Shift-JIS characters of the tests.
inline const std::string kA = "\x82\xa0";                                                   // あ
inline const std::string kKanji = "\x8a\xbf";                                               // 漢
inline const std::string kClose = "\x81\x76";                                               // 」
inline const std::string kOpen = "\x81\x75";                                                // 「
inline const std::string kBang = "\x81\x49";                                                // ！
inline const std::string kQuestion = "\x81\x48";                                            // ？
inline const std::string kSmallTsu = "\x82\xc1";                                            // っ
inline const std::string kGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
inline const std::string kStdGothic = "\x95\x57\x8f\x80\x83\x53\x83\x56\x83\x62\x83\x4e";   // 標準ゴシック
inline const std::string kMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";                  // ＭＳ 明朝

// The fake glyph source: its list, the faces it was asked to open, and the
// routine that draws a character into the one-bit image (default: nothing).
struct FakeFonts {
  std::vector<PlatFontFamily> families = {{"Fixed", 0, 0}, {"Fixed", 1, 0}, {"Prop", 1, 1}};
  std::vector<std::string> opened;
  bool open_fails = false;
  std::function<void(const std::string& character, uint8_t* image, int32_t side)> draw;
};
inline FakeFonts fake_fonts;
inline int fake_font_token;

inline const FontSource kFakeSource = {
    []() -> const std::vector<PlatFontFamily>& { return fake_fonts.families; },
    [](const char* face, int32_t, bool) -> PlatFont* {
      fake_fonts.opened.emplace_back(face);
      return fake_fonts.open_fails ? nullptr : reinterpret_cast<PlatFont*>(&fake_font_token);
    },
    [](PlatFont*) {},
    [](PlatFont*, const char* bytes, size_t length, uint8_t* image, int32_t side) {
      std::memset(image, 0xFF, static_cast<size_t>(side) * side / 8);
      if (fake_fonts.draw) fake_fonts.draw(std::string(bytes, length), image, side);
    },
};

// Sets image pixel (x, y) to ink.
inline void ink(uint8_t* image, int32_t side, int32_t x, int32_t y) {
  image[static_cast<size_t>(y) * (side / 8) + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
}
// Ink over the box [x0, x1) x [y0, y1).
inline void ink_box(uint8_t* image, int32_t side, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) ink(image, side, x, y);
}

class TextTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    game = GameProgram{};
    ensure_pixel_tables();
    std::strcpy(layer_folder, "W0");
    window_objects[0] = WindowObject{};
    window_objects[0].logical_width = 320;
    window_objects[0].logical_height = 240;
    window_objects[0].visible = 1;
    ASSERT_TRUE(work_start_pool(1));
    ASSERT_EQ(layer_create_root_tree(), 0);
    layer_bind_handlers();
    text_bind_handlers();
    fake_fonts = FakeFonts{};
    font_source = kFakeSource;
    ASSERT_EQ(text_state_create(), 0);
    ASSERT_EQ(font_init_list(), 0);
  }
  void TearDown() override {
    font_release_slots();
    font_source = font_host_source;
    text_record_free();
    if (layer_tree_root) layer_free_subtree(layer_tree_root);
    work_stop_pool();
    window_objects[0] = WindowObject{};
    InterpreterTest::TearDown();
  }

  MessageTextState& m() { return *message_text_state; }

  // A transparent leaf of w x h at (x, y) under W0.
  static ObjectNode* canvas(const char* path, int32_t w, int32_t h, int64_t x = 0, int64_t y = 0) {
    char full[object_path_limit + 1];
    if (obj_normalize_path(full, sizeof full, path, layer_folder, 0) < 0) return nullptr;
    ObjectNode* n = obj_create_node(layer_tree_root, full, 1, 0);
    if (n == nullptr) return nullptr;
    LayerRecord* r = obj_attach_layer(n);
    r->pixels = layer_alloc_pixels(nullptr, w, h, nullptr);
    std::memset(r->pixels, 0, static_cast<size_t>(w) * h * 4);
    r->width = w;
    r->height = h;
    r->x = x;
    r->y = y;
    layer_invalidate(n);
    return n;
  }

  // Runs the commands `body` writes as the SYSTEM task's first pass, then
  // an endless wait.
  void run(const std::function<void(ScriptBuilder&)>& body) {
    prepare(body);
    pass();
  }
  // The same, loaded but not yet run.
  void prepare(const std::function<void(ScriptBuilder&)>& body) {
    ScriptBuilder& s = main();
    s.label("SYSTEM_START");
    body(s);
    s.loop(-1).wait(1).loop_end();
    load();
  }

  // The record's codes as a text.
  std::string codes() {
    return std::string(reinterpret_cast<const char*>(m().codes), static_cast<size_t>(m().item_count));
  }
  std::string text() { return std::string(m().text, static_cast<size_t>(m().text_length)); }
};

}  // namespace texttest
