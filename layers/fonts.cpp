/*
 * Keeps the list of host fonts and the text style slots, draws one character at a time into a
 * slot's one-bit image, and measures the ink there. font_init_list has to run first: it fills the
 * list, picks a default face and, through font_init_slots, builds the tables that
 * font_render_glyph reads. Rendering passes through font_prepare_slot, which keeps the slot's open
 * font and image as long as its key is unchanged. font_current_slot chooses the slot for the
 * accessors and the renderer. The two script commands at the end set the slots' styles and answer
 * queries about fonts, glyph sizes and the message text's attributes.
 */
#include "layers/fonts.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/utilities.h"
#include "layers/message_text_state.h"
#include "script/command_args.h"
#include "script/script_task.h"
#include "script/variables.h"

// Positions in this list are the font indices held in text_styles.font and in each slot's cache
// key, so rebuilding it changes their meaning. Scripts count the same fonts from 1.
std::vector<FontListEntry> font_list;
TextStyleSlots text_styles;
int32_t font_current_slot = 0;
FontSlot font_slots[kTextStyleSlots];
int32_t font_image_side[kGlyphSizeLimit + 1];
uint16_t font_ink_table[256];
uint8_t font_grey_table[32];

// Fonts are opened, drawn and closed here through font_source, which starts as a copy of this
// table. An open font is closed by whatever source is set at that time, so release the slots
// before changing it.
const FontSource font_host_source = {plat_font_families, plat_font_open, plat_font_close, plat_font_draw};
FontSource font_source = font_host_source;

namespace {

constexpr uint8_t kCodeTextStyle = 25;
constexpr uint8_t kCodeTextStyleQuery = 26;
constexpr int32_t kMsgNoMemory = 100010;
constexpr int32_t kMsgNoFont = 102040;
constexpr int32_t kMsgBelowMinimum = 101010;
constexpr int32_t kMsgAboveMaximum = 101240;
// 32-bit words of the widest image row the tables make (S = 1088).
constexpr size_t kMeasureWords = 34;

// "ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝".
const char* const kDefaultFaces[] = {
    "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e",
    "\x95\x57\x8f\x80\x83\x53\x83\x56\x83\x62\x83\x4e",
    "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e",
    "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9",
    "\x95\x57\x8f\x80\x96\xbe\x92\xa9",
};

// font_current_slot is a plain global, so its value is limited here before it indexes the style
// and slot arrays.
int32_t slot_index() { return std::clamp(font_current_slot, 0, kTextStyleSlots - 1); }

// Returns the first match when two entries share a face, and -1 when none has it.
int32_t find_face_index(const char* face) {
  for (size_t i = 0; i < font_list.size(); ++i)
    if (font_list[i].face == face) return static_cast<int32_t>(i);
  return -1;
}

// Clearing both pointers lets this run again on an empty slot. The cache key stays as it was;
// callers that keep the slot reset it themselves.
void release_slot(FontSlot& s) {
  if (s.font != nullptr) font_source.close(s.font);
  s.font = nullptr;
  delete[] s.image;
  s.image = nullptr;
  s.image_side = 0;
}

// The 0 bits of bits 7..4 and of bits 3..0 of a byte.
uint16_t ink_of(int b) {
  int high = 0, low = 0;
  for (int bit = 0; bit < 4; ++bit) {
    high += ((b >> (4 + bit)) & 1) == 0;
    low += ((b >> bit) & 1) == 0;
  }
  // A 0 bit is ink. Byte 0x7F has one in its upper half and none in its lower, which gives 256;
  // 0xFC has two in its lower half, which gives 2.
  return static_cast<uint16_t>(256 * high + low);
}

}  // namespace

