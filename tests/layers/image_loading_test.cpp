// Image loading: the dispatcher, QCG (raw and two zlib parts, alike with 1
// and 4 workers) and BMP of every depth, their refusals, and what every load
// finishes with.
#include "layers/image_loading.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "core/object_tree.h"
#include "layers/layer_record.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/headless/headless.h"
#include "script/program_files.h"
#include "tests/core/resource_test_env.h"
#include "tests/support/gif_writer.h"
#include "tests/support/image_writers.h"
#include "tests/support/png_jpeg_writer.h"

namespace {

// The row operations and blend tables are shared by the whole process, so they are set up once
// however many tests run.
void ensure_pixel_tables() {
  static std::once_flag once;
  std::call_once(once, [] {
    pix_init_row_ops(true, true);  // the processor's own level
    blend_init_tables();
  });
}
const auto& raised = raised_numbers;
// Reads width * height pixels from the record, which must hold a loaded image.
TestImage canvas_of(const LayerRecord* r) { return test_image_from(r->pixels, r->width, r->height); }
const auto& first_difference = test_image_difference;

// Every alpha-0 pixel as the transparent fill pixel: what a load leaves.
TestImage filled(TestImage img) {
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x)
      if ((img.at(x, y) >> 24) == 0) img.set(x, y, 0x00808080);
  return img;
}

// The parameter is the number of pool workers. The fixture owns one layer node with its record,
// and replaces the global command and message catalogues while a test runs.
class ImageTest : public ResourceTest, public ::testing::WithParamInterface<int> {
 protected:
  ObjectNode* node = nullptr;
  LayerRecord* record = nullptr;
  // Put back in TearDown, as the catalogue is global and other tests in the program may use it.
  std::vector<CommandCatalogueEntry> saved_catalogue;
  // Set by a test before load_member, which resets the headless platform and would otherwise leave
  // the test's own clock setting behind.
  uint32_t load_clock = 0;  // the clock during a load

  void SetUp() override {
    ResourceTest::SetUp();
    ensure_pixel_tables();
    plat_headless_reset();
    // The order in which extensions are tried is global, so it is set to a known one for each
    // test.
    for (int k = 0; k < 4; ++k) image_extension_order[k] = static_cast<uint8_t>(k + 1);
    saved_catalogue = command_catalogue;
    command_catalogue.assign(2, CommandCatalogueEntry{});
    command_catalogue[1].name = "layer";
    message_catalogue.count = 0;
    // Each text has room for two strings split by a bar, so a test can check what the loader
    // passed to the message and in which order.
    for (int32_t n : {100030, 100070, 100080, 100090, 100091, 100092, 100210, 100215, 100220, 901040})
      message_catalogue.entries[message_catalogue.count++] = {n, numbered("m", n, " %s|%s")};
    // workers() is virtual, so derived fixtures choose their pool size although this SetUp starts
    // the pool.
    work_start_pool(workers());
    node = obj_new_node("layer", 5, 0, 0);
    record = obj_attach_layer(node);
  }
  void TearDown() override {
    // The record goes first, while the node it is attached to still exists.
    layer_release_record(record);
    obj_free_node(node);
    work_stop_pool();
    command_catalogue = saved_catalogue;
    message_catalogue.count = 0;
    ResourceTest::TearDown();
  }
  // GetParam may be called only in parameterized tests, so fixtures used with TEST_F must override
  // this.
  virtual int workers() const { return GetParam(); }

