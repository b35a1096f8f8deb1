// PNG and JPEG decoding into a layer: every PNG colour type and depth
// against pixels worked out from the file's samples, gamma, interlacing;
// JPEG against libjpeg's own decode of the same bytes; sizes refused, and
// damaged, cut or hostile files.
#include "layers/png_jpeg_decoders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/core/message_test_hooks.h"
#include "tests/layers/image_test_support.h"
#include "tests/support/png_jpeg_writer.h"

namespace {

class Decoders : public ::testing::Test {
 protected:
  void SetUp() override { MessageHooks::install(false); }
  void TearDown() override { MessageHooks::remove(); }
  int png(const std::vector<uint8_t>& file, TestLayer* layer) {
    ResourceLocation loc = location_of(file);
    return img_decode_png(&loc, layer->r, "test.png");
  }
  int jpeg(const std::vector<uint8_t>& file, TestLayer* layer) {
    ResourceLocation loc = location_of(file);
    return img_decode_jpeg(&loc, layer->r, "test.jpg");
  }
};

// ---- PNG ----

PngWriterImage png_image(int colour_type, int depth, int w, int h, uint32_t seed) {
  PngWriterImage im;
  im.width = w;
  im.height = h;
  im.colour_type = colour_type;
  im.bit_depth = depth;
  std::mt19937 rng(seed);
  const uint32_t top = colour_type == 3 ? 4 : (1u << depth);
  im.samples.resize(static_cast<size_t>(w) * static_cast<size_t>(h) *
                    static_cast<size_t>(png_writer_channels(colour_type)));
  for (auto& s : im.samples) s = static_cast<uint16_t>(rng() % top);
  if (colour_type == 3) im.palette = {10, 20, 30, 200, 100, 50, 0, 255, 7, 90, 91, 92};
  return im;
}

// The pixels the decoder must give, worked out from the samples.
std::vector<uint32_t> png_expected(const PngWriterImage& im) {
  const int ch = png_writer_channels(im.colour_type);
  const uint32_t top = (1u << im.bit_depth) - 1;
  auto to8 = [&](uint16_t s) -> uint8_t {
    if (im.bit_depth == 16) return static_cast<uint8_t>(s >> 8);
    return static_cast<uint8_t>(s * 255u / top);
  };
  std::vector<uint32_t> out;
  for (size_t p = 0; p < im.samples.size() / static_cast<size_t>(ch); ++p) {
    const uint16_t* s = &im.samples[p * static_cast<size_t>(ch)];
    switch (im.colour_type) {
      case 0: {
        uint8_t a = !im.trns.empty() && s[0] == im.trns[0] ? 0 : 255;
        out.push_back(bgra(to8(s[0]), to8(s[0]), to8(s[0]), a));
        break;
      }
      case 2: {
        bool clear = im.trns.size() == 3 && s[0] == im.trns[0] && s[1] == im.trns[1] && s[2] == im.trns[2];
        out.push_back(bgra(to8(s[2]), to8(s[1]), to8(s[0]), clear ? 0 : 255));
        break;
      }
      case 3: {
        const uint8_t* c = &im.palette[3 * s[0]];
        uint8_t a = s[0] < im.trns.size() ? static_cast<uint8_t>(im.trns[s[0]]) : 255;
        out.push_back(bgra(c[2], c[1], c[0], a));
        break;
      }
      case 4: out.push_back(bgra(to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1]))); break;
      default: out.push_back(bgra(to8(s[2]), to8(s[1]), to8(s[0]), to8(s[3]))); break;
    }
  }
  return out;
}

std::vector<uint32_t> pixels_of(const TestLayer& layer) {
  std::vector<uint32_t> v;
  for (int y = 0; y < layer->height; ++y)
    for (int x = 0; x < layer->width; ++x) v.push_back(layer.at(x, y));
  return v;
}

