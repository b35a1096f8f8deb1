// The image writers: the BMP layout byte for byte, PNG and JPEG read back
// through the libraries and the decoders, and files that cannot be made or
// written.
#include "layers/image_writers.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/process_state.h"
#include "layers/png_jpeg_decoders.h"
#include "platform/headless/headless.h"
#include "platform/host_fs.h"
#include "tests/core/message_test_hooks.h"
#include "tests/layers/image_test_support.h"

namespace {

// Each test writes a layer with known pixels through the BMP, PNG or JPEG writer and judges the
// result by the return code and by the file itself. The fixture points the platform's base folder
// at a fresh temporary folder, so the writers get relative names while the checks open the same
// files by full path. What comes back is compared as raw bytes, through libpng, or through the
// project's own decoders. The base folder, the message hooks and quit_requested are process-wide,
// so TearDown has to put them back for the next test.
class Writers : public ::testing::Test {
 protected:
  std::string folder;  // ends in '/'
  void SetUp() override {
    MessageHooks::install(false);
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/quolen-writers-XXXXXX";
    folder = std::string(mkdtemp(tmpl)) + "/";
    plat_fs_set_base_folder(folder);
  }
  void TearDown() override {
    // PngReportsAQuitRequest sets this flag, which would otherwise stay raised for the tests that
    // follow in the same process.
    quit_requested = 0;
    plat_fs_set_base_folder("");
    plat_fs_forget_listings();
    // rm removes a symbolic link itself and does not follow it, so a folder that a test links to
    // from here has to be removed by that test.
    if (std::system(("rm -rf '" + folder + "'").c_str()) != 0) ADD_FAILURE();
    MessageHooks::remove();
  }
  // A file that cannot be opened gives an empty vector, so a missing file shows up as a size or
  // content mismatch in the caller.
  std::vector<uint8_t> read(const std::string& name) {
    std::ifstream f(folder + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // A w x h layer whose pixel (x, y) is (x * 40, y * 50, x + y, 7 * x + y).
  static void fill(TestLayer* layer, int w, int h, uint8_t alpha_flag) {
    (*layer)->pixels = layer_alloc_pixels(nullptr, w, h, "t");
    (*layer)->width = w;
    (*layer)->height = h;
    (*layer)->alpha = alpha_flag;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = (*layer)->pixels + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
        // The casts keep the low byte: in a 64-wide layer x = 7 gives 280, stored as 24.
        p[0] = static_cast<uint8_t>(x * 40);
        p[1] = static_cast<uint8_t>(y * 50);
        p[2] = static_cast<uint8_t>(x + y);
        p[3] = static_cast<uint8_t>(7 * x + y);
      }
  }
};

TEST_F(Writers, BmpOfThreeByTwo) {
  TestLayer layer;
  fill(&layer, 3, 2, 0);
  ASSERT_EQ(img_write_bmp(layer.r, "shot.bmp"), 0);
  // The size 78 is 14 + 40 header bytes plus two rows of 12: three pixels take 9 bytes, and rows
  // are padded to a multiple of four. The alpha bytes of the layer do not appear.
  const std::vector<uint8_t> want = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                     40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     // bottom row (y = 1) first: B, G, R per pixel, three zero bytes
                                     0, 50, 1, 40, 50, 2, 80, 50, 3, 0, 0, 0,
                                     // top row
                                     0, 0, 0, 40, 0, 1, 80, 0, 2, 0, 0, 0};
  EXPECT_EQ(read("shot.bmp"), want);
}

// libpng's plain read of a written file: gAMA, the IHDR values and the
// rows as R, G, B, A.
struct PngRead {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  png_fixed_point gamma = 0;
  std::vector<uint8_t> rgba;
};

// Returns false when the file cannot be opened or libpng reports an error, and then the contents
// of out are not to be relied on.
bool png_read_file(const std::string& path, PngRead* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  // libpng reports errors by jumping back here. The row vector is declared above this point so
  // that such a jump does not skip its destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_get_IHDR(png, info, &out->width, &out->height, &out->depth, &out->colour_type, &out->interlace, nullptr, nullptr);
  // A file without a gAMA chunk leaves gamma at its initial 0.
  png_get_gAMA_fixed(png, info, &out->gamma);
  // No conversion is asked of libpng, so four bytes per pixel is the right size for 8-bit RGBA
  // files only.
  out->rgba.assign(size_t{out->width} * out->height * 4, 0);
  rows.resize(out->height);
  for (png_uint_32 y = 0; y < out->height; ++y) rows[y] = &out->rgba[size_t{y} * out->width * 4];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

TEST_F(Writers, PngAlphaRuleInFileAndLayer) {
  for (uint8_t flag : {0, 1}) {
    SCOPED_TRACE(int(flag));
    TestLayer layer;
    // At 5 x 4 the stored alphas run from 0 to 31 and never reach 255, so a kept alpha cannot be
    // mistaken for a forced one.
    fill(&layer, 5, 4, flag);
    ASSERT_EQ(img_write_png(layer.r, "a.png", 6), 0);
    PngRead got;
    ASSERT_TRUE(png_read_file(folder + "a.png", &got));
    EXPECT_EQ(got.width, 5u);
    EXPECT_EQ(got.height, 4u);
    EXPECT_EQ(got.depth, 8);
    EXPECT_EQ(got.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const uint8_t* p = &got.rgba[(static_cast<size_t>(y) * 5 + static_cast<size_t>(x)) * 4];
        uint8_t alpha = flag ? static_cast<uint8_t>(7 * x + y) : 255;
        // libpng delivers R, G, B, A, so p[2] is the blue byte and goes first.
        EXPECT_EQ(bgra(p[2], p[1], p[0], p[3]),
                  bgra(static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 50), static_cast<uint8_t>(x + y), alpha));
        // With flag 0 the layer itself reads 255 afterwards: the writer changes the pixels of the
        // layer it is given, not just the file.
        EXPECT_EQ(layer.at(x, y) >> 24, alpha) << "the layer keeps the alpha it was written with";
      }
  }
}

TEST_F(Writers, PngLevelZeroAndGammaReadBack) {
  TestLayer layer;
  // Each row is 64 * 4 bytes plus one filter byte, so uncompressed data takes at least 257 * 32 =
  // 8224 bytes.
  fill(&layer, 64, 32, 1);
  ASSERT_EQ(img_write_png(layer.r, "zero.png", 0), 0);
  PngRead got;
  ASSERT_TRUE(png_read_file(folder + "zero.png", &got));
  // gAMA holds the exponent times 100000, so 45455 is 1 / 2.2.
  EXPECT_EQ(got.gamma, 45455);
  EXPECT_EQ(got.interlace, PNG_INTERLACE_NONE);
  // Stored without compression: every byte of the rows and their filter
  // bytes is in the file.
  EXPECT_GT(read("zero.png").size(), size_t{64 * 4 + 1} * 32);
  // With the alpha flag set nothing is forced to 255, so the decoded buffer has to match in all
  // four channels.
  TestLayer back;
  ResourceLocation loc = location_of(read("zero.png"));
  ASSERT_EQ(img_decode_png(&loc, back.r, "zero.png"), 0);
  EXPECT_EQ(back->alpha, 1);
  EXPECT_EQ(std::memcmp(back->pixels, layer->pixels, 64 * 32 * 4), 0);
}

TEST_F(Writers, JpegAtQuality100ReadsBackOpaqueAndClose) {
  TestLayer layer;
  fill(&layer, 24, 16, 1);
  // Smooth colours, which the halved chroma keeps.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t* p = layer->pixels + (y * 24 + x) * 4;
      // The three ramps stay inside a byte (blue 40 to 178, green 200 down to 125, red 90 to 181),
      // so no wrap makes a hard edge.
      p[0] = static_cast<uint8_t>(40 + 6 * x);
      p[1] = static_cast<uint8_t>(200 - 5 * y);
      p[2] = static_cast<uint8_t>(90 + 2 * x + 3 * y);
    }
  ASSERT_EQ(img_write_jpeg(layer.r, "q.jpg", 100), 0);
  TestLayer back;
  ResourceLocation loc = location_of(read("q.jpg"));
  ASSERT_EQ(img_decode_jpeg(&loc, back.r, "q.jpg"), 0);
  ASSERT_EQ(back->width, 24);
  ASSERT_EQ(back->height, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      uint32_t a = layer.at(x, y), b = back.at(x, y);
      // The source alphas are still those from fill, so 255 everywhere shows that JPEG carries
      // none of them.
      EXPECT_EQ(b >> 24, 255u);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(int((a >> (8 * k)) & 0xFF), int((b >> (8 * k)) & 0xFF), 6);
    }
}

