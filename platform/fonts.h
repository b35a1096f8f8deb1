// The host's fonts: the list of font families and one character drawn into
// a one-bit image, as the engine's glyph code expects them.
//
// The list holds the scalable families fontconfig knows, sorted by face
// name (bytes of its CP932 form), then the Windows face names that games
// ask for ("ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝",
// "標準明朝", "ＭＳ Ｐ明朝") that fontconfig's aliases resolve to an
// installed family, each with the entries of that family. A family's face
// name is its Japanese name when it has one, in CP932 (families whose names
// have no CP932 form are left out), at most 31 bytes. A family that covers
// Japanese has an entry with `not_japanese` 0, and a second one with 1 when
// it also covers Latin; any other family has one entry with 1. Dual and
// mono spacing count as fixed pitch.
//
// The engine adds "quolen-fonts.conf" from the program's folder (the aliases
// of the Windows face names to Debian's IPA fonts) to the fontconfig set-up
// of the host (FONTCONFIG_FILE, else the system's).
//
// A character is drawn as a Windows program's TextOut at (0, 0) would draw
// it with a font of that cell height: monochrome, the top of the cell on
// row 0, the baseline on the row of the face's Windows ascent and the pen
// origin on column 0, from the face or, when it has no glyph for the
// character, from a Japanese face. The cell height (usWinAscent +
// usWinDescent) is the font's height in pixels. Bold uses the bold face, or
// fontconfig's synthetic bold where that is what it asks for. Glyphs are
// kept in a cache by face, size, weight and character, which changes no
// result.
//
// Main thread only (the list may be read from any one thread at a time).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatFontFamily {
  std::string face;          // CP932, at most 31 bytes
  uint8_t not_japanese = 1;  // 0: the entry of the family's Japanese cover
  uint8_t pitch = 1;         // 1 variable pitch, 0 fixed pitch
};

// The font list (built once; later calls return the same list).
const std::vector<PlatFontFamily>& plat_font_families();

struct PlatFont;
// The font of a face name (CP932) at a cell height of `cell_height` pixels
// (1 or more), regular or bold; null when no font file of that face (or of
// the fallback fontconfig chooses for it) can be opened. Opening the same
// face, height and weight again is cheap.
PlatFont* plat_font_open(const char* face, int32_t cell_height, bool bold);
// Releases a font from plat_font_open (null: nothing).
void plat_font_close(PlatFont* font);

// Draws one character (1 or 2 CP932 bytes) into a `side` x `side` one-bit
// image, rows top-down, side / 8 bytes a row, the most significant bit
// first: the image is first filled with 1 bits, then each ink pixel becomes
// a 0 bit; ink outside the image is left out. `side` is a multiple of 32. A
// character without a code point or a glyph draws nothing.
void plat_font_draw(PlatFont* font, const char* bytes, size_t length, uint8_t* image, int32_t side);

// Empties the glyph cache (benchmarks time new glyphs with it).
void plat_font_clear_cache();
