// The GIF block parser and LZW decoder: hand-worked streams, files made by
// the test GIF writer, and damaged or hostile files.
#include "layers/gif_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tests/core/message_test_hooks.h"
#include "tests/layers/image_test_support.h"
#include "tests/support/gif_writer.h"

namespace {

// A frame table as a record holds it, freed with its frames.
struct FrameTable {
  // Zeroed slots matter twice: a test can tell an unused slot by its null pointer, and the
  // destructor may pass such a slot to free without harm.
  GifFrame** table = static_cast<GifFrame**>(std::calloc(kLayerGifFrameSlots, sizeof(GifFrame*)));
  ~FrameTable() {
    // Walks the whole table and not just frame_count slots, because a shorter file loaded later
    // leaves the earlier file's frames in the slots above its own count.
    for (int i = 0; i < kLayerGifFrameSlots; ++i) std::free(table[i]);
    std::free(table);
  }
  // There is no range check, and an unfilled slot gives null, so tests assert the parse result or
  // the frame count before they look into a frame.
  GifFrame* operator[](int i) const { return table[i]; }
};

// Parses a heap copy of exactly the file's size, so that any read past its
// end is caught.
int parse(const std::vector<uint8_t>& file, FrameTable* frames, GifScreen* screen) {
  // An empty file still gets a block of one byte, since malloc(0) may return null; the size handed
  // to the parser stays 0.
  auto* copy = static_cast<uint8_t*>(std::malloc(file.size() ? file.size() : 1));
  // The data pointer of an empty vector may be null, which memcpy does not allow even for a length
  // of 0.
  if (!file.empty()) std::memcpy(copy, file.data(), file.size());
  int r = img_gif_parse(copy, file.size(), frames->table, screen, "test.gif");
  // The copy is gone before a test looks at its frames, so a frame that pointed into the file
  // instead of owning its data would show up as a read of freed memory.
  std::free(copy);
  return r;
}

// Copies width * height bytes, one index per pixel with the rows from top to bottom and no
// padding, so that a frame compares directly with the writer's index list. The frame must not be
// null.
std::vector<uint8_t> indices_of(const GifFrame* f) {
  const uint8_t* p = gif_frame_indices(f);
  return {p, p + static_cast<size_t>(f->width) * static_cast<size_t>(f->height)};
}

// Four entries of red, green and blue: black, red, green and blue, 12 bytes in all.
const std::vector<uint8_t> kFourColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// A file around one image's hand-made LZW data: a screen of w x h with the
// four-colour global table, one image covering it, code size 2.
std::vector<uint8_t> hand_made(int w, int h, std::vector<uint8_t> data_sub_blocks) {
  // The sides go into the low bytes only, so w and h must stay below 256. The flag byte 0x81
  // announces a global table (top bit) of 2^(1+1) = 4 entries (low three bits), which has to agree
  // with the size of kFourColours.
  std::vector<uint8_t> f = {'G', 'I',  'F', '8', '9', 'a', static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h),
                            0,   0x81, 0,   0};
  f.insert(f.end(), kFourColours.begin(), kFourColours.end());
  // The image descriptor: position 0,0, the sides again, flags 0 for no local table and no
  // interlacing, and last the LZW code size 2 that the hand-made codes assume.
  std::vector<uint8_t> desc = {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(w), 0, static_cast<uint8_t>(h), 0, 0, 2};
  f.insert(f.end(), desc.begin(), desc.end());
  // The caller's bytes go in as they are, so they must bring their own length bytes and the
  // closing 0.
  f.insert(f.end(), data_sub_blocks.begin(), data_sub_blocks.end());
  f.push_back(0x3B);
  return f;
}

// The same arguments give the same bytes, as the standard defines the output of mt19937; a test
// can therefore call this again to get its expected pixels instead of keeping them. The colour
// count must be from 1 to 256.
std::vector<uint8_t> noise(size_t n, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(rng() % static_cast<uint32_t>(colours));
  return v;
}