// A path in a missing folder, through a link that leads out of the game
// folder, or naming a pipe.
TEST_F(Writers, FileThatCannotBeCreated) {
  TestLayer layer;
  fill(&layer, 2, 2, 0);
  // This folder lies beside the test folder, where TearDown does not reach it; the rmdir below
  // both checks that it is empty and removes it.
  const std::string outside = folder.substr(0, folder.size() - 1) + "-outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  ASSERT_EQ(symlink(outside.c_str(), (folder + "out").c_str()), 0);
  // A plain blocking open of a pipe for writing waits until there is a reader, so the writer has
  // to refuse it without getting stuck.
  ASSERT_EQ(mkfifo((folder + "pipe.png").c_str(), 0644), 0);
  std::vector<int> results;
  for (const std::string place : {"missing\\a", "out\\a"}) {
    results.push_back(img_write_bmp(layer.r, (place + ".bmp").c_str()));
    results.push_back(img_write_png(layer.r, (place + ".png").c_str(), 5));
    results.push_back(img_write_jpeg(layer.r, (place + ".jpg").c_str(), 90));
  }
  results.push_back(img_write_png(layer.r, "pipe.png", 5));
  for (int r : results) EXPECT_EQ(r, -1);
  EXPECT_EQ(rmdir(outside.c_str()), 0) << "nothing was made outside";
  auto boxes = plat_headless_boxes();
  // Two places times three formats plus the pipe make seven failures, each with exactly one box.
  ASSERT_EQ(boxes.size(), results.size());
  for (const auto& b : boxes) {
    EXPECT_EQ(b.text_sjis, "File Create Error.");
    EXPECT_EQ(b.caption_sjis, "");
  }
  EXPECT_TRUE(msg_raised_log().empty());
  // A layer without pixels is refused before any file is made.
  TestLayer empty;
  EXPECT_EQ(img_write_bmp(empty.r, "e.bmp"), -3);
  EXPECT_EQ(plat_fs_kind("e.bmp"), plat_fs_none);
}