// The first face of kDefaultFaces that the host has becomes the font of every slot. When none is
// found, index 0 is used, which font_face turns into an empty name if the list is empty too.
int font_init_list() {
  font_list.clear();
  for (const PlatFontFamily& f : font_source.families()) font_enum_callback(f);
  int32_t chosen = 0;
  for (const char* face : kDefaultFaces) {
    const int32_t i = find_face_index(face);
    if (i >= 0) {
      chosen = i;
      break;
    }
  }
  for (int s = 0; s < kTextStyleSlots; ++s) text_styles.font[s] = chosen;
  font_current_slot = 0;
  return font_init_slots();
}

// Called once per family while the list is built; the order of the calls decides the font indices.
void font_enum_callback(const PlatFontFamily& family) {
  FontListEntry e;
  e.face = family.face;
  e.not_japanese = family.not_japanese;
  e.pitch = family.pitch;
  font_list.push_back(std::move(e));
}

int font_init_slots() {
  // The side is a multiple of 32, as font_measure_glyph needs, and exceeds four times the width,
  // the font height asked for with smoothing. Width 20 gives 32 * 2 + 64 = 128 against 80.
  for (int w = 0; w <= kGlyphSizeLimit; ++w) font_image_side[w] = 32 * (w / 8) + 64;
  for (int b = 0; b < 256; ++b) font_ink_table[b] = ink_of(b);
  // Rises by 18 a step and stays at 255 from entry 15 on, since 14 gives 252 and 15 would give
  // 270.
  for (int k = 0; k < 32; ++k) font_grey_table[k] = static_cast<uint8_t>(std::min(255, 18 * k));
  for (int s = 0; s < kTextStyleSlots; ++s) {
    text_styles.width[s] = 20;
    text_styles.height[s] = 20;
    text_styles.bold[s] = 0;
    text_styles.colour[s] = 0xFFFFFF;
    text_styles.second_colour[s] = 0xFFFFFF;
    text_styles.gradient[s] = 1;
    text_styles.orientation[s] = 0;
    text_styles.smoothing[s] = 1;
    text_styles.blend_over[s] = 0;
    FontSlot& slot = font_slots[s];
    // The font and image must go before the slot is overwritten, or their pointers would be lost.
    // It also drops fonts cached under indices of an earlier list.
    release_slot(slot);
    slot = FontSlot{};
  }
  return 0;
}

void font_select_slot(int32_t slot) { font_current_slot = std::clamp(slot, 0, kTextStyleSlots - 1); }

// Takes a list index counted from 0. Returns 1 when stored, or 0 with the slot's font unchanged
// when the index is outside the list.
int font_set_slot_font(int32_t index) {
  if (index < 0 || index >= font_count()) return 0;
  text_styles.font[slot_index()] = index;
  return 1;
}

const char* font_slot_face() { return font_face(font_slot_font()); }

// The pointer leads into the list's own string, so it must not be kept across a rebuild of the
// list. An index outside the list gives an empty string.
const char* font_face(int32_t index) {
  return index >= 0 && index < font_count() ? font_list[static_cast<size_t>(index)].face.c_str() : "";
}

int font_slot_proportional() {
  const int32_t i = font_slot_font();
  // Only variable pitch measures its ink; a pitch of 255 counts as fixed.
  return i >= 0 && i < font_count() && font_list[static_cast<size_t>(i)].pitch == 1 ? 1 : 0;
}

// An index outside the list answers 1, the same as a font marked not Japanese.
int font_not_japanese(int32_t index) {
  return index >= 0 && index < font_count() ? font_list[static_cast<size_t>(index)].not_japanese : 1;
}

int32_t font_slot_font() { return text_styles.font[slot_index()]; }

int32_t font_count() { return static_cast<int32_t>(font_list.size()); }

// A null or unknown face returns 0 and leaves the slot's font as it was.
int font_find_face(const char* face) {
  const int32_t i = face ? find_face_index(face) : -1;
  if (i < 0) return 0;
  text_styles.font[slot_index()] = i;
  return 1;
}