// Entry i is red i, green 255 - i, blue i / 2, so entry 1 is 1, 254, 0. The channels run
// differently so that swapped channels or a wrong entry show in the result. Above 256 entries the
// bytes would wrap.
std::vector<uint8_t> grey_table(int entries) {
  std::vector<uint8_t> t;
  for (int i = 0; i < entries; ++i) {
    t.push_back(static_cast<uint8_t>(i));
    t.push_back(static_cast<uint8_t>(255 - i));
    t.push_back(static_cast<uint8_t>(i / 2));
  }
  return t;
}

// GoogleTest builds a new fixture object for each test, so the frame table starts out with null
// slots and is freed after TearDown has run.
class GifParse : public ::testing::Test {
 protected:
  void SetUp() override { MessageHooks::install(false); }
  void TearDown() override { MessageHooks::remove(); }
  FrameTable frames;
  GifScreen screen;
};

// Streams worked out bit by bit (code size 2: clear 4, end 5, first entry 6,
// codes of 3 bits until entry 7 exists).
struct HandCase {
  const char* what;
  int w, h;
  // Length bytes and the closing 0 included, as hand_made copies them unchanged.
  std::vector<uint8_t> sub_blocks;
  std::vector<uint8_t> indices;
};

// Codes are packed from the lowest bit up. 0x8C 0x5D reads as 4, 1, 6, 6 at 3 bits and then 5 at 4
// bits, since the second 6 makes entry 7. 0x44 0x34 0x56 reads as 4, 0, 1, 2 at 3 bits and 3, 6, 5
// at 4 bits. 0xCC 0x35 0x05 is written as 4, 1, 7, 2 at 3 bits and 3, 5 at 4 bits.
TEST_F(GifParse, HandWorkedStreams) {
  const HandCase cases[] = {
      // clear, 1, 6 (the entry about to be made: 1 1), 6 (now in the table),
      // end: 5 pixels of index 1.
      {"entry used before it exists", 5, 1, {2, 0x8C, 0x5D, 0}, {1, 1, 1, 1, 1}},
      // clear, 0, 1, 2 at 3 bits; the width grows to 4 once entry 7 exists;
      // 3, 6 (= 0 1), end at 4 bits.
      {"width growth", 6, 1, {3, 0x44, 0x34, 0x56, 0}, {0, 1, 2, 3, 0, 1}},
      // clear, 1, then 7, which the table does not hold: the row ends and
      // keeps its cleared index; 2 and 3 fill the next row.
      {"code beyond the table ends the row", 2, 2, {3, 0xCC, 0x35, 0x05, 0}, {1, 0, 2, 3}},
      // The same data in sub-blocks of one byte.
      {"one-byte sub-blocks", 6, 1, {1, 0x44, 1, 0x34, 1, 0x56, 0}, {0, 1, 2, 3, 0, 1}},
      // Data that stops within the code after 3: the rest stays cleared.
      {"data ends early", 6, 1, {2, 0x44, 0x34, 0}, {0, 1, 2, 3, 0, 0}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A table for each case, so that pixels left by the case before cannot pass for this one's
    // result.
    FrameTable t;
    GifScreen s;
    ASSERT_EQ(parse(hand_made(c.w, c.h, c.sub_blocks), &t, &s), 0);
    ASSERT_EQ(s.frame_count, 1);
    EXPECT_EQ(indices_of(t[0]), c.indices);
  }
}

// A long run of clear codes (code size 2: 4 at 3 bits), then index 3 and
// the end code.
TEST_F(GifParse, RunOfClearCodes) {
  std::vector<uint8_t> bits;
  uint32_t buffer = 0;
  int count = 0;
  // Appends a code above the bits still waiting and moves whole bytes out from the bottom. Three
  // clear codes give 4 + 32 + 256 = 0x124: the byte 0x24 goes out and one bit, a 1, waits for the
  // next call. Fewer than 8 bits wait between calls, so the 32-bit buffer has ample room.
  auto put = [&](uint32_t code, int width) {
    buffer |= code << count;
    for (count += width; count >= 8; count -= 8, buffer >>= 8) bits.push_back(static_cast<uint8_t>(buffer));
  };
  // 600000 bits make 75000 bytes of nothing but clears, so the run goes on across many sub-blocks.
  // A decoder that called itself for each clear would go 200000 calls deep here.
  for (int i = 0; i < 200000; ++i) put(4, 3);
  put(3, 3);
  put(5, 3);
  // Flushes the last byte: 600006 bits leave 6 waiting, and 7 zero bits are enough to push them
  // out as byte 75001. The 5 bits still in the buffer are zeros and may be dropped.
  put(0, 7);
  std::vector<uint8_t> blocks;
  // A sub-block's length is one byte, so the data is cut into pieces of at most 255: here 294 full
  // ones and a last one of 31 bytes.
  for (size_t at = 0; at < bits.size(); at += 255) {
    size_t n = std::min<size_t>(255, bits.size() - at);
    blocks.push_back(static_cast<uint8_t>(n));
    blocks.insert(blocks.end(), bits.begin() + static_cast<ptrdiff_t>(at),
                  bits.begin() + static_cast<ptrdiff_t>(at + n));
  }
  // The sub-block of length 0 ends the chain; the next byte in the file is the trailer.
  blocks.push_back(0);
  ASSERT_EQ(parse(hand_made(1, 1, blocks), &frames, &screen), 0);
  EXPECT_EQ(indices_of(frames[0]), std::vector<uint8_t>{3});
}

// The other tests compare the decoder with what the writer coded, where a mistake made alike on
// both sides would cancel out. These two streams were worked out by hand, so they tie the writer
// to something outside both. The result is the bare code bytes, without sub-block lengths.
TEST_F(GifParse, WriterCodesTheHandWorkedStreams) {
  GifWriterImage a;
  a.width = 5;
  a.height = 1;
  a.code_size = 2;
  a.indices = {1, 1, 1, 1, 1};
  EXPECT_EQ(gif_writer_lzw(a), (std::vector<uint8_t>{0x8C, 0x5D}));
  a.width = 6;
  a.indices = {0, 1, 2, 3, 0, 1};
  EXPECT_EQ(gif_writer_lzw(a), (std::vector<uint8_t>{0x44, 0x34, 0x56}));
}

// Each frame gets its own position, width, delay and control values, so a value taken from a
// neighbouring frame shows. The later frames reach past the 20 x 20 screen (frame 11 starts at row
// 22), and the parser must still report their fields as written, without clipping.
TEST_F(GifParse, HeaderFieldsAndControlValues) {
  GifWriter w(20, 20, grey_table(4));
  w.looping(3);
  for (int i = 0; i < 12; ++i) {
    // Disposal, transparency flag, delay and transparent index, in that order. Only frame 5 sets
    // the flag, so the last block leaves screen.transparency at 0. The index runs up to 11
    // although the table has 4 entries, and is kept as given.
    w.graphic_control(i % 4, i == 5, 10 + i, i);
    GifWriterImage im;
    im.left = i;
    im.top = 2 * i;
    im.width = 1 + i;
    im.height = 2;
    im.code_size = 2;
    im.indices = noise(static_cast<size_t>(im.width) * 2, 4, static_cast<uint32_t>(i));
    w.image(im);
  }
  ASSERT_EQ(parse(w.finish(), &frames, &screen), 0);
  EXPECT_EQ(screen.width, 20);
  EXPECT_EQ(screen.height, 20);
  ASSERT_EQ(screen.frame_count, 12);
  EXPECT_EQ(screen.transparency, 0);  // the last control block's flag
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const GifFrame* f = frames[i];
    EXPECT_EQ(f->left, i);
    EXPECT_EQ(f->top, 2 * i);
    EXPECT_EQ(f->width, 1 + i);
    EXPECT_EQ(f->height, 2);
    EXPECT_EQ(f->disposal, i % 4);
    EXPECT_EQ(f->transparency, i == 5 ? 1 : 0);
    EXPECT_EQ(f->delay, 10 + i);
    EXPECT_EQ(f->transparent_index, i);
    EXPECT_EQ(f->loop_count, 3);
    // The seed is the frame number, so calling noise again gives the pixels that went into this
    // frame.
    EXPECT_EQ(indices_of(f), noise(static_cast<size_t>(f->width) * 2, 4, static_cast<uint32_t>(i)));
    // The colour table in effect, and the header's zero stretches.
    EXPECT_EQ(f->colours[3], 1);
    // Entry 1 of grey_table is 1, 254, 0, so bytes 3 and 4 of the table hold its red and green.
    EXPECT_EQ(f->colours[4], 254);
    // The table has 4 entries of 3 bytes, so byte 12 is the first one past it and must be cleared.
    EXPECT_EQ(f->colours[12], 0);
    for (uint8_t b : f->reserved1) EXPECT_EQ(b, 0);
    for (uint8_t b : f->reserved2) EXPECT_EQ(b, 0);
  }
  EXPECT_EQ(frames[12], nullptr);
}

