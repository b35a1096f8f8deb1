/*
 * Turns pixel arrays into QCG and BMP files in memory, with helpers to make and compare the
 * images. Both builders lay the file out from the image's real size, then let options replace
 * single header fields, so a wrong field does not move or resize the data behind it. Bytes are cut
 * from the end as the last step, which leaves the header describing the uncut file.
 */
#include "tests/support/image_writers.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Little-endian into bytes that already exist: out must reach at least to at + 4.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> deflate(const uint8_t* data, size_t size, int level) {
  // Room for the worst case; compress2 then replaces room with the length it really used, and the
  // resize trims to that. A level that zlib refuses ends in the exception.
  uLongf room = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> out(room);
  if (compress2(out.data(), &room, data, static_cast<uLong>(size), level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(room);
  return out;
}

// Appends bytes through a resize and a copy (GCC 12 misreads the bounds of
// an insert behind a fixed-size start).
void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  const size_t at = out.size();
  out.resize(at + more.size());
  if (!more.empty()) std::memcpy(out.data() + at, more.data(), more.size());
}

// A cut as long as the file or longer leaves it empty instead of wrapping around: 10 bytes with
// cut 12 give 0.
void cut_end(std::vector<uint8_t>& bytes, size_t cut) { bytes.resize(cut < bytes.size() ? bytes.size() - cut : 0); }

}  // namespace

TestImage::TestImage(int32_t w, int32_t h, uint32_t fill) : width(w), height(h) {
  pixels.resize(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) set(x, y, fill);
}

uint32_t TestImage::at(int32_t x, int32_t y) const {
  // The point must lie inside the image. In a width of 4, (1, 2) starts at byte (2 * 4 + 1) * 4 =
  // 36; the cast keeps the product out of 32-bit range trouble.
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void TestImage::set(int32_t x, int32_t y, uint32_t bgra) {
  uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(bgra >> (8 * k));
}

TestImage test_image_from(const uint8_t* pixels, int32_t width, int32_t height) {
  TestImage img(width, height);
  // The source must hold width * height * 4 bytes without padding between rows.
  std::memcpy(img.pixels.data(), pixels, img.pixels.size());
  return img;
}

std::string test_image_difference(const TestImage& got, const TestImage& want) {
  // Sizes come first because the pixel loop reads both images at the same coordinates.
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int32_t y = 0; y < want.height; ++y)
    for (int32_t x = 0; x < want.width; ++x)
      if (got.at(x, y) != want.at(x, y)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d, %d): %08X, expected %08X", x, y, got.at(x, y), want.at(x, y));
        return buf;
      }
  return "";
}

TestImage test_pattern_image(int32_t width, int32_t height, uint32_t seed) {
  TestImage img(width, height);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same picture on every platform.
  uint32_t s = seed * 2654435761u + 7;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      s = s * 1103515245u + 12345u;
      // A multiple of five in the upper half makes the pixel fully transparent. The others get
      // their lowest bit set, so their alpha cannot become 0 by chance: 0x40 turns into 0x41.
      const uint32_t a = (s >> 16) % 5 == 0 ? 0 : ((s >> 8) & 0xFF) | 1;
      // Red also mixes in the seed: with seed 1 the pixel (3, 5) has B = 3, G = 5 and R = 3 ^ 5 ^
      // 1 = 7.
      img.set(x, y, (x & 0xFF) | (y & 0xFF) << 8 | ((x ^ y ^ seed) & 0xFF) << 16 | a << 24);
    }
  return img;
}

