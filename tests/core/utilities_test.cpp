#include "core/utilities.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t murmur(const std::string& s) { return util_murmur2(s.data(), s.size()); }

TEST(Murmur2, PublishedVerificationValue) {
  // Hash the prefixes 0..255 of the bytes 0..255, each with seed 256 - n,
  // then hash the 1024 bytes of little-endian results with seed 0.
  uint8_t key[256];
  uint8_t hashes[256 * 4];
  for (int n = 0; n < 256; ++n) {
    key[n] = static_cast<uint8_t>(n);
    uint32_t h = util_murmur2_seeded(key, static_cast<size_t>(n), static_cast<uint32_t>(256 - n));
    for (int b = 0; b < 4; ++b) hashes[n * 4 + b] = static_cast<uint8_t>(h >> (8 * b));
  }
  EXPECT_EQ(util_murmur2_seeded(hashes, sizeof hashes, 0), 0x27864C1Eu);
}

TEST(Murmur2, KnownValuesCoverEveryTailLength) {
  struct Case {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0x92685F5Eu},
      {"abcd", 0x26873021u},
      {"W0", 0xAE73B7B7u},
      {"qnbin\\qncfg.qbn", 0xF6038FA1u},
  };
  for (const Case& c : cases) EXPECT_EQ(murmur(c.text), c.hash) << c.text;
  // Tails of 1, 2 and 3 bytes differ from each other and from the bare words.
  EXPECT_NE(murmur("abcde"), murmur("abcdf"));
  EXPECT_NE(murmur("abcdef"), murmur("abcdeg"));
  EXPECT_NE(murmur("abcdefg"), murmur("abcdefh"));
}

TEST(Murmur2, ReadsUnalignedInput) {
  std::vector<uint8_t> buf(64);
  for (size_t k = 0; k < buf.size(); ++k) buf[k] = static_cast<uint8_t>(k * 7 + 1);
  std::vector<uint8_t> shifted(buf.size() + 1);
  std::memcpy(shifted.data() + 1, buf.data(), buf.size());
  EXPECT_EQ(util_murmur2(buf.data(), buf.size()), util_murmur2(shifted.data() + 1, buf.size()));
}

TEST(Crc32, CheckValue) {
  EXPECT_EQ(util_crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(util_crc32("", 0), 0u);
}

TEST(Crc32, AgreesWithZlibOnRandomBuffers) {
  std::mt19937 gen(1234);
  std::vector<uint8_t> buf(70000 + 64);
  for (uint8_t& b : buf) b = static_cast<uint8_t>(gen());
  // Every length 0..300 at every start 0..63 (the byte tail, the word steps
  // and the wide steps, from every alignment), then long runs.
  for (size_t start = 0; start < 64; ++start) {
    for (size_t length = 0; length <= 300; ++length) {
      uint32_t want = static_cast<uint32_t>(crc32(0L, buf.data() + start, static_cast<uInt>(length)));
      ASSERT_EQ(util_crc32(buf.data() + start, length), want) << start << " " << length;
    }
  }
  for (size_t length : {1000u, 1023u, 1024u, 4096u, 65536u, 70000u}) {
    uint32_t want = static_cast<uint32_t>(crc32(0L, buf.data() + 3, static_cast<uInt>(length)));
    EXPECT_EQ(util_crc32(buf.data() + 3, length), want) << length;
  }
}

TEST(Mt19937, MatchesTheStandardGenerator) {
  for (uint32_t seed : {0u, 1u, 5489u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    std::mt19937 reference(seed);
    util_mt_seed(seed);
    // 2000 draws cross the regeneration after the 624th twice.
    for (int k = 0; k < 2000; ++k) ASSERT_EQ(util_mt_next(), reference()) << "seed " << seed << " draw " << k;
  }
}

TEST(Mt19937, ReseedingStartsOver) {
  util_mt_seed(5489);
  EXPECT_EQ(util_mt_next(), 3499211612u);
  util_mt_next();
  util_mt_seed(5489);
  EXPECT_EQ(util_mt_next(), 3499211612u);
}

TEST(SjisLeadBytes, ExactlyTheTwoRanges) {
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(sjis_lead_bytes[b], lead ? 1 : 0) << std::hex << b;
  }
}

TEST(SjisCharLength, NeverStepsPastTheEndOrTheTerminator) {
  struct Case {
    std::string bytes;
    size_t bound;  // bytes the walker may see
    size_t want;
  } cases[] = {
      {"a", 1, 1},
      {"\x83\x41", 2, 2},
      {"\x83\x5C", 2, 2},                // trail byte 0x5C belongs to the character
      {"\x83", 1, 1},                    // a lone lead byte at the end of a bounded run
      {std::string("\x83\0", 2), 2, 1},  // a lead byte before the terminator
      {"\x83\x41", 1, 1},                // the trail is outside the bound
      {"\xA0", 1, 1},                    // not a lead byte
      {"\xFD\x41", 2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(sjis_char_length(c.bytes.data(), c.bytes.data() + c.bound), c.want);
  const char* p = "x";
  EXPECT_EQ(sjis_char_length(p, p), 0u);
}

TEST(EndsWithNocase, Table) {
  struct Case {
    const char* text;
    const char* suffix;
    int want;
  } cases[] = {
      {"save01.SD", ".sd", 1}, {"a.png", ".PNG", 1}, {"a.png", ".jpg", 0}, {"sd", ".sd", 0},
      {".sd", ".sd", 1},       {"x", "", 1},         {"", "", 1},          {"A.OGG", ".ogg", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(util_ends_with_nocase(c.text, c.suffix), c.want) << c.text << " " << c.suffix;
}

TEST(FileNamePart, Table) {
  struct Case {
    const char* path;
    int want;
    const char* part;
  } cases[] = {
      {"a/b.txt", 1, "b.txt"},
      {"b.txt", 0, ""},
      {"a\\", 0, ""},
      {"c:\\tools\\sakura.exe", 1, "sakura.exe"},
      {"x/y\\z", 1, "z"},
      // ソ is 0x83 0x5C: its trail byte is no separator.
      {"dir\\\x83\x5C.txt", 1, "\x83\x5C.txt"},
      {"\x83\x5C", 0, ""},
      {"a/\x83", 1, "\x83"},  // a lone lead byte before the terminator
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(util_file_name_part(&out, c.path), c.want) << c.path;
    EXPECT_EQ(out, c.part) << c.path;
  }
}

TEST(AsciiLowerSjis, FoldsOnlySingleByteLetters) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"ABC.PNG", "abc.png"},
      {"\x83\x41"
       "A",
       "\x83\x41"
       "a"},                       // ア keeps its trail byte 0x41
      {"\x82\x60Z", "\x82\x60z"},  // Ａ (0x82 0x60) untouched
      {"Q\x83", "q\x83"},          // lone lead byte at the end
      {"[\\]^_`{", "[\\]^_`{"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    util_ascii_lower_sjis(s);
    EXPECT_EQ(s, c.want);
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back('\0');
    util_ascii_lower_sjis(buf.data());
    EXPECT_EQ(std::string(buf.data()), c.want);
  }
}

}  // namespace