// Gives the values a frame has when the file says nothing: played once, and no delay without a
// graphic control block.
TEST_F(GifParse, LoopCountIsOneWithoutALoopingBlock) {
  GifWriter w(2, 1, grey_table(2));
  GifWriterImage im;
  im.width = 2;
  im.height = 1;
  im.code_size = 2;
  im.indices = {1, 0};
  w.image(im);
  ASSERT_EQ(parse(w.finish(), &frames, &screen), 0);
  EXPECT_EQ(frames[0]->loop_count, 1);
  EXPECT_EQ(frames[0]->delay, 0);
}

// A local table replaces the colours for good and not just for its own image. The second image's
// entry 1 is 6, 5, 4, and the third image, which brings no table, still shows it instead of the
// global entry that starts with 1.
TEST_F(GifParse, LocalTableStaysForTheFollowingImages) {
  GifWriter w(1, 1, grey_table(2));
  GifWriterImage im;
  im.width = im.height = 1;
  im.code_size = 2;
  im.indices = {1};
  w.image(im);
  im.local_table = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
  w.image(im);
  im.local_table.clear();
  w.image(im);
  ASSERT_EQ(parse(w.finish(), &frames, &screen), 0);
  ASSERT_EQ(screen.frame_count, 3);
  EXPECT_EQ(frames[0]->colours[3], 1);
  EXPECT_EQ(frames[1]->colours[3], 6);
  EXPECT_EQ(frames[2]->colours[3], 6);
  EXPECT_EQ(frames[2]->colours[0], 9);
}

