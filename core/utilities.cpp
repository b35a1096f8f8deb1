/*
 * Hashes bytes for the pack readers, draws random numbers and walks Shift-JIS text. The path and
 * lower-casing routines advance by sjis_char_length, which returns at least 1 before the end, so
 * their loops finish. The generator keeps one file-wide state without a lock, so seeding and
 * drawing must stay on one thread.
 */
#include "core/utilities.h"

#include <libdeflate.h>

#include <cstring>

const uint8_t sjis_lead_bytes[256] = {
#define L1 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
#define L0 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
    L0, L0, L0, L0, L0, L0, L0, L0,                          // 0x00-0x7F
    0,  1,  1,  1,  1,  1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1,  // 0x80-0x8F
    L1,                                                      // 0x90-0x9F
    L0, L0,                                                  // 0xA0-0xBF
    L0,                                                      // 0xC0-0xCF
    L0,                                                      // 0xD0-0xDF
    L1,                                                      // 0xE0-0xEF
    1,  1,  1,  1,  1,  1,  1,  1,  1, 1, 1, 1, 1, 0, 0, 0,  // 0xF0-0xFF
#undef L1
#undef L0
};

size_t sjis_char_length(const char* p, const char* end) {
  if (p == nullptr || p >= end) return 0;
  uint8_t lead = static_cast<uint8_t>(*p);
  // The remaining length is tested before p[1] is read. Bytes 0x83 0x5C count as 2, a final 0x83
  // alone as 1.
  if (sjis_lead_bytes[lead] && end - p >= 2 && p[1] != '\0') return 2;
  return 1;
}

// pack_verify_repair compares this value with the hash stored in the pack, so a changed result
// would make intact members look damaged.
uint32_t util_murmur2(const void* data, size_t length) { return util_murmur2_seeded(data, length, 0); }

uint32_t util_murmur2_seeded(const void* data, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5BD1E995;
  constexpr int r = 24;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  while (length >= 4) {
    // Building the word byte by byte gives the same hash on any byte order and needs no aligned
    // data.
    uint32_t k = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    p += 4;
    length -= 4;
  }
  // One to three bytes can remain; the cases fall through so that the multiplication runs once,
  // after the last of them. With none left, h goes straight to the final mixing.
  switch (length) {
    case 3: h ^= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

uint32_t util_crc32(const void* data, size_t length) {
  // The library's routine is the standard CRC-32 (initial value 0 there means
  // the usual ~0 start and final inversion).
  return libdeflate_crc32(0, data, length);
}

namespace {

struct Mt19937 {
  uint32_t state[624];
  // 0 to 623 is the next word to hand out, 624 means the block is used up.
  int index = 625;  // unseeded: the first draw seeds with 5489, as the generator's default
};

// Used only on the thread that runs the scripts.
Mt19937 mt;

void mt_init(uint32_t seed) {
  mt.state[0] = seed;
  for (int i = 1; i < 624; ++i)
    mt.state[i] = 1812433253u * (mt.state[i - 1] ^ (mt.state[i - 1] >> 30)) + static_cast<uint32_t>(i);
  mt.index = 624;
}

}  // namespace

void util_mt_seed(uint32_t seed) { mt_init(seed); }

uint32_t util_mt_next() {
  if (mt.index > 624) mt_init(5489u);
  if (mt.index == 624) {
    // The block is renewed in place, so the ascending order matters: from i = 227 on, (i + 397) %
    // 624 points at words already renewed in this pass, starting with word 0.
    for (int i = 0; i < 624; ++i) {
      uint32_t y = (mt.state[i] & 0x80000000u) | (mt.state[(i + 1) % 624] & 0x7FFFFFFFu);
      mt.state[i] = mt.state[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    mt.index = 0;
  }
  uint32_t y = mt.state[mt.index++];
  // These shifts scramble only the returned copy; the stored word must stay as it is, since the
  // next renewal reads it.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

namespace {

inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int util_ends_with_nocase(const char* text, const char* suffix) {
  if (text == nullptr || suffix == nullptr) return 0;
  size_t n = std::strlen(text), m = std::strlen(suffix);
  if (m > n) return 0;
  // For "BGM.OGG" and ".ogg", n is 7 and m is 4, so the tail starts at index 3. An empty suffix
  // matches any text.
  const char* tail = text + (n - m);
  for (size_t i = 0; i < m; ++i)
    if (fold(tail[i]) != fold(suffix[i])) return 0;
  return 1;
}

int util_file_name_part(std::string* out, const char* path) {
  // A null path leaves both pointers null, so the loop is skipped and the result is 0.
  const char* end = path ? path + std::strlen(path) : nullptr;
  const char* last_separator = nullptr;
  for (const char* p = path; p < end;) {
    size_t n = sjis_char_length(p, end);
    if (n == 1 && (*p == '\\' || *p == '/')) last_separator = p;
    p += n;
  }
  if (last_separator == nullptr || last_separator + 1 == end) {
    if (out) out->clear();
    return 0;
  }
  if (out) out->assign(last_separator + 1, end);
  return 1;
}

void util_ascii_lower_sjis(char* text) {
  if (text == nullptr) return;
  const char* end = text + std::strlen(text);
  for (char* p = text; p < end;) {
    size_t n = sjis_char_length(p, end);
    // Folding swaps one byte for another and never writes a NUL, so the end computed beforehand
    // stays valid.
    if (n == 1) *p = fold(*p);
    p += n;
  }
}

// Runs to size() rather than to the first NUL: an embedded NUL counts as one byte and the text
// behind it is folded too.
void util_ascii_lower_sjis(std::string& text) {
  char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    size_t n = sjis_char_length(p, end);
    if (n == 1) *p = fold(*p);
    p += n;
  }
}