  // Packs the file as "<name>" with the kind byte, builds the directory and
  // loads `image` into the record.
  int load_member(const std::string& member, uint8_t kind, const std::vector<uint8_t>& bytes, const char* image) {
    PackWriterMember m;
    m.name = member;
    m.data = bytes;
    m.kind = kind;
    m.zlib = true;
    write_pack("img.qpf", {m});
    // The directory must be built again after each write, since the pack is replaced under the
    // same name with other contents.
    build_index();
    msg_reset_run();
    plat_headless_reset();
    // Comes after the platform reset, so that the load sees exactly this time.
    plat_headless_set_time(load_clock);
    return img_load_into_layer(record, image);
  }
  // The member is called pic.png but marked as QCG: the kind byte decides.
  int load_qcg(const std::vector<uint8_t>& bytes) { return load_member("pic.png", file_kind_qcg, bytes, "pic"); }
  int load_bmp(const std::vector<uint8_t>& bytes) { return load_member("pic.bmp", file_kind_bmp, bytes, "pic"); }
  TestImage image() const { return canvas_of(record); }
  // Joins caption and text with a bar, so a box without a caption reads as "|File Check Error.".
  static std::vector<std::string> box_texts() {
    std::vector<std::string> t;
    for (const auto& b : plat_headless_boxes()) t.push_back(b.caption_sjis + "|" + b.text_sjis);
    return t;
  }
};

using QcgTest = ImageTest;

TEST_P(QcgTest, RawAndSplitImagesLoadTheSame) {
  const TestImage img = test_pattern_image(13, 7, 9);
  const size_t total = img.pixels.size();
  std::vector<std::vector<uint8_t>> files = {qcg_writer_build(img)};
  // The split is a byte offset into the 13 * 7 * 4 = 364 bytes of pixels. 0 and 364 leave one part
  // empty, 1 and 363 cut within a pixel, 4 cuts after the first pixel, and 158 cuts three rows and
  // 2 bytes in. The parts must join at any byte.
  for (size_t split : {size_t{0}, size_t{1}, size_t{4}, size_t{13 * 4 * 3 + 2}, total - 1, total}) {
    QcgWriterOptions o;
    o.storage = 1;
    o.split = static_cast<uint32_t>(split);
    files.push_back(qcg_writer_build(img, o));
  }
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(k);
    // A different time for each file, so that a load which failed to record its time would show
    // the one before.
    load_clock = 1000 + static_cast<uint32_t>(k);
    ASSERT_EQ(load_qcg(files[k]), 0) << testing::PrintToString(raised());
    EXPECT_TRUE(raised().empty());
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(record->alpha, 1);
    EXPECT_EQ(first_difference(image(), filled(img)), "");
    EXPECT_EQ(img_last_load_time, 1000 + k);
  }
}

// The magic is reported but not enforced: the box appears, and the load goes on and returns 0 with
// the right pixels.
TEST_P(QcgTest, AWrongMagicShowsTheBoxAndStillLoads) {
  const TestImage img = test_pattern_image(4, 4);
  QcgWriterOptions o;
  o.magic = {'Q', 'C', 'X', 0};
  ASSERT_EQ(load_qcg(qcg_writer_build(img, o)), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"|File Check Error."});
  EXPECT_EQ(first_difference(image(), filled(img)), "");
}

