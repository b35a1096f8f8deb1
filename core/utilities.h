// Small shared routines: hashes, the scripts' random generator and the
// Shift-JIS text helpers every subsystem uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Non-zero for each byte value that opens a two-byte Shift-JIS character
// (0x81-0x9F and 0xE0-0xFC).
extern const uint8_t sjis_lead_bytes[256];

// MurmurHash2 (32-bit), seed 0, and with a chosen seed.
uint32_t util_murmur2(const void* data, size_t length);
uint32_t util_murmur2_seeded(const void* data, size_t length, uint32_t seed);
// CRC-32 (reflected polynomial 0xEDB88320, initial and final value ~0).
uint32_t util_crc32(const void* data, size_t length);

// MT19937 generator shared by the scripts' random commands.
void util_mt_seed(uint32_t seed);
uint32_t util_mt_next();

// 1 when `text` ends with `suffix`, A-Z compared without case (by the
// engine's own folding, never the locale's); 0 otherwise.
int util_ends_with_nocase(const char* text, const char* suffix);
// 1 with the part of `path` after its last '\' or '/' in `out` (walking
// Shift-JIS characters, so a trail byte 0x5C is no separator); 0 with an
// empty `out` when the path has no separator or ends in one.
int util_file_name_part(std::string* out, const char* path);
// Folds A-Z to a-z in place, leaving both bytes of each two-byte character.
void util_ascii_lower_sjis(char* text);
void util_ascii_lower_sjis(std::string& text);

// The one shared Shift-JIS walker: length of the character at p (1 or 2),
// never stepping past `end` or a NUL. A lead byte whose trail is missing
// (end of text or NUL) counts as one byte. Returns 0 when p >= end.
size_t sjis_char_length(const char* p, const char* end);