TEST_F(GifParse, InterlacedEqualsPlain) {
  // An interlaced image stores every 8th row from 0, then every 8th from 4, every 4th from 2 and
  // every 2nd from 1. Small heights leave some of these passes empty: height 2 uses only the first
  // and the last. Height 9 is stored as rows 0, 8, 4, 2, 6, 1, 3, 5, 7.
  for (int height : {1, 2, 3, 5, 8, 9, 17, 31}) {
    SCOPED_TRACE(height);
    GifWriterImage im;
    im.width = 7;
    im.height = height;
    im.indices = noise(static_cast<size_t>(7 * height), 256, static_cast<uint32_t>(height));
    GifWriter plain(7, height, grey_table(256));
    plain.image(im);
    im.interlaced = true;
    GifWriter laced(7, height, grey_table(256));
    laced.image(im);
    FrameTable a, b;
    GifScreen sa, sb;
    ASSERT_EQ(parse(plain.finish(), &a, &sa), 0);
    ASSERT_EQ(parse(laced.finish(), &b, &sb), 0);
    EXPECT_EQ(indices_of(a[0]), im.indices);
    // The parser hands out the rows in display order, so callers never see that a file was
    // interlaced.
    EXPECT_EQ(indices_of(b[0]), im.indices);
  }
}

