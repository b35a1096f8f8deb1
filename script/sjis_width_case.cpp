/*
 * Converts Shift-JIS text between single-byte and double-byte forms and changes letter case. One
 * table gives the wide forms and its inverse is computed from it at compile time, so the two
 * directions always agree. Width conversion builds a new string because lengths change, while case
 * conversion edits bytes in place because they do not. Both step by whole characters, so a trail
 * byte is never taken for a character of its own.
 */
#include "script/sjis_width_case.h"

#include <array>

#include "core/utilities.h"

namespace {

// Double-byte forms of 0x20..0x7E, then of 0xA1..0xDF.
constexpr uint16_t kWideForms[95 + 63] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C,
    0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256, 0x8257, 0x8258, 0x8146, 0x8147,
    0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268,
    0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E, 0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285,
    0x8286, 0x8287, 0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150, 0x8142, 0x8175, 0x8176,
    0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341,
    0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C,
    0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377,
    0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D,
    0x838F, 0x8393, 0x814A, 0x814B,
};

// The two limits size the inverse table. A wide form outside them would index past the array
// during constant evaluation and stop the build.
constexpr uint16_t kReverseFirst = 0x8140;  // the lowest double-byte form
constexpr uint16_t kReverseEnd = 0x8400;    // one past the highest

// Single-byte forms by double-byte code - kReverseFirst.
constexpr std::array<uint8_t, kReverseEnd - kReverseFirst> build_narrow_forms() {
  // Entries start at zero, which stands for a code without a single-byte form.
  std::array<uint8_t, kReverseEnd - kReverseFirst> t{};
  // For 'A' (0x41) the index is 33, which holds 0x8260, so entry 0x8260 - 0x8140 = 288 receives
  // 0x41.
  for (int c = 0x20; c <= 0x7E; ++c) t[kWideForms[c - 0x20] - kReverseFirst] = static_cast<uint8_t>(c);
  // The 95 ASCII forms fill indexes 0..94, so 0xA1 begins at index 95.
  for (int c = 0xA1; c <= 0xDF; ++c) t[kWideForms[95 + c - 0xA1] - kReverseFirst] = static_cast<uint8_t>(c);
  return t;
}
constexpr std::array<uint8_t, kReverseEnd - kReverseFirst> kNarrowForms = build_narrow_forms();

// The text with each character replaced by what `form` gives for it (the
// bytes it writes into its third argument, at most two, and their count; 0
// keeps the character), cut at `limit` bytes on a character boundary.
template <typename Form>
std::string map_characters(std::string_view text, size_t limit, Form form) {
  std::string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const size_t n = sjis_char_length(p, end);
    char replaced[2];
    const size_t r = form(p, n, replaced);
    const char* bytes = r ? replaced : p;
    const size_t count = r ? r : n;
    // The first character that does not fit ends the text, even if a shorter one follows. Widening
    // "AB" with a limit of 3 gives only the two bytes of the wide A, since B would make it four.
    if (out.size() + count > limit) break;
    out.append(bytes, count);
    // Advances by the length of the source character, not by the number of bytes written.
    p += n;
  }
  return out;
}

// Walks the text character by character, giving each to `step` with its
// length; `step` may change the bytes of a character in place.
template <typename Step>
void each_character(std::string& text, Step step) {
  char* p = text.data();
  char* end = p + text.size();
  while (p < end) {
    const size_t n = sjis_char_length(p, end);
    // The step must not change how many bytes the character takes, as the walk has already
    // measured it.
    step(reinterpret_cast<uint8_t*>(p), n);
    p += n;
  }
}

}  // namespace

uint16_t sjis_wide_form(uint8_t c) {
  // Control bytes, 0x7F, 0x80, 0xA0 and everything above 0xDF fall outside both ranges and give 0,
  // so a line break passes through widening unchanged.
  if (c >= 0x20 && c <= 0x7E) return kWideForms[c - 0x20];
  if (c >= 0xA1 && c <= 0xDF) return kWideForms[95 + c - 0xA1];
  return 0;
}

uint8_t sjis_narrow_form(uint16_t code) {
  return code >= kReverseFirst && code < kReverseEnd ? kNarrowForms[code - kReverseFirst] : 0;
}

std::string sjis_to_wide(std::string_view text, size_t limit) {
  return map_characters(text, limit, [](const char* c, size_t n, char* out) -> size_t {
    const uint16_t wide = n == 1 ? sjis_wide_form(static_cast<uint8_t>(*c)) : 0;
    if (wide == 0) return 0;
    // The lead byte goes first: 0x8260 is written as 0x82, 0x60.
    out[0] = static_cast<char>(wide >> 8);
    out[1] = static_cast<char>(wide & 0xFF);
    return 2;
  });
}

std::string sjis_to_narrow(std::string_view text, size_t limit) {
  return map_characters(text, limit, [](const char* c, size_t n, char* out) -> size_t {
    if (n != 2) return 0;
    // The bytes are made unsigned before they are joined. With a signed char, a trail byte of 0x80
    // or more would be sign-extended and overwrite the lead byte.
    out[0] = static_cast<char>(
        sjis_narrow_form(static_cast<uint16_t>(static_cast<uint8_t>(c[0]) << 8 | static_cast<uint8_t>(c[1]))));
    // Zero keeps the original two bytes; no table entry maps to a zero byte, so the value is free
    // to mean that.
    return out[0] != 0 ? 1 : 0;
  });
}

void sjis_upper_mb(std::string& text) {
  each_character(text, [](uint8_t* c, size_t n) {
    // The length test matters because a trail byte can have the value of an ASCII letter: in 0x83
    // 0x61 the second byte equals 'a' and must stay.
    if (n == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<uint8_t>(c[0] - 'a' + 'A');
    // ａ-ｚ 0x8281-0x829A become Ａ-Ｚ 0x8260-0x8279.
    if (n == 2 && c[0] == 0x82 && c[1] >= 0x81 && c[1] <= 0x9A) c[1] = static_cast<uint8_t>(c[1] - 0x21);
  });
}

void sjis_lower_mb(std::string& text) {
  each_character(text, [](uint8_t* c, size_t n) {
    if (n == 1 && c[0] >= 'A' && c[0] <= 'Z') c[0] = static_cast<uint8_t>(c[0] - 'A' + 'a');
    // The reverse of the upper-case shift: 0x8260 becomes 0x8281 and 0x8279 becomes 0x829A.
    if (n == 2 && c[0] == 0x82 && c[1] >= 0x60 && c[1] <= 0x79) c[1] = static_cast<uint8_t>(c[1] + 0x21);
  });
}