TEST_P(QcgTest, BadFilesFailWithTheirMessageOrBox) {
  const TestImage img = test_pattern_image(6, 5);
  const uint32_t total = static_cast<uint32_t>(img.pixels.size());
  // The edits are passed as plain function pointers, which a lambda with captures cannot become,
  // so the image's byte size reaches them as an argument.
  auto zlib = [&](void (*edit)(QcgWriterOptions&, uint32_t)) {
    QcgWriterOptions o;
    o.storage = 1;
    edit(o, total);
    return qcg_writer_build(img, o);
  };
  auto raw = [&](void (*edit)(QcgWriterOptions&)) {
    QcgWriterOptions o;
    edit(o);
    return qcg_writer_build(img, o);
  };
  std::vector<uint8_t> damaged1 = zlib([](QcgWriterOptions&, uint32_t) {});
  // Flips bits within the compressed data of part 1. An exclusive or with a nonzero value is sure
  // to change the byte.
  damaged1[56 + 6] ^= 0x55;
  std::vector<uint8_t> damaged2 = zlib([](QcgWriterOptions&, uint32_t) {});
  // The last 4 bytes of a zlib stream are its checksum, so the sixth byte from the end is still
  // compressed data of part 2.
  damaged2[damaged2.size() - 6] ^= 0x55;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // Each case ends in a message or in a box, not in both: bad sizes and missing raw data raise
    // 100091, while the zlib parts report through a box that names the part.
    std::vector<int32_t> messages;
    std::string box;
  };
  const std::string box1 = "|Uncompress Status Error 1.", box2 = "|Uncompress Status Error 2.";
  // The image has 6 * 5 * 4 = 120 bytes. Cutting 120 + 50 bytes therefore reaches into the header,
  // while cutting 1 byte only shortens the pixels. Part sizes that do not add up to the image are
  // blamed on part 2, unless part 1 alone is already larger than the image.
  const Case cases[] = {
      {"width 8193", raw([](QcgWriterOptions& o) { o.width = 8193; }), {100091}, ""},
      {"height 8193", raw([](QcgWriterOptions& o) { o.height = 8193; }), {100091}, ""},
      {"width 0", raw([](QcgWriterOptions& o) { o.width = 0; }), {100091}, ""},
      {"height -1", raw([](QcgWriterOptions& o) { o.height = -1; }), {100091}, ""},
      {"header cut short", raw([](QcgWriterOptions& o) { o.cut = 6 * 5 * 4 + 50; }), {100091}, ""},
      {"raw pixels cut short", raw([](QcgWriterOptions& o) { o.cut = 1; }), {100091}, ""},
      {"parts below the image", zlib([](QcgWriterOptions& o, uint32_t) { o.part2_inflated = 8; }), {}, box2},
      {"parts above the image", zlib([](QcgWriterOptions& o, uint32_t) { o.part2_inflated = 1u << 31; }), {}, box2},
      {"part 1 above the image", zlib([](QcgWriterOptions& o, uint32_t t) { o.part1_inflated = t + 4; }), {}, box1},
      {"part 1 past the file", zlib([](QcgWriterOptions& o, uint32_t) { o.part1_stored = 1u << 30; }), {}, box1},
      {"part 2 past the file", zlib([](QcgWriterOptions& o, uint32_t) { o.part2_stored = 1u << 30; }), {}, box2},
      {"part 2 cut short", zlib([](QcgWriterOptions& o, uint32_t) { o.cut = 3; }), {}, box2},
      // The sizes add up, but part 1 holds fewer bytes than it says.
      {"part 1 short",
       zlib([](QcgWriterOptions& o, uint32_t t) {
         // Part 1 holds 40 bytes and claims 44, and part 2 claims 76 of its 80, so the sum is
         // still 120. A check of the sizes cannot notice this; it shows only once part 1 has been
         // inflated.
         o.split = 40;
         o.part1_inflated = 44;
         o.part2_inflated = t - 44;
       }),
       {},
       box1},
      {"part 1 damaged", damaged1, {}, box1},
      {"part 2 damaged", damaged2, {}, box2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused file ends the run: the pool is started afresh for each case.
    msg_reset_run();
    work_stop_pool();
    work_start_pool(workers());
    EXPECT_EQ(load_qcg(c.file), -1);
    EXPECT_EQ(raised(), c.messages);
    EXPECT_EQ(box_texts(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    // The record never holds a size its buffer lacks.
    EXPECT_GE(layer_pixel_bytes(record->width, record->height), 0);
  }
}

// An unknown storage value is not an error: the layer gets the header's size and cleared pixels,
// which the final fill then turns into 0x00808080.
TEST_P(QcgTest, AnUnknownStorageGivesAClearedImage) {
  QcgWriterOptions o;
  o.storage = 2;
  ASSERT_EQ(load_qcg(qcg_writer_build(test_pattern_image(5, 3), o)), 0);
  EXPECT_EQ(first_difference(image(), TestImage(5, 3, 0x00808080)), "");
}

// With 1 and with 4 workers the results, messages and boxes must be the same.
INSTANTIATE_TEST_SUITE_P(Workers, QcgTest, ::testing::Values(1, 4));

class BmpTest : public ImageTest {
 protected:
  // TEST_F has no parameter, so the inherited version, which calls GetParam, must not run here.
  int workers() const override { return 1; }
};

TEST_F(BmpTest, EveryDepthReadsBottomUpRows) {
  // Indices 0..3 over a 4-entry palette, in a pattern that is not symmetric.
  const std::vector<uint32_t> palette = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0};
  struct Case {
    uint16_t bits;
    int32_t width, height;
    // 0 for depths that store colours directly.
    int colours;  // palette entries used
  };
  // BMP rows are padded to 4 bytes, and the widths try that. 35 pixels at 1 bit need 5 bytes and
  // take 8; 9 pixels at 4 bits end in half a byte; 5 pixels at 24 bits need 15 bytes and take 16.
  // Rows of 32 bits need no padding.
  const Case cases[] = {{1, 35, 3, 2}, {1, 8, 2, 2},  {4, 9, 4, 4},  {4, 1, 1, 4}, {8, 5, 3, 4},
                        {8, 7, 2, 4},  {24, 3, 2, 0}, {24, 5, 4, 0}, {32, 3, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << "x" << c.height);
    TestImage img = c.bits > 8 ? test_pattern_image(c.width, c.height, c.bits) : TestImage(c.width, c.height);
    // 24-bit pixels have no alpha and load as opaque, so the expected image is made opaque too.
    if (c.bits == 24)
      for (auto y = 0; y < c.height; ++y)
        for (auto x = 0; x < c.width; ++x) img.set(x, y, img.at(x, y) | 0xFF000000u);
    std::vector<uint8_t> indices;
    if (c.bits <= 8) {
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          // The formula treats x and y differently: with 4 colours pixel 1,0 has index 3 and pixel
          // 0,1 has index 1. Rows or columns read in the wrong order therefore do not match.
          const uint8_t i = static_cast<uint8_t>((x * 3 + y * 5 + x * y) % c.colours);
          indices.push_back(i);
          // Palette colours load opaque although their fourth byte is 0: 0x00102030 becomes
          // 0xFF102030.
          img.set(x, y, palette[i] | 0xFF000000u);
        }
    }
    BmpWriterOptions o;
    o.bits = c.bits;
    if (c.bits <= 8) o.palette.assign(palette.begin(), palette.begin() + c.colours);
    ASSERT_EQ(load_bmp(bmp_writer_build(img, o, indices)), 0) << testing::PrintToString(raised());
    EXPECT_EQ(first_difference(image(), filled(img)), "");
    // Only 32 bits carry an alpha channel, so only they set the record's flag.
    EXPECT_EQ(record->alpha, c.bits == 32 ? 1 : 0);
  }
}