// Long streams: the width grows to 12 bits, and the full table is either
// cleared or kept; clear codes at small widths; every code size.
TEST_F(GifParse, LongStreamsDecodeToTheirSource) {
  struct Case {
    const char* what;
    // The colour count must not exceed 2^code_size, as larger indices have no code of their own.
    int code_size, colours;
    bool clear_when_full;
    int clear_every;
    uint32_t seed;
  };
  const Case cases[] = {
      {"full table kept", 8, 256, false, 0, 1},
      {"full table cleared", 8, 256, true, 0, 2},
      {"clear every 300 codes", 8, 200, true, 300, 3},
      {"clear after every code", 3, 8, true, 1, 8},
      {"code size 1", 1, 2, false, 0, 4},
      {"code size 4", 4, 16, true, 0, 5},
      {"code size 11", 11, 256, false, 0, 6},
      {"few colours, long strings", 8, 3, false, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GifWriterImage im;
    im.width = 211;
    im.height = 190;
    im.code_size = c.code_size;
    im.clear_when_full = c.clear_when_full;
    im.clear_every = c.clear_every;
    // 40090 pixels of noise are far more than the 4096 codes of a 12-bit table, so with many
    // colours the table fills long before the image ends.
    im.indices = noise(211 * 190, c.colours, c.seed);
    // Noise seldom repeats and makes short strings. Runs of 97 equal indices make long ones
    // instead, and as the width 211 is no multiple of 97 they also run across row ends.
    if (c.colours == 3)
      for (size_t i = 0; i < im.indices.size(); ++i) im.indices[i] = static_cast<uint8_t>((i / 97) % 3);
    // Makes sure that the streams really reach the full width. The cases with extra clears or few
    // colours are left out, as nothing here promises that they get that far.
    if (c.clear_every == 0 && c.colours > 16) {
      EXPECT_EQ(gif_writer_lzw_max_width(im), 12);
    }
    GifWriter w(211, 190, grey_table(256));
    w.image(im);
    FrameTable t;
    GifScreen s;
    ASSERT_EQ(parse(w.finish(), &t, &s), 0);
    EXPECT_EQ(indices_of(t[0]), im.indices);
  }
}

// Extensions are skipped as chains of sub-blocks, whatever their label or
// length; only graphic control and looping blocks are read.
TEST_F(GifParse, ExtensionsOfAnyShapeAreSkipped) {
  GifWriter w(3, 1, grey_table(4));
  w.comment(std::string(700, 'c'), 10);
  w.comment("");
  w.plain_text("two sub-blocks of text", 11);
  std::vector<std::vector<uint8_t>> xmp = {{'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}};
  for (int i = 0; i < 5; ++i) xmp.push_back(std::vector<uint8_t>(200, static_cast<uint8_t>('<' + i)));
  w.extension(0xFF, xmp);
  // The name is that of the looping block, but the data sub-block starts with 2 where a loop count
  // is introduced by 1, and it is 5 bytes long instead of 3. Were it read all the same, its 9s
  // would turn up in the loop count.
  w.extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {2, 9, 9, 9, 9}});  // not looping
  w.extension(0x77, {{1, 2, 3}, {4}});                                                            // unknown label
  // A count of 0 differs from the 1 that a file without a looping block gets, so the check at the
  // end proves that this block was read among the skipped ones.
  w.looping(0);
  GifWriterImage im;
  im.width = 3;
  im.height = 1;
  im.code_size = 2;
  im.indices = {3, 2, 1};
  w.image(im);
  w.comment("after");
  ASSERT_EQ(parse(w.finish(), &frames, &screen), 0);
  ASSERT_EQ(screen.frame_count, 1);
  EXPECT_EQ(indices_of(frames[0]), im.indices);
  EXPECT_EQ(frames[0]->loop_count, 0);
}

TEST_F(GifParse, RefusedFiles) {
  // Builds a valid file and then overwrites the code size byte. For a size outside 1 to 11 the
  // pixels are coded at size 2, so that the writer is never asked for a size it cannot code.
  auto one_image = [](int code_size, int w, int h) {
    GifWriter g(4, 4, grey_table(4));
    GifWriterImage im;
    im.width = w;
    im.height = h;
    im.code_size = code_size < 1 || code_size > 11 ? 2 : code_size;
    im.indices.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 1);
    g.image(im);
    std::vector<uint8_t> f = g.finish();
    // 13 bytes of header and screen, 12 of colour table, and 10 of image descriptor come before
    // it. The edits to the width and height below count from the same place.
    f[13 + 12 + 10] = static_cast<uint8_t>(code_size);  // the code size byte
    return f;
  };
  std::vector<uint8_t> huge_frame = one_image(2, 1, 1);
  // The sides are stored low byte first: 0x40, 0x1F is 0x1F40 = 8000. That passes the check on the
  // sides, so the refusal has to come from the lack of data, and no size message is raised.
  huge_frame[13 + 12 + 5] = 0x40;  // 8000 x 8000 claimed for three data bytes
  huge_frame[13 + 12 + 6] = 0x1F;
  huge_frame[13 + 12 + 7] = 0x40;
  huge_frame[13 + 12 + 8] = 0x1F;
  std::vector<uint8_t> wide_frame = one_image(2, 1, 1);
  // 0x2001 = 8193.
  wide_frame[13 + 12 + 5] = 0x01;  // width 8193
  wide_frame[13 + 12 + 6] = 0x20;
  GifWriter wide_screen(8193, 1);
  GifWriter empty_screen(0, 5);
  // The argument false leaves out the trailer, so the 0x2A pushed next stands where a block should
  // begin. It is none of 0x21, 0x2C and 0x3B, with which extensions, images and the trailer start.
  std::vector<uint8_t> bad_block = GifWriter(1, 1).finish(false);
  bad_block.push_back(0x2A);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // 1 is a refused size, which also raises message 100091; -1 is a malformed file, which raises
    // nothing here. The empty file counts among the sizes.
    int result;
    bool size_message;
  };
  const Case cases[] = {
      {"code size 0", one_image(0, 2, 2), -1, false},
      {"code size 12", one_image(12, 2, 2), -1, false},
      {"code size 255", one_image(255, 2, 2), -1, false},
      {"frame its data cannot fill", huge_frame, -1, false},
      {"frame side 8193", wide_frame, 1, true},
      {"screen side 8193", wide_screen.finish(), 1, true},
      {"screen side 0", empty_screen.finish(), 1, true},
      {"unknown block", bad_block, -1, false},
      {"no trailer", GifWriter(1, 1).finish(false), -1, false},
      {"empty file", {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the log, so that the count of one message below belongs to this case alone.
    msg_reset_run();
    FrameTable t;
    GifScreen s;
    EXPECT_EQ(parse(c.file, &t, &s), c.result);
    auto log = msg_raised_log();
    if (c.size_message) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].number, 100091);
      EXPECT_EQ(log[0].severity, 1);
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
}