TEST_F(Decoders, PngColourTypesAndDepths) {
  struct Case {
    const char* what;
    int colour_type, depth;
    std::vector<uint16_t> trns;
    int alpha_flag;
  };
  const Case cases[] = {
      {"16-bit RGB", 2, 16, {}, 0},
      {"RGB", 2, 8, {}, 0},
      {"RGB with tRNS", 2, 8, {1, 2, 3}, 0},
      {"RGBA", 6, 8, {}, 1},
      {"16-bit RGBA", 6, 16, {}, 1},
      {"1-bit grey", 0, 1, {}, 0},
      {"2-bit grey", 0, 2, {}, 0},
      {"grey with tRNS", 0, 8, {77}, 0},
      {"16-bit grey", 0, 16, {}, 0},
      {"palette with tRNS", 3, 8, {0, 128}, 0},
      {"4-bit palette", 3, 4, {}, 0},
      {"grey with alpha", 4, 8, {}, 1},
      {"16-bit grey with alpha", 4, 16, {}, 1},
  };
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (interlaced ? ", Adam7" : ""));
      PngWriterImage im =
          png_image(c.colour_type, c.depth, 13, 9, static_cast<uint32_t>(c.colour_type * 100 + c.depth));
      im.trns = c.trns;
      im.interlaced = interlaced;
      // Some pixels carry the transparent colour.
      if (c.trns.size() == 3)
        for (size_t i = 0; i < im.samples.size(); i += 21)
          im.samples[i] = 1, im.samples[i + 1] = 2, im.samples[i + 2] = 3;
      if (c.colour_type == 0 && !c.trns.empty())
        for (size_t i = 0; i < im.samples.size(); i += 5) im.samples[i] = 77;
      TestLayer layer;
      ASSERT_EQ(png(png_writer_build(im), &layer), 0);
      EXPECT_EQ(layer->width, 13);
      EXPECT_EQ(layer->height, 9);
      EXPECT_EQ(layer->alpha, c.alpha_flag);
      EXPECT_EQ(pixels_of(layer), png_expected(im));
      EXPECT_TRUE(msg_raised_log().empty());
    }
  }
}

TEST_F(Decoders, PngGamma) {
  PngWriterImage im = png_image(2, 8, 16, 16, 3);
  for (size_t i = 0; i < im.samples.size(); ++i) im.samples[i] = static_cast<uint16_t>(i % 256);
  const std::vector<uint32_t> plain = png_expected(im);
  struct Case {
    const char* what;
    std::optional<uint32_t> gamma;
    bool corrected;
  };
  const Case cases[] = {{"no gAMA", std::nullopt, false}, {"gAMA 1/2.2", 45455u, false}, {"gAMA 1", 100000u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    im.gamma = c.gamma;
    TestLayer layer;
    ASSERT_EQ(png(png_writer_build(im), &layer), 0);
    std::vector<uint32_t> got = pixels_of(layer);
    if (!c.corrected) {
      EXPECT_EQ(got, plain);
      continue;
    }
    // A file gamma of 1 shown at 2.2: each level v becomes 255 (v/255)^(1/2.2).
    for (size_t p = 0; p < got.size(); ++p)
      for (int k = 0; k < 3; ++k) {
        double v = (plain[p] >> (8 * k)) & 0xFF;
        double want = std::floor(255 * std::pow(v / 255, 1 / 2.2) + 0.5);
        EXPECT_NEAR(double((got[p] >> (8 * k)) & 0xFF), want, 1.0) << p;
      }
  }
}

TEST_F(Decoders, PngSizeLimitsAndDamage) {
  TestLayer wide;
  PngWriterImage one_bit = png_image(0, 1, 8193, 1, 1);
  EXPECT_NE(png(png_writer_build(one_bit), &wide), 0);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{100091});
  EXPECT_EQ(wide->pixels, nullptr);

  // A header claiming 8000 x 8000 RGBA in front of a few bytes of image data
  // is refused before any pixels are allocated.
  msg_reset_run();
  std::vector<uint8_t> small = png_writer_build(png_image(6, 8, 1, 1, 2));
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) small[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
  };
  put32(16, 8000);
  put32(20, 8000);
  // The header chunk's CRC over its type and data.
  put32(29, static_cast<uint32_t>(crc32(0, &small[12], 17)));
  TestLayer claimed;
  EXPECT_NE(png(small, &claimed), 0);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{100200});
  EXPECT_EQ(claimed->pixels, nullptr);

  // Every cut of a file before its last image data fails with 100200 and
  // reads nothing past the cut. (The rows done, the rest is not read.)
  std::vector<uint8_t> file = png_writer_build(png_image(2, 8, 40, 30, 4));
  for (size_t cut = 0; cut + 16 < file.size(); cut += 7) {
    SCOPED_TRACE(cut);
    msg_reset_run();
    TestLayer layer;
    EXPECT_NE(png(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut)), &layer), 0);
    EXPECT_EQ(raised_numbers(), std::vector<int32_t>{100200});
  }
  // Damaged image data.
  msg_reset_run();
  std::vector<uint8_t> damaged = file;
  for (size_t i = 60; i < damaged.size() - 20; i += 3) damaged[i] ^= 0x5A;
  TestLayer layer;
  EXPECT_NE(png(damaged, &layer), 0);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{100200});
}