TEST_F(BmpTest, TwentyFourBitRowsOfWidthThreeHaveTwelveBytes) {
  // 3 pixels of 3 bytes are 9, rounded up to the next multiple of 4.
  EXPECT_EQ(bmp_writer_row_bytes(24, 3), 12u);
  TestImage img(3, 2);
  img.set(0, 0, 0xFF010203), img.set(1, 0, 0xFF040506), img.set(2, 0, 0xFF070809);
  img.set(0, 1, 0xFF0A0B0C), img.set(1, 1, 0xFF0D0E0F), img.set(2, 1, 0xFF101112);
  std::vector<uint8_t> file = bmp_writer_build(img);
  // 14 bytes of file header and 40 of information header, then 2 rows of 12 bytes.
  ASSERT_EQ(file.size(), 54u + 24u);
  // The file's first row is the layer's last.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 66),
            (std::vector<uint8_t>{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0}));
  ASSERT_EQ(load_bmp(file), 0);
  EXPECT_EQ(first_difference(image(), img), "");
}

TEST_F(BmpTest, ColourTablesFollowTheHeaderAndHaveTwoHundredFiftySixEntries) {
  TestImage img(4, 1);
  // The palette below has three entries, so index 200 has no colour in the file. It must neither
  // fail nor pick up whatever bytes lie beyond the table.
  const std::vector<uint8_t> indices = {0, 1, 2, 200};
  BmpWriterOptions o;
  o.bits = 8;
  // The table then starts at 14 + 108 = 122 and not at 54, so the reader has to use the size given
  // in the header.
  o.header_size = 108;  // a larger information header: the table follows it
  o.palette = {0x00112233, 0x00445566, 0x00778899};
  ASSERT_EQ(load_bmp(bmp_writer_build(img, o, indices)), 0);
  TestImage want(4, 1);
  want.set(0, 0, 0xFF112233), want.set(1, 0, 0xFF445566), want.set(2, 0, 0xFF778899);
  // An index past the table reads a cleared entry, so it loads transparent.
  want.set(3, 0, 0x00808080);
  EXPECT_EQ(first_difference(image(), want), "");
}

