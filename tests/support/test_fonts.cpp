/*
 * Gives tests a fontconfig setup of their own and draws reference glyphs directly with FreeType.
 * One function renders a single character into a grid of ink flags, and the line function sets
 * such grids side by side and colours the ink with a vertical gradient.
 */
#include "tests/support/test_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

std::string test_fonts_use_configuration() {
  // The file is written once per process, on the first call; the environment variable is set again
  // on every call.
  static const std::string path = [] {
    const std::string dir = "/tmp/quolen-test-fonts-" + std::to_string(getuid());
    // The result is ignored because the directory normally exists from an earlier run.
    mkdir(dir.c_str(), 0700);
    const std::string file = dir + "/fonts.conf";
    const std::string temporary = file + "." + std::to_string(getpid());
    {
      // The inner block closes the stream before the rename, so the final name never shows a
      // half-written file from this process.
      std::ofstream out(temporary, std::ios::trunc);
      out << "<?xml version=\"1.0\"?>\n"
             "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
             "<fontconfig>\n"
             "  <dir>/usr/share/fonts/opentype/ipafont-gothic</dir>\n"
             "  <dir>/usr/share/fonts/opentype/ipafont-mincho</dir>\n"
             "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
             "  <cachedir>"
          << dir
          << "/cache</cachedir>\n"
             "  <include ignore_missing=\"yes\">/etc/fonts/conf.d/90-synthetic.conf</include>\n"
             "</fontconfig>\n";
    }
    // Several test programs may write it at once: each renames its own copy.
    std::rename(temporary.c_str(), file.c_str());
    return file;
  }();
  // Fontconfig reads this variable when it initialises, so call this before anything uses
  // fontconfig.
  setenv("FONTCONFIG_FILE", path.c_str(), 1);
  return path;
}

std::vector<std::vector<bool>> test_fonts_freetype_cell(const char* file, const std::string& sjis, int32_t cell) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  if (FT_New_Face(library, file, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return {};
  }
  uint32_t cp = 0;
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  char* in = const_cast<char*>(sjis.data());
  // Room for one UTF-32 unit, so only the first character is converted.
  size_t in_left = sjis.size(), out_left = 4;
  char* out = reinterpret_cast<char*>(&cp);
  iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const int64_t ascent = os2->usWinAscent, descent = os2->usWinDescent, em = face->units_per_EM;
  // Picks the size at which ascent plus descent fills the cell, rounded to nearest. With em 2048,
  // ascent 1900, descent 500 and cell 24 this gives 20, and the baseline lands on row 19.
  const int64_t ppem = (cell * em + (ascent + descent) / 2) / (ascent + descent);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
  const int32_t baseline = static_cast<int32_t>((ascent * ppem + em / 2) / em);
  std::vector<std::vector<bool>> ink(static_cast<size_t>(cell), std::vector<bool>(static_cast<size_t>(cell)));
  // A character that fails to load leaves the grid blank.
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (int32_t r = 0; r < static_cast<int32_t>(bm.rows); ++r)
      for (int32_t c = 0; c < static_cast<int32_t>(bm.width); ++c) {
        // bitmap_top counts upwards from the baseline: baseline 19 and top 17 put the first row at
        // 2.
        const int32_t x = face->glyph->bitmap_left + c, y = baseline - face->glyph->bitmap_top + r;
        // Ink outside the cell is dropped. The leftmost pixel is the highest bit, so column 10 is
        // bit 5 of byte 1.
        if (x >= 0 && y >= 0 && x < cell && y < cell && ((bm.buffer[r * bm.pitch + c / 8] >> (7 - c % 8)) & 1))
          ink[static_cast<size_t>(y)][static_cast<size_t>(x)] = true;
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ink;
}

const std::vector<std::string>& test_fonts_japanese_line() {
  static const std::vector<std::string> line = {"\x93\xfa", "\x96\x7b", "\x8c\xea", "\x82\xcc", "\x83\x65",
                                                "\x83\x4c", "\x83\x58", "\x83\x67", "\x81\x49"};
  return line;
}

TestImage test_fonts_plain_line(const char* file, const std::vector<std::string>& characters, int32_t cell,
                                uint32_t top, uint32_t bottom, int32_t width, int32_t height, int* ink_pixels) {
  TestImage picture(width, height, 0);
  *ink_pixels = 0;
  for (size_t k = 0; k < characters.size(); ++k) {
    const auto ink = test_fonts_freetype_cell(file, characters[k], cell);
    // A font that cannot be opened gives an empty grid, and the character is skipped.
    for (int32_t i = 0; i < static_cast<int32_t>(ink.size()); ++i)
      for (int32_t j = 0; j < cell; ++j) {
        const int32_t x = cell * static_cast<int32_t>(k) + j;
        if (!ink[static_cast<size_t>(i)][static_cast<size_t>(j)] || x >= width || i >= height) continue;
        uint32_t colour = 0;
        for (int shift = 16; shift >= 0; shift -= 8) {
          const int32_t a = static_cast<int32_t>((top >> shift) & 0xFF),
                        b = static_cast<int32_t>((bottom >> shift) & 0xFF);
          // Row 0 has the top colour and row cell - 1 the bottom one, so cell must be at least 2.
          // From 0 to 255 in a cell of 24, row 12 gives 133.
          colour |= static_cast<uint32_t>(a + (b - a) * i / (cell - 1)) << shift;
        }
        picture.set(x, i, colour);
        *ink_pixels += 1;
      }
  }
  return picture;
}