// Returns 0 when the cached font and image still fit, 1 when they were made anew, and -1 after a
// message. Width and height serve only as parts of the key; logfont_height sets the font's size
// and side the image's.
int font_prepare_slot(int32_t width, int32_t height, int32_t bold, int32_t logfont_height, int32_t side) {
  FontSlot& s = font_slots[slot_index()];
  const int32_t font = font_slot_font();
  // The side is not compared, because font_render_glyph derives it from the width. A change of
  // smoothing shows up as another logfont_height, for instance 80 instead of 20.
  if (s.image != nullptr && s.font != nullptr && width == s.cached_width && height == s.cached_height &&
      logfont_height == s.cached_logfont_height && bold == s.cached_bold && font == s.cached_font)
    return 0;
  release_slot(s);
  // A failure leaves nothing cached, so the next glyph tries again.
  s.cached_width = s.cached_height = s.cached_logfont_height = s.cached_bold = s.cached_font = -1;
  // One bit per pixel: a side of 128 takes 2048 bytes.
  const size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) / 8;
  // No window device context is needed here: 100010 is an image that cannot
  // be allocated, 102040 a font that cannot be opened.
  s.image = side >= 32 ? new (std::nothrow) uint8_t[bytes] : nullptr;
  if (s.image == nullptr) {
    msg_raise(kMsgNoMemory, 1);
    return -1;
  }
  // Bits set to 1 are empty paper, so the image starts without ink.
  std::memset(s.image, 0xFF, bytes);
  s.image_side = side;
  s.logfont_weight = bold ? 700 : 400;
  s.logfont_height = logfont_height;
  s.logfont_face = font_face(font);
  s.font = font_source.open(s.logfont_face.c_str(), logfont_height, bold != 0);
  if (s.font == nullptr) {
    // Frees the image as well, so the slot never holds an image without a font after a failure.
    release_slot(s);
    msg_raise(kMsgNoFont, 1);
    return -1;
  }
  // The key is written only once both the image and the font exist.
  s.cached_width = width;
  s.cached_height = height;
  s.cached_logfont_height = logfont_height;
  s.cached_bold = bold;
  s.cached_font = font;
  return 1;
}

// A fixed-pitch font gets the cell's size, half the width for a single-byte character. A
// proportional one is measured from its rightmost ink column and its topmost ink row, scaled down
// to cell pixels, with 4 added and the cell as the upper limit.
void font_measure_glyph(const uint8_t* image, int32_t side, int32_t scale, bool proportional, bool double_byte,
                        int32_t width, int32_t height, int32_t* advance, int32_t* glyph_height) {
  if (!proportional) {
    *advance = double_byte ? width : width / 2;
    *glyph_height = height;
    return;
  }
  // Rows are side / 8 bytes, a multiple of 4: they are read a 32-bit word at
  // a time. The AND of all rows has a 0 bit in every column that holds ink.
  const size_t words = static_cast<size_t>(side) / 32;
  uint32_t fixed[kMeasureWords];
  std::vector<uint32_t> larger;
  uint32_t* columns = fixed;
  // Images up to 34 words wide use the array on the stack; only wider ones allocate.
  if (words > kMeasureWords) larger.resize(words), columns = larger.data();
  std::fill(columns, columns + words, 0xFFFFFFFFu);
  int32_t top = -1;
  for (int32_t y = 0; y < side; ++y) {
    const uint8_t* row = image + static_cast<size_t>(y) * words * 4;
    uint32_t all = 0xFFFFFFFFu;
    for (size_t k = 0; k < words; ++k) {
      // The word's byte order does not matter: AND works bit by bit, and the result is taken apart
      // into bytes again below.
      uint32_t v;
      std::memcpy(&v, row + 4 * k, 4);
      columns[k] &= v;
      all &= v;
    }
    if (all != 0xFFFFFFFFu && top < 0) top = y;
  }
  // The search runs from the last word, last byte and lowest bit, since bit 7 is a byte's leftmost
  // pixel; the first 0 bit found is therefore the rightmost ink. Word 1, byte 3, bit 0 is column
  // 32 + 24 + 7 = 63.
  int32_t right = -1;
  for (size_t k = words; k-- > 0 && right < 0;) {
    uint8_t b[4];
    std::memcpy(b, &columns[k], 4);
    for (int i = 3; i >= 0 && right < 0; --i)
      for (int bit = 0; bit < 8; ++bit)
        if (((b[i] >> bit) & 1) == 0) {
          right = static_cast<int32_t>(32 * k + 8 * i) + 7 - bit;
          break;
        }
  }
  // At scale 4 a rightmost column of 63 gives 63 / 4 + 4 = 19, below a cell width of 20. The rise
  // runs from the top ink row to the image's bottom edge, not to the lowest ink. A blank glyph
  // such as a space measures 4 each way, or the cell's size if that is smaller.
  const int32_t e = right < 0 ? 0 : right;
  const int32_t rise = top < 0 ? 0 : side - top;
  *advance = std::min(width, e / scale + 4);
  *glyph_height = std::min(height, rise / scale + 4);
}

