#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp932, BackslashStaysABackslash) {
  EXPECT_EQ(plat_sjis_to_utf8("qnbin\\qnc.qbn"), "qnbin\\qnc.qbn");
  EXPECT_EQ(plat_utf8_to_sjis("qnbin\\qnc.qbn"), "qnbin\\qnc.qbn");
  EXPECT_EQ(plat_sjis_to_utf8("~"), "~");
}

TEST(Cp932, TrailByte5CIsPartOfOneCharacter) {
  // ソ (0x83 0x5C) and 表 (0x95 0x5C) end in the byte of a backslash.
  EXPECT_EQ(plat_sjis_to_utf8("\x83\x5C"), "\xE3\x82\xBD");
  EXPECT_EQ(plat_sjis_to_utf8("a\\\x95\x5C\\b"), "a\\\xE8\xA1\xA8\\b");
  EXPECT_EQ(plat_utf8_to_sjis("\xE3\x82\xBD\\\xE8\xA1\xA8"), "\x83\x5C\\\x95\x5C");
}

TEST(Cp932, RoundTripsJapaneseText) {
  // メモリ不足です。 and the half-width katakana ｱ.
  const std::string sjis =
      "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7\x81"
      "B\xB1";
  std::string utf8 = plat_sjis_to_utf8(sjis);
  EXPECT_EQ(utf8,
            "\xE3\x83\xA1\xE3\x83\xA2\xE3\x83\xAA\xE4\xB8\x8D\xE8\xB6\xB3\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
            "\xEF\xBD\xB1");
  EXPECT_EQ(plat_utf8_to_sjis(utf8), sjis);
}

TEST(Cp932, BytesThatDoNotConvertAreReplacedAndTheRestKept) {
  // A lone lead byte at the end, and an undefined byte in the middle.
  EXPECT_EQ(plat_sjis_to_utf8("ab\x83"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(plat_sjis_to_utf8("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A character with no CP932 form.
  EXPECT_EQ(plat_utf8_to_sjis("a\xF0\x9F\x98\x80"
                              "b"),
            "a?b");
}

}  // namespace