// Every cut of a file with several frames, extensions and interlacing ends
// in failure without reading past the cut.
TEST_F(GifParse, TruncatedFilesFail) {
  GifWriter w(16, 16, grey_table(16));
  w.looping(2);
  w.comment("cut here, or there");
  for (int i = 0; i < 3; ++i) {
    w.graphic_control(1, true, 5, 2);
    GifWriterImage im;
    im.width = 16;
    im.height = 16;
    im.code_size = 4;
    im.interlaced = i == 1;
    im.local_table = i == 2 ? grey_table(16) : std::vector<uint8_t>{};
    im.indices = noise(256, 16, static_cast<uint32_t>(i));
    w.image(im);
  }
  std::vector<uint8_t> file = w.finish();
  // The whole file must parse first; otherwise the failures below could have a cause other than
  // the cut.
  ASSERT_EQ(parse(file, &frames, &screen), 0);
  // The cuts run from an empty file to one that lacks just the trailer. parse gives each a heap
  // block of its exact length, and either failure value will do, as an empty file returns 1 and
  // others -1.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE(cut);
    FrameTable t;
    GifScreen s;
    std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_NE(parse(part, &t, &s), 0);
  }
}

// The parse succeeds although there are more images than slots, and the count stops at the number
// of slots.
TEST_F(GifParse, ImagesAfterTheTableAreSkipped) {
  GifWriter w(1, 1, grey_table(2));
  GifWriterImage im;
  im.width = im.height = 1;
  im.code_size = 2;
  for (int i = 0; i < kLayerGifFrameSlots + 3; ++i) {
    im.indices = {static_cast<uint8_t>(i & 1)};
    w.image(im);
  }
  ASSERT_EQ(parse(w.finish(), &frames, &screen), 0);
  EXPECT_EQ(screen.frame_count, kLayerGifFrameSlots);
  // The last slot must keep its own image, whose number is odd. Had the 3 extra images been
  // written over it, the last of them, with an even number, would have left 0.
  EXPECT_EQ(gif_frame_indices(frames[kLayerGifFrameSlots - 1])[0], 1);
}

