// Shift-JIS (code page 932) and UTF-8 at the edge of the platform layer.
//
// Text stays CP932 inside the engine; only names, titles and glyph requests
// that leave for the host are converted. CP932 keeps 0x5C a backslash (the
// plain "SHIFT_JIS" mapping would turn it into a yen sign). Bytes that do not
// convert become U+FFFD / '?' instead of ending the conversion.
#pragma once
#include <string>
#include <string_view>

std::string plat_sjis_to_utf8(std::string_view sjis);
std::string plat_utf8_to_sjis(std::string_view utf8);
// The Shift-JIS form of a UTF-8 text when every character has one (false
// otherwise, `out` then unchanged).
bool plat_utf8_to_sjis_exact(std::string_view utf8, std::string* out);