// Draws one character into the current slot's image and reports its size in cell pixels. Both
// results stay 0 when nothing can be drawn.
void font_render_glyph(const char* bytes, int32_t width, int32_t height, int32_t bold, int32_t smoothing,
                       int32_t* advance, int32_t* glyph_height) {
  *advance = 0;
  *glyph_height = 0;
  // A script may store any width or height: they render within the tables'
  // range, and a size below 1 draws nothing.
  const int32_t w = std::clamp(width, 0, kGlyphSizeLimit);
  const int32_t h = std::clamp(height, 0, kGlyphSizeLimit);
  if (w < 1 || h < 1 || bytes == nullptr) return;
  const int32_t side = font_image_side[w];
  const int32_t scale = smoothing == 1 ? 4 : 1;
  // The font height comes from the cell's width, not its height: width 20 with smoothing asks for
  // a font of 80 in an image of side 128.
  if (font_prepare_slot(w, h, bold, scale * w, side) < 0) return;
  FontSlot& s = font_slots[slot_index()];
  // The character may span two bytes, so both must be readable unless the first is 0. An empty
  // text is drawn as one byte, its terminator.
  const size_t length = bytes[0] != 0 ? sjis_char_length(bytes, bytes + 2) : 1;
  font_source.draw(s.font, bytes, length, s.image, side);
  std::memcpy(s.last_text, bytes, length);
  s.last_text[length] = 0;
  // Without smoothing the image is at the cell's own scale, so its ink is
  // measured at scale 1.
  font_measure_glyph(s.image, side, scale, font_slot_proportional() == 1, length == 2, w, h, advance, glyph_height);
  s.glyph_width = *advance;
  s.glyph_height = *glyph_height;
}

// Styles and the font list are kept, so a later glyph simply opens its font again.
void font_release_slots() {
  for (FontSlot& s : font_slots) {
    release_slot(s);
    s.cached_width = s.cached_height = s.cached_logfont_height = s.cached_bold = s.cached_font = -1;
  }
}

// Commands.