// Slots above frame_count may still hold frames of an earlier file, so code that walks the frames
// has to go by the count and not by the first null slot.
TEST_F(GifParse, LaterLoadReusesTheTable) {
  GifWriterImage im;
  im.width = 4;
  im.height = 4;
  im.code_size = 2;
  im.indices = noise(16, 4, 9);
  GifWriter two(4, 4, grey_table(4));
  two.image(im);
  two.image(im);
  ASSERT_EQ(parse(two.finish(), &frames, &screen), 0);
  GifWriter one(2, 1, grey_table(4));
  GifWriterImage small;
  small.width = 2;
  small.height = 1;
  small.code_size = 2;
  small.indices = {3, 3};
  one.image(small);
  ASSERT_EQ(parse(one.finish(), &frames, &screen), 0);
  EXPECT_EQ(screen.frame_count, 1);
  EXPECT_EQ(indices_of(frames[0]), small.indices);
  // The second frame of the earlier file is still in the table.
  ASSERT_NE(frames[1], nullptr);
  EXPECT_EQ(indices_of(frames[1]), im.indices);
}

// ---- Into a layer ----

class GifLayer : public GifParse {
 protected:
  // Goes one step further than parse: the decoder also sizes the layer and draws the first frame
  // into it.
  int decode(const std::vector<uint8_t>& file, TestLayer* layer) {
    ResourceLocation loc = location_of(file);
    return img_decode_gif(&loc, layer->r, "test.gif");
  }
};

// Colour i of grey_table as the layer holds it.
uint32_t grey_pixel(int i, uint8_t alpha) {
  return bgra(static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), alpha);
}

TEST_F(GifLayer, FrameIsPlacedInTheScreen) {
  GifWriter w(20, 20, grey_table(4));
  GifWriterImage im;
  im.left = 5;
  im.top = 2;
  im.width = im.height = 10;
  im.code_size = 2;
  im.indices = noise(100, 3, 1);
  for (auto& v : im.indices) ++v;  // indices 1..3
  w.image(im);
  TestLayer layer;
  ASSERT_EQ(decode(w.finish(), &layer), 0);
  EXPECT_EQ(layer->width, 20);
  EXPECT_EQ(layer->height, 20);
  // The flag stays 0 although the pixels around the frame have alpha 0: it comes from the control
  // values and not from a look at the pixels.
  EXPECT_EQ(layer->alpha, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool inside = x >= 5 && x <= 14 && y >= 2 && y <= 11;
      // Screen positions are turned back into frame positions: pixel 5,3 is (3 - 2) * 10 + 5 - 5 =
      // 10, the first index of the frame's second row.
      uint32_t want = inside ? grey_pixel(im.indices[static_cast<size_t>((y - 2) * 10 + x - 5)], 255) : 0;
      ASSERT_EQ(layer.at(x, y), want) << x << "," << y;
    }
}

