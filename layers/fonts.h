// Fonts and text styles: the list of font faces found at start-up, the eight
// text style slots with their fonts and glyph images, the routine that
// rasterises one Shift-JIS character into a one-bit image and measures it,
// and the two text style commands.
//
// Slot 0 is the message text's slot: its attributes are mirrored into
// MessageTextState, whose items carry them. A current-slot index (0 except
// while a command works on another slot) selects the slot the routines
// below work on.
//
// Glyph images are S x S pixels, one bit a pixel, rows top-down S / 8 bytes
// apart, the most significant bit first; ink is a 0 bit. With smoothing the
// character is rendered at four times the cell and each cell pixel counts
// the ink of its 4 x 4 block. The host draws the character (platform/
// fonts.h); the engine measures it.
//
// Main thread only (the thread of the interpreter pass and the start-up).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"

constexpr int kTextStyleSlots = 8;
constexpr int32_t kGlyphSizeLimit = 256;  // character width and height render within 0..256

// One entry of the font list.
struct FontListEntry {
  std::string face;          // CP932, at most 31 bytes
  uint8_t not_japanese = 1;  // 0: the entry of a face's Japanese cover
  uint8_t pitch = 1;         // 1 variable (or default) pitch, 0 fixed pitch, 255 neither
};
extern std::vector<FontListEntry> font_list;

// The text style slots, per field.
struct TextStyleSlots {
  int32_t font[kTextStyleSlots];           // index into font_list
  int32_t width[kTextStyleSlots];          // 0..256 (stored as a script assigns it)
  int32_t height[kTextStyleSlots];         // 0..256
  int32_t bold[kTextStyleSlots];           // 0..1
  int32_t colour[kTextStyleSlots];         // 0xRRGGBB
  int32_t second_colour[kTextStyleSlots];  // 0xRRGGBB
  uint8_t gradient[kTextStyleSlots];       // 0..8
  uint8_t orientation[kTextStyleSlots];    // 0..8
  uint8_t smoothing[kTextStyleSlots];      // 0..1
  uint8_t blend_over[kTextStyleSlots];     // 0..1
};
extern TextStyleSlots text_styles;
extern int32_t font_current_slot;

// The glyph side of each slot: its font as a description (height, weight,
// face) and as the host's font, its S x S image, the attributes they were
// made for (-1 before the first use) and the size of the last glyph.
struct FontSlot {
  int32_t logfont_height = 0;
  int32_t logfont_weight = 400;
  std::string logfont_face;
  int32_t image_side = 0;    // S
  uint8_t* image = nullptr;  // S * S / 8 bytes, null before the first use
  PlatFont* font = nullptr;
  int32_t cached_width = -1, cached_height = -1, cached_logfont_height = -1, cached_bold = -1, cached_font = -1;
  int32_t glyph_width = 0, glyph_height = 0;
  char last_text[3] = {};
};
extern FontSlot font_slots[kTextStyleSlots];

// Glyph tables: the image side for a character width (32 * floor(w / 8) +
// 64), the ink of a byte (256 * the 0 bits among bits 7..4 + the 0 bits
// among bits 3..0) and the grey level of k ink pixels (min(255, 18 k)).
extern int32_t font_image_side[kGlyphSizeLimit + 1];
extern uint16_t font_ink_table[256];
extern uint8_t font_grey_table[32];

// Where the list and the glyphs come from: the host's fonts, or what a
// test puts in their place.
struct FontSource {
  const std::vector<PlatFontFamily>& (*families)();
  PlatFont* (*open)(const char* face, int32_t cell_height, bool bold);
  void (*close)(PlatFont* font);
  void (*draw)(PlatFont* font, const char* bytes, size_t length, uint8_t* image, int32_t side);
};
extern FontSource font_source;
extern const FontSource font_host_source;

// Start-up, right after text_state_create: builds the font list
// (font_enum_callback for each family entry), gives every slot the first
// face of "ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"
// that the list has (else font 0), makes slot 0 current and runs
// font_init_slots. 0.
int font_init_list();
// Appends one entry to the font list.
void font_enum_callback(const PlatFontFamily& family);
// Builds the glyph tables and gives every slot its default attributes,
// keeping its font. 0.
int font_init_slots();

// Accessors of the list and the current slot.
void font_select_slot(int32_t slot);
// Makes font `index` the current slot's: 1, or 0 (nothing changes) when
// there is no such font.
int font_set_slot_font(int32_t index);
const char* font_slot_face();
const char* font_face(int32_t index);  // "" for no such font
int font_slot_proportional();          // the current slot's font has variable pitch: 1
int font_not_japanese(int32_t index);  // 0 for an entry of a face's Japanese cover
int32_t font_slot_font();
int32_t font_count();
// Makes the first entry whose face name is exactly `face` the current
// slot's font: 1, or 0 when no entry has that name.
int font_find_face(const char* face);

// Makes the current slot's image and font fit (width, height, bold, font
// height, image side): 0 when they already do, 1 when they were made anew,
// -1 after message 100010 (no image) or 102040 (no font).
int font_prepare_slot(int32_t width, int32_t height, int32_t bold, int32_t logfont_height, int32_t side);
// Rasterises the character at `bytes` (2 bytes when the first is a lead
// byte followed by a trail byte, else 1) in the current slot's font into
// its image, and measures it: the advance and the glyph height, 0 and 0
// when nothing could be drawn. Width and height are taken within 0..256;
// below 1 nothing is drawn.
void font_render_glyph(const char* bytes, int32_t width, int32_t height, int32_t bold, int32_t smoothing,
                       int32_t* advance, int32_t* glyph_height);
// The measurement of a rendered image: a variable-pitch font measures its
// ink (the right-most ink column e and the top-most ink row t, at `scale`
// image pixels a cell pixel: advance min(w, floor(e / scale) + 4), height
// min(h, floor((S - t) / scale) + 4), with e and S - t 0 without ink); a
// fixed-pitch one advances w / 2 for a single-byte and w for a double-byte
// character, at height h.
void font_measure_glyph(const uint8_t* image, int32_t side, int32_t scale, bool proportional, bool double_byte,
                        int32_t width, int32_t height, int32_t* advance, int32_t* glyph_height);

// Releases every slot's image and font (exit clean-up); the next glyph
// makes them again.
void font_release_slots();

// Script commands: text style (25) and the text style query (26).
int cmd_text_style();
int cmd_text_style_query();