// As with an unknown QCG storage, the load succeeds and leaves a transparent image of the stated
// size.
TEST_F(BmpTest, AnUnknownBitCountGivesAClearedImage) {
  BmpWriterOptions o;
  o.bits = 16;
  ASSERT_EQ(load_bmp(bmp_writer_build(test_pattern_image(3, 2), o)), 0);
  EXPECT_EQ(first_difference(image(), TestImage(3, 2, 0x00808080)), "");
}

TEST_F(BmpTest, BadFilesFailWithTheirMessage) {
  const TestImage img = test_pattern_image(5, 4);
  // Starts from a valid 8-bit file with four palette entries and 20 pixels of index 1, so that the
  // one edit is what gets it refused.
  auto bmp = [&](void (*edit)(BmpWriterOptions&)) {
    BmpWriterOptions o;
    o.bits = 8;
    o.palette = {1, 2, 3, 4};
    edit(o);
    return bmp_writer_build(img, o, std::vector<uint8_t>(20, 1));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t message;
  };
  // The numbers tell the causes apart: 100070 for a wrong magic, 100080 for headers, table or rows
  // that do not fit the file, 100091 for sides, 100092 for top-down rows and 100090 for
  // compression. A data offset of 10 lies inside the 14-byte file header. The offset 0xFFFFFFF0
  // plus 4 rows of 8 bytes would wrap to 0x10 in 32 bits and look as if it fitted.
  const Case cases[] = {
      {"not BM", bmp([](BmpWriterOptions& o) {
         o.magic = {'B', 'A'};
       }),
       100070},
      {"one byte", std::vector<uint8_t>{'B'}, 100070},
      {"headers cut short", std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}, 100080},
      {"data at 10", bmp([](BmpWriterOptions& o) { o.data_offset = 10; }), 100080},
      {"rows past the file", bmp([](BmpWriterOptions& o) { o.cut = 1; }), 100080},
      {"data offset past the file", bmp([](BmpWriterOptions& o) { o.data_offset = 0xFFFFFFF0u; }), 100080},
      {"table past the file", bmp([](BmpWriterOptions& o) { o.header_size_field = 0xFFFFFF00u; }), 100080},
      {"width 8193", bmp([](BmpWriterOptions& o) { o.width = 8193; }), 100091},
      {"height 8193", bmp([](BmpWriterOptions& o) { o.height = 8193; }), 100091},
      {"width 0", bmp([](BmpWriterOptions& o) { o.width = 0; }), 100091},
      {"width -3", bmp([](BmpWriterOptions& o) { o.width = -3; }), 100091},
      {"height 0", bmp([](BmpWriterOptions& o) { o.height = 0; }), 100091},
      {"top-down", bmp([](BmpWriterOptions& o) { o.top_down = true; }), 100092},
      {"8 bits run-length", bmp([](BmpWriterOptions& o) { o.compression = 1; }), 100090},
      {"4 bits run-length", bmp([](BmpWriterOptions& o) {
         o.bits = 4;
         o.compression = 2;
       }),
       100090},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load_bmp(c.file), -1);
    // An assertion and not an expectation, because the next line reads the first log entry.
    ASSERT_EQ(raised(), std::vector<int32_t>{c.message});
    // The text names the file that was found, with its extension, and not just the "pic" that was
    // asked for.
    EXPECT_NE(msg_raised_log()[0].text.find("pic.bmp"), std::string::npos);
    EXPECT_GE(layer_pixel_bytes(record->width, record->height), 0);
  }
}

class LoaderTest : public ImageTest {
 protected:
  int workers() const override { return 1; }
};

