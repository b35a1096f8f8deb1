// Message text: a page of 400 Japanese glyphs rendered through the engine's
// glyph routine at widths 20 and 64 with smoothing, every glyph new (the
// cache emptied) and with the cache warm, beside FreeType's own monochrome
// rendering of the same glyphs at the same size in the same run; and the
// page typed at skip speed into a text layer in one pass.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "layers/fonts.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "layers/message_text_output.h"
#include "layers/message_text_state.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "shell/window_objects.h"
#include "tests/support/test_fonts.h"

namespace {

constexpr int kPage = 400;
constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// 400 kanji of the first level, in code order.
const std::vector<std::string>& page() {
  static const std::vector<std::string> chars = [] {
    std::vector<std::string> out;
    for (int lead = 0x88; out.size() < kPage; ++lead)
      for (int trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC && out.size() < kPage; ++trail)
        if (trail != 0x7F) out.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    return out;
  }();
  return chars;
}

void setup_engine() {
  static bool done = false;
  if (done) return;
  done = true;
  test_fonts_use_configuration();
  pix_init_row_ops(true, true);
  blend_init_tables();
  text_state_create();
  font_init_list();
}

void BM_RenderGlyphs(benchmark::State& state, bool warm) {
  setup_engine();
  const int32_t w = static_cast<int32_t>(state.range(0));
  int32_t advance = 0, height = 0;
  for (const std::string& c : page()) font_render_glyph(c.c_str(), w, w, 0, 1, &advance, &height);
  for (auto _ : state) {
    if (!warm) plat_font_clear_cache();
    for (const std::string& c : page()) font_render_glyph(c.c_str(), w, w, 0, 1, &advance, &height);
    benchmark::DoNotOptimize(advance);
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}
void BM_RenderGlyphsNew(benchmark::State& state) { BM_RenderGlyphs(state, false); }
void BM_RenderGlyphsWarm(benchmark::State& state) { BM_RenderGlyphs(state, true); }

// The peer: FreeType loading and rendering each glyph monochrome at the
// same pixel size (the cell of four times the width).
void BM_FreeTypeGlyphs(benchmark::State& state) {
  const int32_t cell = 4 * static_cast<int32_t>(state.range(0));
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kGothicFile, 0, &face) != 0) {
    state.SkipWithError("no IPA gothic");
    return;
  }
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const int64_t cells = os2->usWinAscent + os2->usWinDescent;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>((cell * face->units_per_EM + cells / 2) / cells));
  std::vector<uint32_t> codes;
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  for (const std::string& c : page()) {
    char* in = const_cast<char*>(c.data());
    size_t in_left = 2, out_left = 4;
    uint32_t cp = 0;
    char* o = reinterpret_cast<char*>(&cp);
    iconv(cd, &in, &in_left, &o, &out_left);
    codes.push_back(cp);
  }
  iconv_close(cd);
  for (auto _ : state) {
    for (uint32_t cp : codes) {
      FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPage);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// The page typed in one pass at skip speed (glyphs warm), 20 pixels a
// character, into a layer of 40 cells by 20 lines.
void BM_TypePageAtSkipSpeed(benchmark::State& state) {
  setup_engine();
  std::strcpy(layer_folder, "W0");
  window_objects[0].logical_width = 880;
  window_objects[0].logical_height = 460;
  window_objects[0].visible = 1;
  if (layer_tree_root == nullptr) layer_create_root_tree();
  ObjectNode* node = obj_create_node(layer_tree_root, "W0/msg", 1, 0);
  LayerRecord* r = obj_attach_layer(node);
  r->width = 860;
  r->height = 440;
  r->pixels = layer_alloc_pixels(nullptr, r->width, r->height, nullptr);
  MessageTextState& m = *message_text_state;
  m.text_layer = node;
  std::string text;
  for (const std::string& c : page()) text += c;
  for (auto _ : state) {
    state.PauseTiming();
    m.complete = 1;
    text_state_clear();
    m.pen_x = m.pen_y = 0;
    std::memcpy(m.text, text.data(), text.size());
    m.text_length = static_cast<int32_t>(text.size());
    for (int i = 0; i < kPage; ++i) text_append_char('2', 50);
    text_skip_flag = 1;
    state.ResumeTiming();
    text_output_codes();
    benchmark::DoNotOptimize(m.pen_x);
  }
  state.SetItemsProcessed(state.iterations() * kPage);
  layer_free_subtree(layer_tree_root);
}

BENCHMARK(BM_RenderGlyphsNew)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderGlyphsWarm)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeGlyphs)->Arg(20)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypePageAtSkipSpeed)->Unit(benchmark::kMicrosecond);

}  // namespace