std::vector<uint8_t> qcg_writer_build(const TestImage& image, const QcgWriterOptions& o) {
  // The 56-byte header starts as zeros, so fields not written below stay 0; the pixel data follows
  // directly behind it.
  std::vector<uint8_t> out(56, 0);
  std::memcpy(out.data(), o.magic.data(), 4);
  put32(out, 4, static_cast<uint32_t>(o.width.value_or(image.width)));
  put32(out, 8, static_cast<uint32_t>(o.height.value_or(image.height)));
  put32(out, 16, o.storage);
  const size_t total = image.pixels.size();
  if (o.storage == 1) {
    // Counted in bytes, so a given split may fall inside a pixel, and it is limited to the data's
    // size. By default an image 4 wide and 5 high splits after 2 rows, at byte 32 of 80.
    const size_t split =
        o.split ? std::min<size_t>(*o.split, total) : static_cast<size_t>(image.height / 2) * image.width * 4;
    std::vector<uint8_t> part1 = deflate(image.pixels.data(), split, o.zlib_level);
    std::vector<uint8_t> part2 = deflate(image.pixels.data() + split, total - split, o.zlib_level);
    put32(out, 32, o.part1_inflated.value_or(static_cast<uint32_t>(split)));
    put32(out, 36, o.part1_stored.value_or(static_cast<uint32_t>(part1.size())));
    put32(out, 48, o.part2_inflated.value_or(static_cast<uint32_t>(total - split)));
    put32(out, 52, o.part2_stored.value_or(static_cast<uint32_t>(part2.size())));
    append(out, part1);
    append(out, part2);
  } else {
    // Without zlib parts the size fields stay 0 unless an option sets them, and the pixels are
    // stored as they are, also for storage values other than 0.
    if (o.part1_inflated) put32(out, 32, *o.part1_inflated);
    if (o.part1_stored) put32(out, 36, *o.part1_stored);
    if (o.part2_inflated) put32(out, 48, *o.part2_inflated);
    if (o.part2_stored) put32(out, 52, *o.part2_stored);
    append(out, image.pixels);
  }
  cut_end(out, o.cut);
  return out;
}

size_t bmp_writer_row_bytes(uint16_t bits, int32_t width) {
  const size_t w = static_cast<size_t>(width);
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
  // words or 16 bytes.
  return (w * bits + 31) / 32 * 4;
}

std::vector<uint8_t> bmp_writer_build(const TestImage& image, const BmpWriterOptions& o,
                                      const std::vector<uint8_t>& indices) {
  const int32_t w = image.width, h = image.height;
  const size_t header = 14 + static_cast<size_t>(o.header_size);
  const size_t table = o.bits <= 8 ? o.palette.size() * 4 : 0;
  const size_t offset = header + table;
  const size_t row = bmp_writer_row_bytes(o.bits, w);
  // At least 54 bytes precede the pixels, since the field writes below reach byte 49 whatever
  // header_size says.
  std::vector<uint8_t> out(std::max<size_t>(offset, 54) + row * static_cast<size_t>(h), 0);
  out[0] = o.magic[0];
  out[1] = o.magic[1];
  put32(out, 2, static_cast<uint32_t>(out.size()));
  put32(out, 10, o.data_offset.value_or(static_cast<uint32_t>(offset)));
  put32(out, 14, o.header_size_field.value_or(o.header_size));
  put32(out, 18, static_cast<uint32_t>(o.width.value_or(w)));
  put32(out, 22, static_cast<uint32_t>(o.height.value_or(o.top_down ? -h : h)));
  put16(out, 26, 1);
  put16(out, 28, o.bits);
  put32(out, 30, o.compression);
  put32(out, 34, static_cast<uint32_t>(row * static_cast<size_t>(h)));
  put32(out, 46, o.colours_used.value_or(static_cast<uint32_t>(o.bits <= 8 ? o.palette.size() : 0)));
  for (size_t i = 0; i < table / 4; ++i) put32(out, header + 4 * i, o.palette[i]);
  // Must use the same minimum as the allocation above, or the last row would end in the wrong
  // place.
  const size_t data = std::max<size_t>(offset, 54);
  for (int32_t y = 0; y < h; ++y) {
    // Bottom-up unless the file says top-down.
    const int32_t src_y = o.top_down ? y : h - 1 - y;
    uint8_t* dst = &out[data + row * static_cast<size_t>(y)];
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t px = image.at(x, src_y);
      // A list that is not empty needs width * height entries; without one, paletted pixels take
      // index 0.
      const uint8_t index = indices.empty() ? 0 : indices[static_cast<size_t>(src_y) * w + x];
      switch (o.bits) {
        // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, bit 5. Combining with
        // OR works because the buffer starts as zeros.
        case 1: dst[x >> 3] |= static_cast<uint8_t>((index & 1) << (7 - (x & 7))); break;
        case 4: dst[x >> 1] |= static_cast<uint8_t>((index & 15) << (x & 1 ? 0 : 4)); break;
        case 8: dst[x] = index; break;
        case 24:
          for (int k = 0; k < 3; ++k) dst[3 * x + k] = static_cast<uint8_t>(px >> (8 * k));
          break;
        case 32:
          for (int k = 0; k < 4; ++k) dst[4 * x + k] = static_cast<uint8_t>(px >> (8 * k));
          break;
        // Any other bit count keeps rows of the right length, filled with zeros.
        default: break;
      }
    }
  }
  cut_end(out, o.cut);
  return out;
}