namespace {

// args_present gives the argument's position in command_args, with 0 standing for an argument that
// was not given. A null text also reads as empty.
const char* text_of(int id) {
  const int p = args_present(id);
  return p && command_args.text[p] ? command_args.text[p] : "";
}

// The slot's value after the argument's operator, kept within [lo, hi] as
// the operators limit it (= stores the value as evaluated).
int64_t operated(int p, int64_t current, int64_t lo, int64_t hi) {
  return args_apply_operator_clamped(command_args.op[p], current, command_args.value[p], lo, hi);
}

// Font number n (counted from 1) of a command's argument: its list index,
// or -1 after 101010 or 101240.
int32_t font_number(uint8_t command, int id, int64_t n) {
  if (n < 1) {
    msg_raise_at_fmt(kMsgBelowMinimum, 1, {vm_command_name(command), args_argument_name(command, id), n, 1});
    return -1;
  }
  if (n > font_count()) {
    msg_raise_at_fmt(kMsgAboveMaximum, 1, {vm_command_name(command), args_argument_name(command, id), n, font_count()});
    return -1;
  }
  // The range is checked on the 64-bit value before it is narrowed. With an empty list, each
  // number from 1 up ends in 101240.
  return static_cast<int32_t>(n - 1);
}

// Writes the attributes of slot 0 that the command changed (by argument
// id) into the message text's current attributes; the others keep what the
// record holds (its second colour starts as -1, "same as the colour").
void mirror_slot0() {
  // Runs after the slot was written, so the values copied are already limited. The font chosen by
  // arguments 1 and 2 is not copied here.
  MessageTextState* m = message_text_state;
  if (m == nullptr) return;
  if (args_present(3)) m->smoothing = text_styles.smoothing[0];
  if (args_present(4)) m->colour = text_styles.colour[0];
  if (args_present(5)) m->second_colour = text_styles.second_colour[0];
  if (args_present(6)) m->gradient = text_styles.gradient[0];
  if (args_present(7)) m->orientation = text_styles.orientation[0];
  if (args_present(8)) m->blend_over = text_styles.blend_over[0];
  if (args_present(9)) m->char_width = text_styles.width[0];
  if (args_present(10)) m->char_height = text_styles.height[0];
  if (args_present(11)) m->bold = static_cast<uint8_t>(text_styles.bold[0]);
}

// The current slot goes back to 0 however the command ends.
struct SlotZeroAtEnd {
  // As a destructor it also runs on the early returns after a message, so a slot choice lasts for
  // one command.
  ~SlotZeroAtEnd() { font_current_slot = 0; }
};

// The slot is settled first, because the other arguments write into it. A refused slot or font
// number returns before any attribute is changed.
int style_command() {
  if (args_evaluate(kCodeTextStyle) != 0) return -1;
  if (const int p = args_present(0)) {
    // The slot number indexes eight slots: outside 0..7 it is refused with
    // the range messages, as a font number is.
    const int64_t slot = command_args.value[p];
    if (slot < 0) {
      msg_raise_at_fmt(kMsgBelowMinimum, 1,
                       {vm_command_name(kCodeTextStyle), args_argument_name(kCodeTextStyle, 0), slot, 0});
      return -1;
    }
    if (slot >= kTextStyleSlots) {
      msg_raise_at_fmt(
          kMsgAboveMaximum, 1,
          {vm_command_name(kCodeTextStyle), args_argument_name(kCodeTextStyle, 0), slot, kTextStyleSlots - 1});
      return -1;
    }
    font_select_slot(static_cast<int32_t>(slot));
  }
  const int s = slot_index();
  if (const int p = args_present(1)) {
    const int32_t index = font_number(kCodeTextStyle, 1, command_args.value[p]);
    if (index < 0) return -1;
    font_set_slot_font(index);
  }
  // Comes after the font number, so a face that is found wins when both are given; an unknown one
  // leaves the number's font in place.
  if (args_present(2)) font_find_face(text_of(2));
  // Stored without the operator and limits that the fields below go through. Only the value 1
  // makes font_render_glyph draw at four times the size.
  if (const int p = args_present(3)) text_styles.smoothing[s] = static_cast<uint8_t>(command_args.value[p]);
  // Two table types are needed because the fields are 32-bit and 8-bit, and each write must go
  // through a pointer of the field's own width.
  struct Field32 {
    int id;
    int32_t* field;
    int64_t lo, hi;
  };
  struct Field8 {
    int id;
    uint8_t* field;
    int64_t lo, hi;
  };
  const Field32 colours[] = {{4, &text_styles.colour[s], 0, 0xFFFFFF}, {5, &text_styles.second_colour[s], 0, 0xFFFFFF}};
  const Field8 bytes[] = {{6, &text_styles.gradient[s], 0, 8},
                          {7, &text_styles.orientation[s], 0, 8},
                          {8, &text_styles.blend_over[s], 0, 1}};
  const Field32 sizes[] = {{9, &text_styles.width[s], 0, kGlyphSizeLimit},
                           {10, &text_styles.height[s], 0, kGlyphSizeLimit},
                           {11, &text_styles.bold[s], 0, 1}};
  for (const Field32& f : colours)
    if (const int p = args_present(f.id)) *f.field = static_cast<int32_t>(operated(p, *f.field, f.lo, f.hi));
  for (const Field8& f : bytes)
    if (const int p = args_present(f.id)) *f.field = static_cast<uint8_t>(operated(p, *f.field, f.lo, f.hi));
  for (const Field32& f : sizes)
    if (const int p = args_present(f.id)) *f.field = static_cast<int32_t>(operated(p, *f.field, f.lo, f.hi));
  if (s == 0) mirror_slot0();
  return 0;
}

// Font of the query: number n of argument 0, else the current slot's; -1
// after a message.
int32_t queried_font() {
  const int p = args_present(0);
  if (p == 0) return font_slot_font();
  return font_number(kCodeTextStyleQuery, 0, command_args.value[p]);
}

}  // namespace

