// The host's fonts under the test configuration (the IPA fonts, DejaVu and
// the engine's aliases): the list with its Japanese and Latin entries, the
// stand-in names after the real families, and characters drawn into one-bit
// images: placed in the cell, bold, the Japanese fallback, characters
// without a glyph, clipping, and the cache changing nothing.
#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_fonts.h"

namespace {

// Before main: the list is built on first use.
const std::string kConfiguration = test_fonts_use_configuration();

// CP932 names.
const std::string kIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";                           // IPAゴシック
const std::string kIpaPGothic = "IPA P\x83\x53\x83\x56\x83\x62\x83\x4e";                        // IPA Pゴシック
const std::string kIpaMincho = "IPA\x96\xbe\x92\xa9";                                           // IPA明朝
const std::string kIpaPMincho = "IPA P\x96\xbe\x92\xa9";                                        // IPA P明朝
const std::string kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";           // ＭＳ ゴシック
const std::string kStdGothic = "\x95\x57\x8f\x80\x83\x53\x83\x56\x83\x62\x83\x4e";              // 標準ゴシック
const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
const std::string kMsMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";                           // ＭＳ 明朝
const std::string kStdMincho = "\x95\x57\x8f\x80\x96\xbe\x92\xa9";                              // 標準明朝
const std::string kMsPMincho = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";                  // ＭＳ Ｐ明朝
const std::string kA = "\x82\xa0";                                                              // あ

using Entries = std::vector<std::pair<int, int>>;  // (not_japanese, pitch)

std::map<std::string, Entries> entries_by_face() {
  std::map<std::string, Entries> m;
  for (const PlatFontFamily& f : plat_font_families()) m[f.face].push_back({f.not_japanese, f.pitch});
  return m;
}

TEST(HostFonts, TheListOfTheTestConfiguration) {
  const std::vector<PlatFontFamily>& list = plat_font_families();
  auto by_face = entries_by_face();
  const Entries fixed_ja = {{0, 0}, {1, 0}}, prop_ja = {{0, 1}, {1, 1}};
  EXPECT_EQ(by_face[kIpaGothic], fixed_ja);
  EXPECT_EQ(by_face[kIpaMincho], fixed_ja);
  EXPECT_EQ(by_face[kIpaPGothic], prop_ja);
  EXPECT_EQ(by_face[kIpaPMincho], prop_ja);
  EXPECT_EQ(by_face["DejaVu Sans"], (Entries{{1, 1}}));
  EXPECT_EQ(by_face["DejaVu Sans Mono"], (Entries{{1, 0}}));
  // The stand-in names take their family's entries.
  const std::pair<std::string, Entries> stand_ins[] = {{kMsGothic, fixed_ja},  {kStdGothic, fixed_ja},
                                                       {kMsPGothic, prop_ja},  {kMsMincho, fixed_ja},
                                                       {kStdMincho, fixed_ja}, {kMsPMincho, prop_ja}};
  for (const auto& [face, entries] : stand_ins) EXPECT_EQ(by_face[face], entries) << face;
  // The real families first, sorted by their bytes, then the stand-ins in
  // their own order.
  const size_t real = list.size() - 12;
  for (size_t i = 1; i < real; ++i) EXPECT_LE(list[i - 1].face, list[i].face) << i;
  EXPECT_EQ(list[real].face, kMsGothic);
  EXPECT_EQ(list[real + 2].face, kStdGothic);
  EXPECT_EQ(list.back().face, kMsPMincho);
  for (const PlatFontFamily& f : list) EXPECT_LE(f.face.size(), 31u) << f.face;
  // Built once.
  EXPECT_EQ(&plat_font_families(), &list);
}

struct Image {
  int32_t side;
  std::vector<uint8_t> bits;
  explicit Image(int32_t s) : side(s), bits(static_cast<size_t>(s) * s / 8, 0x5A) {}
  bool ink(int32_t x, int32_t y) const {
    return ((bits[static_cast<size_t>(y) * (side / 8) + x / 8] >> (7 - x % 8)) & 1) == 0;
  }
  int count() const {
    int n = 0;
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) n += ink(x, y);
    return n;
  }
  // Inclusive box of the ink: left, top, right, bottom (-1s without ink).
  std::array<int32_t, 4> box() const {
    std::array<int32_t, 4> b = {side, side, -1, -1};
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x)
        if (ink(x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b[2] < 0 ? std::array<int32_t, 4>{-1, -1, -1, -1} : b;
  }
};

Image draw(const std::string& face, int32_t cell, bool bold, const std::string& c, int32_t side) {
  Image img(side);
  PlatFont* f = plat_font_open(face.c_str(), cell, bold);
  EXPECT_NE(f, nullptr) << face;
  plat_font_draw(f, c.data(), c.size(), img.bits.data(), side);
  plat_font_close(f);
  return img;
}

TEST(HostFonts, CharactersLieInTheirCell) {
  // "あ" in a cell of 80 (smoothing at a width of 20) lies inside 80 x 80.
  const Image a = draw(kMsGothic, 80, false, kA, 128);
  const auto box = a.box();
  EXPECT_GE(box[0], 0);
  EXPECT_LT(box[2], 80);
  EXPECT_LT(box[3], 80);
  EXPECT_GT(a.count(), 300);
  // Bold draws more ink; the gothic and the mincho differ.
  EXPECT_GT(draw(kMsGothic, 80, true, kA, 128).count(), a.count());
  EXPECT_NE(draw(kMsMincho, 80, false, kA, 128).bits, a.bits);
  // A proportional face: "i" is narrower than "W".
  EXPECT_LT(draw(kMsPGothic, 80, false, "i", 128).box()[2], draw(kMsPGothic, 80, false, "W", 128).box()[2]);
  // A Latin face draws kana from the Japanese fallback, on its own baseline.
  const Image fallback = draw("DejaVu Sans", 80, false, kA, 128);
  EXPECT_GT(fallback.count(), 300);
  EXPECT_LT(fallback.box()[3], 80);
}

TEST(HostFonts, GlyphsAreFreeTypesOwnAtEverySize) {
  // The stand-in gothic against FreeType alone on its face file: the same
  // ink inside the cell, whatever the glyph's offset in the image's bytes.
  for (int32_t cell : {20, 24, 33, 80, 200, 256}) {
    const int32_t side = 32 * (cell / 8) + 64;
    for (const std::string& c : {kA, std::string("\x8a\xbf"), std::string("W"), std::string("g"), std::string("|")}) {
      const Image img = draw(kMsGothic, cell, false, c, side);
      const auto want = test_fonts_freetype_cell(kTestGothicFile, c, cell);
      ASSERT_EQ(want.size(), static_cast<size_t>(cell));
      int differences = 0;
      for (int32_t y = 0; y < cell; ++y)
        for (int32_t x = 0; x < cell; ++x) differences += img.ink(x, y) != want[y][x];
      EXPECT_EQ(differences, 0) << "cell " << cell << " character " << c;
    }
  }
}

TEST(HostFonts, NothingToDrawLeavesAWhiteImage) {
  const std::string nothing[] = {"\x85\x40", " ", std::string("\0", 1)};
  for (const std::string& c : nothing) {
    const Image img = draw(kMsGothic, 40, false, c, 64);
    EXPECT_EQ(img.count(), 0) << c;
  }
  EXPECT_EQ(plat_font_open(kMsGothic.c_str(), 0, false), nullptr);
  EXPECT_EQ(plat_font_open(nullptr, 20, false), nullptr);
  // No font: the image is still made white.
  Image img(64);
  plat_font_draw(nullptr, kA.data(), 2, img.bits.data(), 64);
  EXPECT_EQ(img.count(), 0);
}

TEST(HostFonts, ACellLargerThanTheImageIsClipped) {
  // Only the top-left of the character is inside the image.
  const Image img = draw(kMsGothic, 128, true, kA, 64);
  EXPECT_GT(img.count(), 0);
  EXPECT_EQ(img.box()[2], 63);
}

TEST(HostFonts, TheCacheChangesNothing) {
  for (const std::string& c : {kA, std::string("g"), std::string("\x8a\xbf")}) {
    plat_font_clear_cache();
    const Image first = draw(kMsPMincho, 64, false, c, 96);
    const Image cached = draw(kMsPMincho, 64, false, c, 96);
    plat_font_clear_cache();
    const Image again = draw(kMsPMincho, 64, false, c, 96);
    EXPECT_EQ(cached.bits, first.bits) << c;
    EXPECT_EQ(again.bits, first.bits) << c;
  }
}

}  // namespace
