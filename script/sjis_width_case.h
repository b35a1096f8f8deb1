// Character width and case of Shift-JIS (code page 932) texts, for the
// scripts' text conversions.
//
// Width: each single-byte character that has a double-byte form (the ASCII
// characters 0x20-0x7E and the half-width katakana 0xA1-0xDF) and back.
// The pairs are those of the code page's JIS rows: a space is the
// ideographic space, letters, digits and signs their full-width forms, the
// half-width katakana their full-width katakana one by one (a voiced mark
// stays a separate mark). Where the single-byte set is JIS-Roman rather
// than ASCII the JIS reading holds: 0x5C is the yen sign (￥), 0x7E the
// overline (￣), and the quotes '"' and '\'' are ” and ’ (the straight
// full-width quotes live only in the vendor rows).
//
// Case: besides A-Z / a-z, the full-width Latin letters Ａ-Ｚ (0x8260-0x8279)
// and ａ-ｚ (0x8281-0x829A).
//
// Every walk uses the shared Shift-JIS walker: a lead byte with nothing
// behind it counts as one byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Double-byte form of a single byte (lead byte first in the high byte), 0
// when it has none.
uint16_t sjis_wide_form(uint8_t c);
// Single-byte form of a double-byte character, 0 when it has none.
uint8_t sjis_narrow_form(uint16_t code);

// The text with every single-byte character that has a double-byte form
// replaced by it, cut at `limit` bytes on a character boundary.
std::string sjis_to_wide(std::string_view text, size_t limit);
// The text with every double-byte character that has a single-byte form
// replaced by it, cut at `limit` bytes on a character boundary.
std::string sjis_to_narrow(std::string_view text, size_t limit);
// Upper and lower case in place: ASCII and full-width Latin letters.
void sjis_upper_mb(std::string& text);
void sjis_lower_mb(std::string& text);