TEST_F(GifLayer, TransparentIndexAndTheAlphaFlag) {
  GifWriter w(4, 2, grey_table(4));
  w.graphic_control(0, true, 0, 3);
  GifWriterImage im;
  im.width = 4;
  im.height = 2;
  im.code_size = 2;
  im.indices = {0, 3, 1, 3, 3, 2, 3, 0};
  w.image(im);
  TestLayer layer;
  ASSERT_EQ(decode(w.finish(), &layer), 0);
  EXPECT_EQ(layer->alpha, 1);
  for (int i = 0; i < 8; ++i) {
    int v = im.indices[static_cast<size_t>(i)];
    // A transparent pixel keeps the colour of its table entry and only its alpha is 0. The loader
    // replaces such pixels with the fill pixel later, which this decoder does not do itself.
    EXPECT_EQ(layer.at(i % 4, i / 4), grey_pixel(v, v == 3 ? 0 : 255)) << i;
  }
}

// The flag follows the graphic control values in effect at the end, while
// each frame is drawn by its own.
TEST_F(GifLayer, AlphaFlagFollowsTheLastControlBlock) {
  GifWriter w(1, 1, grey_table(4));
  GifWriterImage im;
  im.width = im.height = 1;
  im.code_size = 2;
  im.indices = {2};
  w.graphic_control(0, true, 0, 2);
  w.image(im);
  w.graphic_control(0, false, 0, 2);
  w.image(im);
  TestLayer layer;
  ASSERT_EQ(decode(w.finish(), &layer), 0);
  EXPECT_EQ(layer->alpha, 0);
  // Frame 0 was drawn with its own control block, so its pixel is transparent even though the
  // layer's flag says there is no alpha.
  EXPECT_EQ(layer.at(0, 0), grey_pixel(2, 0));
}

TEST_F(GifLayer, OnlyTheFirstFrameIsDrawn) {
  GifWriter w(6, 6, grey_table(16));
  w.looping(0);
  for (int i = 0; i < 12; ++i) {
    w.graphic_control(2, false, 7 * i, 0);
    GifWriterImage im;
    im.width = 6;
    im.height = 6;
    im.code_size = 4;
    // Every frame is one flat colour, index i + 1, so any pixel tells which frame was drawn last.
    im.indices.assign(36, static_cast<uint8_t>(i + 1));
    w.image(im);
  }
  TestLayer layer;
  ASSERT_EQ(decode(w.finish(), &layer), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(layer.at(x, y), grey_pixel(1, 255));
  // All the frames stay on the record with their delays and loop counts, as later draws take them
  // from there.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(layer->gif_frames[i]->delay, 7 * i);
    EXPECT_EQ(layer->gif_frames[i]->loop_count, 0);
  }
  // Drawing needs no new decode; frame 11 comes from the table and has index 12 throughout.
  img_gif_draw_frame(layer.r, 11);
  EXPECT_EQ(layer.at(5, 5), grey_pixel(12, 255));
}

TEST_F(GifLayer, FramesReachingPastTheLayerAreClipped) {
  GifWriter w(4, 3, grey_table(4));
  GifWriterImage im;
  im.left = 2;
  im.top = 1;
  im.width = 5;
  im.height = 5;
  im.code_size = 2;
  im.indices = noise(25, 4, 3);
  w.image(im);
  TestLayer layer;
  ASSERT_EQ(decode(w.finish(), &layer), 0);
  // Of the frame's 25 pixels only columns 2 and 3 of rows 1 and 2 land on the layer. The source
  // row still steps by the full frame width of 5: pixel 3,2 is index (2 - 1) * 5 + 3 - 2 = 6.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t want = x >= 2 && y >= 1 ? grey_pixel(im.indices[static_cast<size_t>((y - 1) * 5 + x - 2)], 255) : 0;
      EXPECT_EQ(layer.at(x, y), want) << x << "," << y;
    }
  // Spare row and bytes untouched by the draw.
  EXPECT_EQ(layer->pixels[4 * 3 * 4], 0);
}

TEST_F(GifLayer, FailedDecodeKeepsTheLayer) {
  TestLayer layer;
  EXPECT_NE(decode(GifWriter(8193, 2).finish(), &layer), 0);
  // The size is refused before the record gets a buffer.
  EXPECT_EQ(layer->pixels, nullptr);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{100091});
}

}  // namespace