// A file size limit makes the writes fail part way: each writer reports
// the failure and leaves the partly written file.
TEST_F(Writers, FailedWrites) {
  TestLayer layer;
  fill(&layer, 200, 200, 0);
  // Scattered red values compress badly, which keeps the JPEG above the limit set below. The BMP
  // needs 120054 bytes and the uncompressed PNG over 160000.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      layer->pixels[(y * 200 + x) * 4 + 2] = static_cast<uint8_t>((x * 7919 + y * 104729) >> 3);
  // By default this signal ends the process; ignored, it lets the write past the limit fail with
  // an error that the writer can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 4000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int bmp = img_write_bmp(layer.r, "f.bmp");
  const int png = img_write_png(layer.r, "f.png", 0);
  const int jpg = img_write_jpeg(layer.r, "f.jpg", 100);
  // The limit covers every file the process writes, so it is lifted before any expectation can
  // print.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(bmp, -1);
  EXPECT_EQ(png, -2);
  EXPECT_EQ(jpg, -2);
  EXPECT_EQ(read("f.bmp").size(), 4000u);
}

TEST_F(Writers, PngReportsAQuitRequest) {
  TestLayer layer;
  fill(&layer, 2, 2, 1);
  // The result 1 reports the quit request and not a failure, so a caller must not take every
  // nonzero result as a missing file.
  quit_requested = 1;
  EXPECT_EQ(img_write_png(layer.r, "quit.png", 5), 1);
  PngRead got;
  EXPECT_TRUE(png_read_file(folder + "quit.png", &got)) << "the file is written all the same";
}

}  // namespace