// ---- JPEG ----

JpegWriterImage photo(int w, int h, int components, uint32_t seed) {
  JpegWriterImage im;
  im.width = w;
  im.height = h;
  im.components = components;
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c)
        im.samples.push_back(static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + static_cast<int>(rng() % 24)) & 0xFF));
  return im;
}

// The layer pixels libjpeg's own decode of the file stands for: three
// components as B, G, R, 255; any other count one grey byte per pixel from
// the start of each row.
std::vector<uint32_t> jpeg_expected(const std::vector<uint8_t>& file) {
  int w = 0, h = 0, comps = 0;
  std::vector<uint8_t> s;
  EXPECT_TRUE(jpeg_reference_decode(file, &w, &h, &comps, &s));
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* row = &s[static_cast<size_t>(y) * static_cast<size_t>(w) * static_cast<size_t>(comps)];
      if (comps == 3)
        out.push_back(bgra(row[3 * x + 2], row[3 * x + 1], row[3 * x], 255));
      else
        out.push_back(bgra(row[x], row[x], row[x], 255));
    }
  return out;
}

TEST_F(Decoders, JpegMatchesTheLibrarysDecode) {
  struct Case {
    const char* what;
    int w, h, components;
    bool subsample, progressive;
    int quality;
  };
  const Case cases[] = {
      {"RGB 4:2:0", 61, 37, 3, true, false, 90},      {"RGB 4:4:4", 40, 24, 3, false, false, 75},
      {"progressive RGB", 33, 17, 3, true, true, 85}, {"grey", 29, 31, 1, false, false, 90},
      {"CMYK as grey", 24, 10, 4, false, false, 90},  {"one pixel", 1, 1, 3, true, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JpegWriterImage im = photo(c.w, c.h, c.components, static_cast<uint32_t>(c.w));
    im.subsample_420 = c.subsample;
    im.progressive = c.progressive;
    im.quality = c.quality;
    std::vector<uint8_t> file = jpeg_writer_build(im);
    TestLayer layer;
    ASSERT_EQ(jpeg(file, &layer), 0);
    EXPECT_EQ(layer->width, c.w);
    EXPECT_EQ(layer->height, c.h);
    EXPECT_EQ(layer->alpha, 0);
    EXPECT_EQ(pixels_of(layer), jpeg_expected(file));
  }
}

TEST_F(Decoders, GreyJpegOfThreePixels) {
  JpegWriterImage im;
  im.width = 3;
  im.height = 1;
  im.components = 1;
  im.samples = {0, 128, 255};
  im.quality = 100;
  TestLayer layer;
  ASSERT_EQ(jpeg(jpeg_writer_build(im), &layer), 0);
  const uint8_t want[3] = {0, 128, 255};
  for (int x = 0; x < 3; ++x) {
    uint32_t p = layer.at(x, 0);
    EXPECT_NEAR(int(p & 0xFF), want[x], 1) << x;
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    EXPECT_EQ(p >> 24, 255u);
  }
}

TEST_F(Decoders, JpegSizeLimits) {
  JpegWriterImage wide;
  wide.width = 8193;
  wide.height = 1;
  wide.components = 1;
  wide.samples.assign(8193, 90);
  TestLayer layer;
  EXPECT_EQ(jpeg(jpeg_writer_build(wide), &layer), -3);
  EXPECT_EQ(raised_numbers(), std::vector<int32_t>{100091});
  EXPECT_EQ(layer->pixels, nullptr);

  // A header claiming 8000 x 8000 with the data of an 8 x 8 image: the file
  // cannot hold its image, and nothing is allocated for it.
  msg_reset_run();
  JpegWriterImage small = photo(8, 8, 1, 1);
  std::vector<uint8_t> file = jpeg_writer_build(small);
  for (size_t i = 2; i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = 0x1F, file[i + 6] = 0x40;  // height
      file[i + 7] = 0x1F, file[i + 8] = 0x40;  // width
      break;
    }
  TestLayer claimed;
  EXPECT_EQ(jpeg(file, &claimed), -3);
  EXPECT_TRUE(msg_raised_log().empty());
  EXPECT_EQ(claimed->pixels, nullptr);
}

// A cut file ends: the rows before the cut come out as libjpeg decodes them
// from the whole file, and the data is not read again from its start.
TEST_F(Decoders, TruncatedJpegEndsCleanly) {
  JpegWriterImage im = photo(64, 64, 3, 7);
  im.subsample_420 = false;
  std::vector<uint8_t> file = jpeg_writer_build(im);
  std::vector<uint32_t> whole = jpeg_expected(file);
  TestLayer part;
  std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() * 3 / 4));
  ASSERT_EQ(jpeg(cut, &part), 0);
  std::vector<uint32_t> got = pixels_of(part);
  for (size_t i = 0; i < 64 * 8; ++i) ASSERT_EQ(got[i], whole[i]) << i;
  EXPECT_NE(got, whole);
  for (size_t n = 0; n < file.size(); n += 5) {
    SCOPED_TRACE(n);
    TestLayer layer;
    int r = jpeg(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<ptrdiff_t>(n)), &layer);
    EXPECT_TRUE(r == 0 || r == -2 || r == -3) << r;
  }
}