int cmd_text_style() {
  SlotZeroAtEnd reset;
  return style_command();
}

// Gives one result per command: the questions are tried in a fixed order and the first one asked
// is stored in the variable of argument 18.
int cmd_text_style_query() {
  if (args_evaluate(kCodeTextStyleQuery) != 0) return -1;
  const int out = args_present(18);
  const int32_t var = out ? command_args.var_number[out] : -1;
  const int32_t element = out ? static_cast<int32_t>(command_args.var_element[out]) : -1;
  auto value_one = [](int id) {
    const int p = args_present(id);
    return p && command_args.value[p] == 1;
  };
  // Without a record every attribute reads 0.
  const MessageTextState* m = message_text_state;
  // The ids are one lower than in the style command: smoothing is 3 there and 2 here. The values
  // come from the message text's record, not from a slot.
  auto attribute = [m](int id) -> int64_t {
    if (m == nullptr) return 0;
    switch (id) {
      case 2: return m->smoothing;
      case 3: return m->colour;
      case 4: return m->second_colour;
      case 5: return m->gradient;
      case 6: return m->orientation;
      case 7: return m->blend_over;
      case 8: return m->char_width;
      case 9: return m->char_height;
      default: return m->bold;
    }
  };
  // Presence alone asks for an attribute here, whatever the argument's value; the lowest id wins.
  for (int id = 2; id <= 10; ++id)
    if (args_present(id)) {
      var_set_int(var, element, attribute(id));
      return 0;
    }
  if (value_one(11)) {
    var_set_int(var, element, font_count());
    return 0;
  }
  if (args_present(12)) {
    var_set_int(var, element, 0);
    return 0;
  }
  if (args_present(14) || args_present(15)) {
    const int s = slot_index();
    int32_t advance = 0, height = 0;
    // Holds at most one character and its terminator, so the renderer can look at two bytes even
    // when the script's text is empty.
    char sample[3] = {};
    const char* text = text_of(17);
    std::memcpy(sample, text, text[0] != 0 ? sjis_char_length(text, text + 2) : 0);
    // Measures by really drawing with the slot's own style, which replaces the glyph last drawn
    // there. Argument 14 takes precedence over 15 when both are given.
    font_render_glyph(sample, text_styles.width[s], text_styles.height[s], text_styles.bold[s],
                      text_styles.smoothing[s], &advance, &height);
    var_set_int(var, element, args_present(14) ? advance : height);
    return 0;
  }
  if (value_one(1)) {
    const int32_t index = queried_font();
    if (index < 0) return -1;
    var_set_string(var, element, font_face(index));
    return 0;
  }
  if (value_one(13)) {
    const int32_t index = queried_font();
    if (index < 0) return -1;
    var_set_int(var, element, font_not_japanese(index));
    return 0;
  }
  // A query that asks for nothing known still sets the variable, to 0.
  var_set_int(var, element, 0);
  return 0;
}
