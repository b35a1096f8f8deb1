// Writes the image files the engine reads, for tests, fuzz seeds and the
// demo game: QCG images (raw pixels, or two zlib parts split at any byte)
// and Windows bitmaps of every bit count. Every header field can be written
// wrong on purpose and a file can be cut short.
//
// Pixels are given as B, G, R, A bytes, rows top-down; paletted bitmaps take
// one colour index per pixel, rows top-down.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An image in the engine's pixel order.
struct TestImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, B, G, R, A, top-down

  TestImage() = default;
  TestImage(int32_t w, int32_t h, uint32_t fill = 0);
  // The pixel at (x, y) as a little-endian word 0xAARRGGBB.
  uint32_t at(int32_t x, int32_t y) const;
  void set(int32_t x, int32_t y, uint32_t bgra);
};
// A copy of width x height pixels (B, G, R, A, rows top-down).
TestImage test_image_from(const uint8_t* pixels, int32_t width, int32_t height);
// The first pixel where two images differ, as text; "" when they are equal.
std::string test_image_difference(const TestImage& got, const TestImage& want);
// A test image whose every pixel differs: B = x, G = y, R = x ^ y, A from the
// seed, plus some fully transparent pixels.
TestImage test_pattern_image(int32_t width, int32_t height, uint32_t seed = 1);

struct QcgWriterOptions {
  std::array<uint8_t, 4> magic = {'Q', 'C', 'G', 0};
  uint32_t storage = 0;  // 0 raw, 1 two zlib parts; other values are written as they are
  // Inflated bytes of part 1 (zlib storage); the default splits after half the rows.
  std::optional<uint32_t> split;
  int zlib_level = 6;
  // Header fields written in place of the correct ones.
  std::optional<int32_t> width, height;
  std::optional<uint32_t> part1_inflated, part1_stored, part2_inflated, part2_stored;
  size_t cut = 0;  // bytes dropped from the end of the file
};
std::vector<uint8_t> qcg_writer_build(const TestImage& image, const QcgWriterOptions& options = {});

struct BmpWriterOptions {
  std::array<uint8_t, 2> magic = {'B', 'M'};
  uint16_t bits = 24;  // 1, 4, 8, 24, 32, or any other count (rows of width * bits / 8, padded)
  // Colour table entries (B, G, R, x words) for bit counts up to 8.
  std::vector<uint32_t> palette;
  std::optional<uint32_t> colours_used;  // default: the palette's size
  uint32_t compression = 0;
  bool top_down = false;                      // a negative height
  uint32_t header_size = 40;                  // bytes of the information header (40, 108, 124...; padded with 0)
  std::optional<uint32_t> header_size_field;  // written in place of header_size
  std::optional<uint32_t> data_offset;
  std::optional<int32_t> width, height;
  size_t cut = 0;  // bytes dropped from the end of the file
};
// `indices`: one colour index per pixel for bit counts up to 8; otherwise
// the image's pixels are written (24 bits: B, G, R; 32 bits: B, G, R, A).
std::vector<uint8_t> bmp_writer_build(const TestImage& image, const BmpWriterOptions& options = {},
                                      const std::vector<uint8_t>& indices = {});
// Bytes of one stored row for a bit count and width, as the engine reads it.
size_t bmp_writer_row_bytes(uint16_t bits, int32_t width);
