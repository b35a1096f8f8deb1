// The font set-up of tests and benchmarks: a fontconfig configuration that
// holds only Debian's IPA fonts and DejaVu (with fontconfig's synthetic
// bold), so the font list and the glyphs do not depend on what else the
// machine has installed. The engine adds its own aliases of the Windows
// face names from beside the program.
#pragma once
#include <string>

// Writes the configuration (once per process) and points FONTCONFIG_FILE at
// it, for this process and the programs it starts. Call before the first
// font is used. The configuration's path.
std::string test_fonts_use_configuration();

#include <cstdint>
#include <vector>

#include "tests/support/image_writers.h"

// The face that stands in for "ＭＳ ゴシック" and "標準ゴシック" (IPAGothic).
constexpr const char* kTestGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The ink of one CP932 character in a square cell of `cell` pixels, as
// FreeType alone renders it: monochrome, the em scaled so the face's Windows
// ascent and descent fill the cell, the top of the cell on row 0 and the
// baseline on the row of the Windows ascent. Rows of `cell` flags; empty
// when the face cannot be opened.
std::vector<std::vector<bool>> test_fonts_freetype_cell(const char* file, const std::string& sjis, int32_t cell);

// The characters of "日本語のテキスト！" (CP932), one a string.
const std::vector<std::string>& test_fonts_japanese_line();
// A picture of `width` x `height`, 0 where there is no ink, with the
// characters set one after another from its top-left corner in cells of
// `cell` pixels (a fixed-pitch face's advance), as FreeType renders them in
// the file's face, each ink pixel coloured by a vertical gradient from
// `top` to `bottom` (0xRRGGBB) over the cell's rows. Out: the ink count.
TestImage test_fonts_plain_line(const char* file, const std::vector<std::string>& characters, int32_t cell,
                                uint32_t top, uint32_t bottom, int32_t width, int32_t height, int* ink_pixels);