// An image that does not exist is no error for a script: the load returns 0 without a message and
// leaves a layer of 1 x 1.
TEST_F(LoaderTest, EmptyOrMissingNamesGiveOneTransparentPixel) {
  for (const char* name : {"", "nowhere", "bg\\nowhere"}) {
    SCOPED_TRACE(name);
    // Set beforehand in each round, so that the 0 below proves that the load cleared it.
    record->alpha = 1;
    plat_headless_set_time(77);
    ASSERT_EQ(img_load_into_layer(record, name), 0);
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(record->width, 1);
    EXPECT_EQ(record->height, 1);
    EXPECT_EQ(record->alpha, 0);
    EXPECT_EQ(image().at(0, 0), 0x00808080u);
    // Even a load that found no file records its time.
    EXPECT_EQ(img_last_load_time, 77u);
  }
}

TEST_F(LoaderTest, KindsThatAreNotImagesAreRefused) {
  struct Case {
    uint8_t kind;
    std::vector<int32_t> messages;
  };
  // The members carry an image extension, but their kind byte says otherwise and the kind wins.
  // PSD has a message of its own.
  const Case cases[] = {
      {file_kind_wav, {100030}},
      {file_kind_other, {100030}},
      {file_kind_psd, {100220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    EXPECT_EQ(load_member("snd.png", c.kind, {1, 2, 3}, "snd"), -1);
    EXPECT_EQ(raised(), c.messages);
  }
  // The message names the layer command and the image as the script gave it.
  load_member("snd.png", file_kind_wav, {1, 2, 3}, "snd");
  // The name appears as "snd", without the extension of the packed member.
  EXPECT_NE(msg_raised_log()[0].text.find("layer|snd"), std::string::npos) << msg_raised_log()[0].text;
}

// PNG, JPEG and GIF files through the loader: good ones load and end like
// every load; a refused one gives its decoder's message and then the
// loader's own for JPEG and GIF.
TEST_F(LoaderTest, CodecFilesThroughTheLoader) {
  PngWriterImage png;
  png.width = 3;
  png.height = 2;
  png.colour_type = 6;
  // Two rows of three pixels in red, green, blue, alpha. The second pixel has alpha 0 and a colour
  // of its own, which the load must replace with the fill pixel.
  png.samples = {10, 20, 30, 255, 1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255, 11, 12, 13, 0, 14, 15, 16, 1};
  JpegWriterImage jpeg;
  jpeg.width = 8193;
  jpeg.height = 1;
  jpeg.components = 1;
  jpeg.samples.assign(8193, 9);
  GifWriter gif(2, 1, {0, 0, 0, 200, 100, 50});
  // Index 0 is transparent, so of the two pixels only the second keeps its colour: 200, 100, 50 is
  // 0xFFC86432.
  gif.graphic_control(0, true, 0, 0);
  GifWriterImage frame;
  frame.width = 2;
  frame.height = 1;
  frame.code_size = 2;
  frame.indices = {0, 1};
  gif.image(frame);
  struct Case {
    const char* what;
    uint8_t kind;
    std::vector<uint8_t> file;
    std::vector<int32_t> messages;
  };
  // The order of the messages counts: the decoder's 100091 comes first and the loader's own number
  // second. Data that is merely damaged gives the loader's number alone for JPEG and GIF, and
  // 100200 for PNG.
  const Case cases[] = {
      {"damaged PNG", file_kind_png, {1, 2, 3}, {100200}},
      {"damaged JPEG", file_kind_jpg, {1, 2, 3}, {100210}},
      {"JPEG of width 8193", file_kind_jpg, jpeg_writer_build(jpeg), {100091, 100210}},
      {"damaged GIF", file_kind_gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2A}, {100215}},
      {"GIF screen of width 8193", file_kind_gif, GifWriter(8193, 1).finish(), {100091, 100215}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name is the same for all formats, so only the kind byte can pick the decoder.
    EXPECT_EQ(load_member("pic.png", c.kind, c.file, "pic"), -1);
    EXPECT_EQ(raised(), c.messages);
  }
  load_clock = 4321;
  ASSERT_EQ(load_member("pic.png", file_kind_png, png_writer_build(png), "pic"), 0);
  EXPECT_EQ(record->alpha, 1);
  EXPECT_EQ(image().at(0, 0), 0xFF0A141Eu);
  EXPECT_EQ(image().at(1, 0), 0x00808080u) << "alpha 0 becomes the fill pixel";
  // A partly transparent pixel passes unchanged; only alpha 0 is filled.
  EXPECT_EQ(image().at(2, 0), 0x80040506u);
  EXPECT_EQ(img_last_load_time, 4321u);
  ASSERT_EQ(load_member("pic.png", file_kind_gif, gif.finish(), "pic"), 0);
  EXPECT_EQ(record->alpha, 1);
  EXPECT_EQ(image().at(0, 0), 0x00808080u);
  EXPECT_EQ(image().at(1, 0), 0xFFC86432u);
  // Cuts the refused image down to 5 x 1, which makes the same writer settings give a valid file.
  jpeg.width = 5;
  jpeg.samples.resize(5);
  ASSERT_EQ(load_member("pic.png", file_kind_jpg, jpeg_writer_build(jpeg), "pic"), 0);
  // The GIF before it left the flag at 1, so this also shows that a JPEG clears it.
  EXPECT_EQ(record->alpha, 0);
  EXPECT_EQ(record->width, 5);
  EXPECT_EQ(image().at(4, 0) >> 24, 255u);
}

TEST_F(LoaderTest, LooseFilesTakeTheirKindFromTheExtension) {
  const TestImage img = test_pattern_image(3, 3);
  // No pack is written here. A loose file has no kind byte, and the script's backslash has to
  // match the folder on disk.
  ASSERT_TRUE(pack_writer_save(root, "bg/a.bmp", bmp_writer_build(img)));
  ASSERT_EQ(img_load_into_layer(record, "bg\\a"), 0) << testing::PrintToString(raised());
  TestImage want = img;
  for (auto y = 0; y < 3; ++y)
    for (auto x = 0; x < 3; ++x) want.set(x, y, img.at(x, y) | 0xFF000000u);
  EXPECT_EQ(first_difference(image(), want), "");
}

TEST_F(LoaderTest, APackThatCannotBeOpenedRaisesItsMessage) {
  PackWriterMember m;
  m.name = "x.png";
  m.data = qcg_writer_build(test_pattern_image(2, 2));
  m.kind = file_kind_qcg;
  write_pack("img.qpf", {m});
  build_index();
  // The directory still lists the member after its pack is deleted, so the image is found but
  // cannot be read. That raises a message, unlike a missing name, which gives the single
  // transparent pixel.
  ASSERT_EQ(unlink((root + "img.qpf").c_str()), 0);
  EXPECT_EQ(img_load_into_layer(record, "x"), -1);
  EXPECT_EQ(raised(), std::vector<int32_t>{901040});
}

// The second image is larger, so a buffer or a row length kept from the first would spoil the
// comparison.
TEST_F(LoaderTest, ALoadReplacesTheImageAndItsSize) {
  ASSERT_EQ(load_qcg(qcg_writer_build(test_pattern_image(2, 2))), 0);
  const TestImage bigger = test_pattern_image(9, 6, 4);
  ASSERT_EQ(load_qcg(qcg_writer_build(bigger)), 0);
  EXPECT_EQ(first_difference(image(), filled(bigger)), "");
}

TEST_F(LoaderTest, FillTransparentTouchesOnlyAlphaZero) {
  TestImage img(3, 1);
  // White with alpha 0, white with alpha 1 and black with alpha 0: the alpha alone decides,
  // whatever the colour.
  img.set(0, 0, 0x00FFFFFF), img.set(1, 0, 0x01FFFFFF), img.set(2, 0, 0x00000000);
  // The record takes over this buffer, and TearDown releases it with the record. Width and height
  // must be set to match, as the fill and canvas_of both go by them.
  record->pixels = layer_alloc_pixels(nullptr, 3, 1, nullptr);
  record->width = 3;
  record->height = 1;
  // 3 pixels of 4 bytes.
  std::memcpy(record->pixels, img.pixels.data(), 12);
  img_fill_transparent(record);
  EXPECT_EQ(image().at(0, 0), kTransparentFillPixel);
  EXPECT_EQ(image().at(1, 0), 0x01FFFFFFu);
  EXPECT_EQ(image().at(2, 0), kTransparentFillPixel);
}

}  // namespace
