/*
 * Checks how a message text is made and what raising it does: the formatter, the lookup in
 * built-in and catalogue texts, the position prefix, the log, the window shown and plain boxes.
 * Texts are Shift-JIS inside the program, and the tests turn them into UTF-8 where they compare
 * Japanese literals. A raise looks up a text by number, expands it, logs it, shows a window if the
 * run has not shown one yet, and requests quit for severity 1. The catalogue, caption, log and
 * quit request are globals, so the fixture installs a clean state before each test and removes it
 * afterwards.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/process_state.h"
#include "message_test_hooks.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_message_window.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

// [対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n, in UTF-8 for comparison.
std::string prefix_utf8(const std::string& file, int line) {
  // The name goes in unconverted, so this suits names that read the same in both encodings, as the
  // ASCII names passed by the tests do.
  return "[対象ファイル]\n" + file + "\n\n[場所]\n" + std::to_string(line) + " 行目\n\n[内容]\n\n";
}

// Debug mode is off here and the folder need not exist, because these tests press no Edit button
// and open no script.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageHooks::folder = "/game/";
    MessageHooks::install(false);
  }
  void TearDown() override { MessageHooks::remove(); }
  void position(const std::string& file, int32_t line) { MessageHooks::at(file, line); }
  static void add_catalogue(int32_t number, const std::string& text) {
    // Appends at the current count, which must lie inside the table. The test that sets the count
    // out of range therefore adds its entries first.
    MessageCatalogueEntry& e = message_catalogue.entries[message_catalogue.count++];
    e.number = number;
    e.text = text;
  }
};

std::string utf8(const std::string& sjis) { return plat_sjis_to_utf8(sjis); }

// ---------------------------------------------------------------------------
// The formatter

struct FormatCase {
  const char* format;
  // A vector, so that a table row owns its arguments; format_with turns it back into the
  // initializer list that msg_format takes.
  std::vector<MsgArg> args;
  std::string want;
};

// The default limit of 1023 bytes is the length at which a whole message is cut, as
// OverlongMessagesAreCutOnACharacterBoundary expects.
std::string format_with(const char* format, const std::vector<MsgArg>& args, size_t limit = 1023) {
  // The formatter takes an initializer list; expand the few lengths used here.
  switch (args.size()) {
    case 0: return msg_format(format, {}, limit);
    case 1: return msg_format(format, {args[0]}, limit);
    case 2: return msg_format(format, {args[0], args[1]}, limit);
    case 3: return msg_format(format, {args[0], args[1], args[2]}, limit);
    // Reads exactly four elements, so a case may have at most four arguments; a fifth would be
    // dropped silently.
    default: return msg_format(format, {args[0], args[1], args[2], args[3]}, limit);
  }
}

TEST_F(Messages, FormatterRendersMatchingConversions) {
  // Integers are 64 bits wide for %d even without a length modifier, while %u wraps to 32: -1
  // gives 4294967295, and it takes %I64u to get 18446744073709551615. A star uses up an argument
  // of its own, so {4, 1, 3, 2} means 1 in width 4, then 2 left-aligned in width 3.
  const FormatCase cases[] = {
      {"[%s]", {"a.png"}, "[a.png]"},
      {"%d items", {42}, "42 items"},
      {"%5d|%-5d|%05d", {7, 7, 7}, "    7|7    |00007"},
      {"%+d % d", {3, 3}, "+3  3"},
      {"%i", {-12}, "-12"},
      {"%d", {9223372036854775807LL}, "9223372036854775807"},
      {"%lld %I64d", {-5LL, 6LL}, "-5 6"},
      {"%u %x %X %o", {-1, 255, 255, 8}, "4294967295 ff FF 10"},
      {"%llx %I64u", {-1LL, -1LL}, "ffffffffffffffff 18446744073709551615"},
      {"%#x", {255}, "0xff"},
      {"%c%c", {65, 0x62}, "Ab"},
      {"%f %.2f %e", {1.5, 2.0, 1000.0}, "1.500000 2.00 1.000000e+03"},
      {"%g", {0.25}, "0.25"},
      {"%*d|%-*d|", {4, 1, 3, 2}, "   1|2  |"},
      {"%.*s", {2, "abcdef"}, "ab"},
      {"%.3s", {"\x83\x41\x83\x42"}, "\x83\x41"},  // never half a character
      {"%8s|%-4s|", {"ab", "c"}, "      ab|c   |"},
      {"100%%", {}, "100%"},
      {"%p", {255}, "0xff"},
      {"%hd %ld %zu", {1, 2L, 3UL}, "1 2 3"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(format_with(c.format, c.args), c.want) << c.format;
}

TEST_F(Messages, FormatterRendersMismatchesHarmlessly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The argument's own type decides how a mismatch is shown, so no value is read as something it
  // is not. NaN and 1e300 do not fit an integer and both give the smallest 64-bit value. In the
  // last row the star uses up "wide" as its width, which leaves "x" for the %s.
  const FormatCase cases[] = {
      {"%d", {"a.png"}, "a.png"},  // text where a number was expected
      {"%s", {12}, "12"},          // number where a text was expected
      {"%s", {0.5}, "0.5"},
      {"%d", {2.9}, "2"},  // reals truncate toward zero
      {"%d", {-2.9}, "-2"},
      {"%d", {nan}, "-9223372036854775808"},  // no integer value at all
      {"%d", {1e300}, "-9223372036854775808"},
      {"%f", {2}, "2.000000"},
      {"%f", {"x"}, "x"},
      {"%c", {"\x83\x41z"}, "\x83\x41"},  // the first character of a text
      {"%c", {0}, ""},
      {"[%s][%s]", {"one"}, "[one][]"},  // a missing argument shows nothing
      {"%d %d %d", {}, "  "},
      {"a%nb%s", {"x", "y"}, "aby"},  // %n writes nothing and passes over its argument
      {"%y%s", {"z"}, "%yz"},         // not a conversion
      {"end%", {}, "end%"},
      {"%-", {}, "%-"},
      {"%*s", {"wide", "x"}, "x"},  // a width that is not a number counts as none
  };
  for (const FormatCase& c : cases) EXPECT_EQ(format_with(c.format, c.args), c.want) << c.format;
}

TEST_F(Messages, FormatterStopsAtTheLimitOnACharacterBoundary) {
  std::string wide;
  for (int k = 0; k < 600; ++k) wide += "\x83\x41";  // 1200 bytes of ア
  // 511 characters make 1022 bytes; the next one would end at 1024, past the limit, so one byte
  // stays unused. With the x in front, 1 + 1022 fills the limit exactly.
  EXPECT_EQ(format_with("%s", {wide}).size(), 1022u);
  EXPECT_EQ(format_with("x%s", {wide}).size(), 1023u);
  // The width is far beyond the limit, so the output has to stop at 1023 bytes however much
  // padding is asked for. The next line does the same with a precision.
  EXPECT_EQ(format_with("%999999999d", {1}).size(), 1023u);
  EXPECT_EQ(format_with("%.999999999f", {1.0}).size(), 1023u);
  EXPECT_EQ(format_with("%s", {"abcdef"}, 4), "abcd");
  // A lone lead byte at the very end of an argument is one character.
  EXPECT_EQ(format_with("%s", {"ab\x83"}), "ab\x83");
}

TEST_F(Messages, FormatterSurvivesRandomFormats) {
  // Random texts over the bytes that matter to a format, with random
  // arguments: never a crash or a read past the list (the sanitizer build
  // checks), never more than the limit.
  const char alphabet[] = "%%%%dsfxcnpl.*-+ 0123456789hIq\x83\x41z";
  // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 gen(7);
  for (int round = 0; round < 3000; ++round) {
    std::string format;
    size_t length = gen() % 24;
    // The -1 leaves out the terminating zero, which would otherwise end a format early once it is
    // passed as a C string. The repeated percent signs in the alphabet make conversions frequent.
    for (size_t k = 0; k < length; ++k) format += alphabet[gen() % (sizeof alphabet - 1)];
    std::vector<MsgArg> args;
    // At most three arguments against formats of up to 23 bytes, so many rounds ask for more
    // arguments than there are.
    size_t count = gen() % 4;
    for (size_t k = 0; k < count; ++k) {
      switch (gen() % 3) {
        // Runs from -2000000000 to 2294967295, which covers both signs and goes past the largest
        // 32-bit int.
        case 0: args.emplace_back(static_cast<long long>(gen()) - 2000000000LL); break;
        case 1: args.emplace_back(static_cast<double>(gen()) / 7.0); break;
        default: args.emplace_back(std::string(gen() % 40, 'w')); break;
      }
    }
    std::string out = format_with(format.c_str(), args, 64);
    EXPECT_LE(out.size(), 64u) << format;
  }
}

// ---------------------------------------------------------------------------
// Texts

TEST_F(Messages, BuiltInTextsAreTheSystemsOwn) {
  // The last number, 123456, has no text of its own and gets the fallback, which tells the user
  // that the error text was wrongly specified.
  const struct {
    int32_t number;
    const char* utf8;
  } texts[] = {
      {100010, "メモリ不足です。"},
      {104010, "[%s]ファイルを\n読み込めませんでした。"},
      {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
      {104060, "[%s]ファイルが\n存在しません。"},
      {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
      {104110, "フォルダの数が多すぎます。"},
      {104111, "フォルダの階層が深すぎます。"},
      {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
      {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
      {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
      {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
      {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
      {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
      {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
      {123456, "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(utf8(msg_lookup_text(t.number)), t.utf8) << t.number;
    // Compares the bytes as well: two different Shift-JIS codes can decode to the same character,
    // and the check above would not tell them apart.
    EXPECT_EQ(plat_utf8_to_sjis(t.utf8), msg_lookup_text(t.number)) << t.number;
  }
  // The licence notice fits the message buffer and names what is linked.
  std::string licence = msg_lookup_text(100000);
  // At most 1023 bytes, the length at which messages are cut; a longer notice would lose its end
  // on screen.
  EXPECT_LT(licence.size(), 1024u);
  for (const char* lib : {"Ogg Vorbis", "libpng", "zlib", "libdeflate", "libjpeg", "FreeType", "SDL2", "GTK", "FFmpeg"})
    EXPECT_NE(licence.find(lib), std::string::npos) << lib;
}

TEST_F(Messages, BuiltInsTakePrecedenceOverTheCatalogue) {
  add_catalogue(104060, "catalogue 104060");
  // Two entries share a number so that the order of the search shows: the earlier one must win.
  add_catalogue(555000, "first");
  add_catalogue(555000, "second");
  EXPECT_EQ(utf8(msg_lookup_text(104060)), "[%s]ファイルが\n存在しません。");
  EXPECT_STREQ(msg_lookup_text(555000), "first");
  EXPECT_TRUE(utf8(msg_lookup_text(555001)).starts_with("[内部エラー]"));
  // A count out of range reads no further than the table.
  message_catalogue.count = 100000;
  EXPECT_STREQ(msg_lookup_text(555000), "first");
  // A number that matches nothing makes the search run to its end while the count is still far too
  // large, which is where a read past the table would happen.
  EXPECT_NE(msg_lookup_text(-5), nullptr);
  // With a negative count the table counts as empty, so 555000 gets the fallback although its
  // entries are still there.
  message_catalogue.count = -3;
  EXPECT_TRUE(utf8(msg_lookup_text(555000)).starts_with("[内部エラー]"));
}

// ---------------------------------------------------------------------------
// Raising

TEST_F(Messages, PositionedMessageGetsThePrefixAndTheExpandedText) {
  position("s.txt", 12);
  msg_raise_at_fmt(104060, 0, {"a.png"});
  auto log = msg_raised_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].number, 104060);
  EXPECT_EQ(log[0].severity, 0);
  std::string want = prefix_utf8("s.txt", 12) + "[a.png]ファイルが\n存在しません。";
  EXPECT_EQ(utf8(log[0].text), want);
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(utf8(windows[0].window.text_sjis), want);
  EXPECT_EQ(windows[0].window.caption_sjis, "QUOLEN Debug Info.");
  EXPECT_EQ(utf8(windows[0].window.edit_label_sjis), "編集(&E)");
  EXPECT_EQ(utf8(windows[0].window.exit_label_sjis), "終了(&X)");
  // Severity 0 informs and lets the program go on.
  EXPECT_EQ(quit_requested.load(), 0);
}

TEST_F(Messages, PrefixOnlyWhenPositionedAndAScriptRuns) {
  const struct {
    bool positioned;
    bool running;
    bool prefixed;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  // The prefix needs both a positioned call and a running script; either one alone gives the bare
  // text.
  for (const auto& c : cases) {
    msg_reset_run();
    MessageHooks::running = false;
    if (c.running) position("s.txt", 3);
    if (c.positioned)
      msg_raise_at(100010, 0);
    else
      msg_raise(100010, 0);
    // at(0) throws when nothing was logged, which fails the test instead of reading past an empty
    // vector.
    std::string text = utf8(msg_raised_log().at(0).text);
    EXPECT_EQ(text, (c.prefixed ? prefix_utf8("s.txt", 3) : std::string()) + "メモリ不足です。");
  }
  msg_reset_run();
  // A hook that is not set must count as no script running, even for a positioned raise.
  msg_script_position = nullptr;
  msg_raise_at(100010, 0);
  EXPECT_EQ(utf8(msg_raised_log().at(0).text), "メモリ不足です。");
}

TEST_F(Messages, ArgumentsAndTextsAreNeverTakenAsFormats) {
  // The file name and the argument both contain conversions. If the finished text went through the
  // formatter again, or the prefix were joined on before formatting, these would be expanded.
  position("100%s%n.txt", 5);
  msg_raise_at_fmt(104060, 0, {"%d%n%s.png"});
  EXPECT_EQ(utf8(msg_raised_log().at(0).text),
            prefix_utf8("100%s%n.txt", 5) + "[%d%n%s.png]ファイルが\n存在しません。");
  // Without arguments the text is copied as it stands.
  msg_reset_run();
  MessageHooks::running = false;
  msg_raise(104060, 0);
  EXPECT_EQ(utf8(msg_raised_log().at(0).text), "[%s]ファイルが\n存在しません。");
  // A catalogue text whose conversions do not match its arguments.
  msg_reset_run();
  // Seven conversions meet one argument: the first %s shows 12, the other six show nothing, and
  // the six spaces between them remain.
  add_catalogue(777001, "%s %d %n %f %s %s %c");
  msg_raise_fmt(777001, 0, {12});
  EXPECT_EQ(msg_raised_log().at(0).text, "12      ");
}

TEST_F(Messages, OverlongMessagesAreCutOnACharacterBoundary) {
  std::string name;
  // 1400 bytes, more than a message holds. The name is used for the file as well, so the cut falls
  // inside the prefix.
  for (int k = 0; k < 700; ++k) name += "\x83\x41";
  position(name, 1);
  msg_raise_at_fmt(104060, 0, {name});
  std::string text = msg_raised_log().at(0).text;
  EXPECT_LE(text.size(), 1023u);
  // One byte may be left over, depending on whether the text before the name has an odd or even
  // length.
  EXPECT_GE(text.size(), 1022u);
  EXPECT_EQ(plat_utf8_to_sjis(plat_sjis_to_utf8(text)), text);  // no half character at the end
}

TEST_F(Messages, OnlyTheFirstMessageIsShownAndSeveritiesStillCount) {
  msg_raise_fmt(104060, 0, {"first.png"});
  EXPECT_EQ(quit_requested.load(), 0);
  // Not shown, because the first message has taken the run's one window, but its severity still
  // requests the quit.
  msg_raise_fmt(104060, 1, {"second.png"});
  EXPECT_EQ(quit_requested.load(), 1);
  msg_raise_fmt(104060, 0, {"third.png"});
  EXPECT_EQ(quit_requested.load(), 1);  // a later severity 0 leaves the request
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_NE(windows[0].window.text_sjis.find("first.png"), std::string::npos);
  auto log = msg_raised_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].severity, 1);
  EXPECT_NE(log[2].text.find("third.png"), std::string::npos);
  // A fresh run shows again.
  msg_reset_run();
  EXPECT_EQ(quit_requested.load(), 0);
  msg_raise(100010, 0);
  // Resetting the run does not clear the headless records, so the new window adds to the first
  // one.
  EXPECT_EQ(plat_headless_message_windows().size(), 2u);
}

// A direct dialog and a raised message share the same one window per run. The raise at the end is
// therefore not shown, yet it still requests the quit.
TEST_F(Messages, ShowDialogShowsOncePerRun) {
  msg_show_dialog("direct");
  msg_show_dialog("again");
  msg_raise(100010, 1);
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].window.text_sjis, "direct");
  EXPECT_EQ(quit_requested.load(), 1);
}

TEST_F(Messages, LogKeepsTheLast256) {
  // None of these numbers has a text, but each record keeps the number it was raised with. Of 300
  // records the first 44 are dropped, so the oldest one left is 555000 + 44.
  for (int k = 0; k < 300; ++k) msg_raise_fmt(555000 + k, 0, {});
  auto log = msg_raised_log();
  ASSERT_EQ(log.size(), 256u);
  EXPECT_EQ(log.front().number, 555044);
  EXPECT_EQ(log.back().number, 555299);
  EXPECT_EQ(msg_raised_count(), 300u) << "the count goes on where the log drops records";
  msg_reset_run();
  EXPECT_EQ(msg_raised_count(), 0u);
}

TEST_F(Messages, CaptionComesFromTheRun) {
  // The caption is a global that lasts until the run is reset; without the reset checked below, it
  // would show up on later messages.
  message_caption = "License Information";
  msg_raise(100000, 1);
  auto windows = plat_headless_message_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].window.caption_sjis, "License Information");
  EXPECT_EQ(windows[0].window.text_sjis, msg_lookup_text(100000));
  EXPECT_EQ(quit_requested.load(), 1);
  msg_reset_run();
  EXPECT_EQ(message_caption, "QUOLEN Debug Info.");
}

// ---------------------------------------------------------------------------
// Plain boxes

TEST_F(Messages, BoxIsSystemModalWithItsCaption) {
  // The caption bytes are 情報 in Shift-JIS. With no answer queued the headless box returns IDOK,
  // and %02d turns the 0 into the 00 of version 1.00.
  EXPECT_EQ(msg_box_fmt("\x8F\xEE\x95\xF1", "%s\n\nVersion %d.%02d", {"Saver", 1, 0}), IDOK);
  EXPECT_EQ(msg_box_fmt(nullptr, "Compress Error.", {}), IDOK);
  plat_headless_queue_box_answer(IDCANCEL);
  // The percent sign arrives in an argument, so it must reach the box unchanged. The queued answer
  // is handed back as the result.
  EXPECT_EQ(msg_box_fmt("c", "%s", {"100%d"}), IDCANCEL);
  auto boxes = plat_headless_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(utf8(boxes[0].caption_sjis), "情報");
  EXPECT_EQ(boxes[0].text_sjis, "Saver\n\nVersion 1.00");
  // Compared as a whole: MB_OK is zero, so the box has a plain OK button and no icon or other
  // flag.
  EXPECT_EQ(boxes[0].style, MB_SYSTEMMODAL);
  // A null caption becomes an empty one.
  EXPECT_EQ(boxes[1].caption_sjis, "");
  EXPECT_EQ(boxes[2].text_sjis, "100%d");
}

}  // namespace