// Copies of one scan of a progressive file (its first, or its last) in
// front of its end marker.
std::vector<uint8_t> with_scan_copies(const std::vector<uint8_t>& file, int copies, bool first_scan = false) {
  size_t from = 0, to = file.size() - 2;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      from = i;
      if (first_scan) break;
    }
  if (first_scan) {
    // The scan's data ends at the next marker (not a stuffed 0xFF or a
    // restart marker).
    to = from + 2 + (size_t{file[from + 2]} << 8 | file[from + 3]);
    while (!(file[to] == 0xFF && file[to + 1] != 0 && (file[to + 1] < 0xD0 || file[to + 1] > 0xD7))) ++to;
  }
  const size_t eoi = file.size() - 2;
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<ptrdiff_t>(eoi));
  for (int k = 0; k < copies; ++k)
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(from), file.begin() + static_cast<ptrdiff_t>(to));
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

TEST_F(Decoders, JpegWithAbsurdlyManyScansIsStopped) {
  JpegWriterImage im = photo(16, 16, 1, 5);
  im.progressive = true;
  std::vector<uint8_t> file = jpeg_writer_build(im);
  TestLayer a, b;
  EXPECT_EQ(jpeg(with_scan_copies(file, 10), &a), 0);
  EXPECT_EQ(jpeg(with_scan_copies(file, img_jpeg_max_scans), &b), -2);
}

// Every scan decodes each block it covers, whether the file holds data for
// it or not, so a few bytes of scan cost as much as decoding the image
// again. Far fewer such scans than the scan limit are stopped once they
// have done the work of img_jpeg_max_passes decodes of the whole image,
// scans of the first coefficient alone as well as scans of all the others.
TEST_F(Decoders, JpegScansAreLimitedByTheWorkTheyCause) {
  JpegWriterImage im;
  im.width = im.height = 2048;
  im.components = 1;
  im.samples.assign(size_t{2048} * 2048, 128);
  im.quality = 10;
  im.progressive = true;
  const std::vector<uint8_t> file = jpeg_writer_build(im);
  static_assert(600 < img_jpeg_max_scans);
  for (const bool first_scan : {true, false}) {
    SCOPED_TRACE(first_scan ? "copies of the first scan (coefficient 0)" : "copies of the last (coefficients 1-63)");
    TestLayer a, b;
    // The file's own scans do about three decodes' worth.
    EXPECT_EQ(jpeg(with_scan_copies(file, 10, first_scan), &a), 0);
    EXPECT_EQ(jpeg(with_scan_copies(file, 600, first_scan), &b), -2);
  }
}

TEST_F(Decoders, NotAJpeg) {
  TestLayer layer;
  EXPECT_EQ(jpeg({}, &layer), -2);
  EXPECT_EQ(jpeg({0xFF, 0xD8, 0xFF, 0xD9}, &layer), -2);
  EXPECT_EQ(jpeg(png_writer_build(png_image(2, 8, 4, 4, 1)), &layer), -2);
  EXPECT_EQ(layer->pixels, nullptr);
}

}  // namespace
