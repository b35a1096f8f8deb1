/*
 * Builds a GIF stream in one growing byte buffer: the constructor writes the header and screen
 * descriptor, every later call appends its block behind what is there, and finish hands out a
 * copy. The order of the calls is therefore the order in the file, and a graphic control block
 * must be written before the image it applies to. An image's pixels are first put into coded
 * order, then LZW-coded, packed into bytes and cut into sub-blocks. The byte and the width queries
 * run the same coder, so their answers belong together.
 */
#include "tests/support/gif_writer.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Low byte first, and just the low 16 bits: 320 is stored as 40 01 in hexadecimal.
void put_u16(std::vector<uint8_t>* out, int v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The size bits of a colour table flag byte: 2 ^ (bits + 1) entries.
int table_bits(const std::vector<uint8_t>& table) {
  size_t entries = table.size() / 3;
  // Takes the smallest size that holds the table, at most 256 entries: 5 entries step through 2
  // and 4 to 8, which gives bits = 2.
  int bits = 0;
  while ((size_t{2} << bits) < entries && bits < 7) ++bits;
  return bits;
}

void put_table(std::vector<uint8_t>* out, const std::vector<uint8_t>& table) {
  // A reader computes the table's length from the flag bits alone, so a shorter table is filled up
  // with black: 5 entries (15 bytes) become 24 bytes.
  size_t full = (size_t{2} << table_bits(table)) * 3;
  out->insert(out->end(), table.begin(), table.end());
  for (size_t i = table.size(); i < full; ++i) out->push_back(0);
}

void put_sub_blocks(std::vector<uint8_t>* out, const uint8_t* data, size_t size, size_t chunk) {
  // The count must fit one byte, and a count of 0 would end the data early and keep the loop below
  // from advancing.
  chunk = std::clamp<size_t>(chunk, 1, 255);
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = std::min(chunk, size - at);
    out->push_back(static_cast<uint8_t>(n));
    out->insert(out->end(), data + at, data + at + n);
  }
  // The empty block that ends the data; 600 bytes at chunk 255 give counts 255, 255, 90 and then
  // this 0. Empty data gives this byte alone.
  out->push_back(0);
}

// Joins codes of varying width into bytes, the first code in the lowest bits. Codes 4, 1 and 5 of
// three bits each add up to 0x14C, so put stores 4C and flush stores 01. Fewer than 8 bits stay
// behind after each put, so a 12-bit code fits the 32-bit buffer with ease.
struct BitPacker {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int count = 0;
  void put(int code, int width) {
    buffer |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      bytes.push_back(static_cast<uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      count -= 8;
    }
  }
  // Needed once after the last code, or its remaining bits would be lost; the unused high bits of
  // the last byte are 0.
  void flush() {
    if (count > 0) bytes.push_back(static_cast<uint8_t>(buffer & 0xFF));
    buffer = 0;
    count = 0;
  }
};

// The pixels in the order they are coded: rows top-down, or the four
// interlace passes.
std::vector<uint8_t> coded_order(const GifWriterImage& image) {
  if (!image.interlaced) return image.indices;
  std::vector<uint8_t> out;
  out.reserve(image.indices.size());
  for (int row : gif_writer_interlace_order(image.height)) {
    // Relies on indices holding width * height entries, since whole rows are copied by position.
    auto first = image.indices.begin() + static_cast<ptrdiff_t>(row) * image.width;
    out.insert(out.end(), first, first + image.width);
  }
  return out;
}

struct LzwResult {
  std::vector<uint8_t> bytes;
  int max_width = 0;
};

LzwResult lzw(const GifWriterImage& image) {
  // Codes below clear stand for the pixel values themselves. With code_size 2, clear is 4, end is
  // 5 and the first free code is 6.
  const int clear = 1 << image.code_size;
  const int end = clear + 1;
  BitPacker bits;
  LzwResult r;
  std::unordered_map<uint32_t, int> table;
  int next = 0, width = 0, since_clear = 0;
  // The width grows once the next free code reaches the limit; after a
  // clear code the reader starts again from the initial width.
  auto emit = [&](int code) {
    bits.put(code, width);
    r.max_width = std::max(r.max_width, width);
    // Runs before the caller stores the new pair, because a reader's table is one entry behind the
    // coder's. With code_size 2 the first two pixel codes see next at 6 and 7, the third sees 8
    // and the code after it is 4 bits wide.
    if (code != clear && next >= (1 << width) && width < 12) ++width;
  };
  auto reset = [&] {
    table.clear();
    next = clear + 2;
    width = image.code_size + 1;
    since_clear = 0;
  };
  reset();
  emit(clear);
  std::vector<uint8_t> pixels = coded_order(image);
  if (!pixels.empty()) {
    // The mask keeps a pixel from colliding with the clear and end codes: with code_size 2, index
    // 5 is coded as 1.
    int cur = pixels[0] & (clear - 1);
    for (size_t i = 1; i < pixels.size(); ++i) {
      int p = pixels[i] & (clear - 1);
      // The pixel fills the low 8 bits and the prefix code the bits above, so two different pairs
      // cannot share a key: code 6 and pixel 1 give 0x601.
      uint32_t key = static_cast<uint32_t>(cur) << 8 | static_cast<uint32_t>(p);
      auto found = table.find(key);
      if (found != table.end()) {
        // The run is already known, so it grows by this pixel and nothing is written yet.
        cur = found->second;
        continue;
      }
      emit(cur);
      ++since_clear;
      if (image.clear_every > 0 && since_clear >= image.clear_every) {
        // The clear code goes out before the reset because the reader still expects it at the old
        // width. The pair just met is not stored; its pixel p starts the next run.
        emit(clear);
        reset();
      } else if (next < 4096) {
        table.emplace(key, next++);
      } else if (image.clear_when_full) {
        emit(clear);
        reset();
      }
      cur = p;
    }
    // The run still being collected when the pixels end. An image without pixels consists of the
    // clear and end codes.
    emit(cur);
  }
  emit(end);
  bits.flush();
  r.bytes = std::move(bits.bytes);
  return r;
}

}  // namespace

// For 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass that starts beyond the
// height adds nothing.
std::vector<int> gif_writer_interlace_order(int height) {
  std::vector<int> rows;
  const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int r = starts[pass]; r < height; r += steps[pass]) rows.push_back(r);
  return rows;
}

std::vector<uint8_t> gif_writer_lzw(const GifWriterImage& image) { return lzw(image).bytes; }

int gif_writer_lzw_max_width(const GifWriterImage& image) { return lzw(image).max_width; }

GifWriter::GifWriter(int screen_width, int screen_height, const std::vector<uint8_t>& global_table,
                     const char* signature) {
  // Exactly six characters are read, so the signature must have at least that many.
  for (int i = 0; i < 6; ++i) out_.push_back(static_cast<uint8_t>(signature[i]));
  put_u16(&out_, screen_width);
  put_u16(&out_, screen_height);
  uint8_t flags = 0;
  // The top bit announces the table and the low three bits give its size: 256 entries make 0x87.
  if (!global_table.empty()) flags = static_cast<uint8_t>(0x80 | table_bits(global_table));
  out_.push_back(flags);
  out_.push_back(0);  // background colour index
  out_.push_back(0);  // aspect
  if (!global_table.empty()) put_table(&out_, global_table);
}

void GifWriter::graphic_control(int disposal, bool transparent, int delay, int transparent_index) {
  out_.insert(out_.end(), {0x21, 0xF9, 4});
  // Disposal sits in bits 2 to 4 and transparency in bit 0: disposal 2 with transparency gives
  // 0x09.
  out_.push_back(static_cast<uint8_t>(((disposal & 7) << 2) | (transparent ? 1 : 0)));
  put_u16(&out_, delay);
  out_.push_back(static_cast<uint8_t>(transparent_index));
  out_.push_back(0);
}

void GifWriter::looping(int count) {
  std::vector<uint8_t> id = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  extension(0xFF, {id, {1, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)}});
}

void GifWriter::comment(const std::string& text, size_t chunk) {
  out_.insert(out_.end(), {0x21, 0xFE});
  put_sub_blocks(&out_, reinterpret_cast<const uint8_t*>(text.data()), text.size(), chunk);
}

void GifWriter::plain_text(const std::string& text, size_t chunk) {
  out_.insert(out_.end(), {0x21, 0x01, 12});
  // Grid position and size, cell size, foreground and background indices.
  const uint8_t grid[12] = {0, 0, 0, 0, 64, 0, 16, 0, 8, 16, 1, 0};
  out_.insert(out_.end(), grid, grid + 12);
  put_sub_blocks(&out_, reinterpret_cast<const uint8_t*>(text.data()), text.size(), chunk);
}

void GifWriter::extension(uint8_t label, const std::vector<std::vector<uint8_t>>& sub_blocks) {
  out_.push_back(0x21);
  out_.push_back(label);
  for (const auto& b : sub_blocks) {
    // The size is stored in one byte, and an empty sub-block would read as the end of the
    // extension.
    out_.push_back(static_cast<uint8_t>(b.size()));
    out_.insert(out_.end(), b.begin(), b.end());
  }
  out_.push_back(0);
}

void GifWriter::image(const GifWriterImage& image) {
  out_.push_back(0x2C);
  put_u16(&out_, image.left);
  put_u16(&out_, image.top);
  put_u16(&out_, image.width);
  put_u16(&out_, image.height);
  // An interlaced image with a local table of 4 entries gets 0x40 + 0x80 + 1 = 0xC1.
  uint8_t flags = image.interlaced ? 0x40 : 0;
  if (!image.local_table.empty()) flags = static_cast<uint8_t>(flags | 0x80 | table_bits(image.local_table));
  out_.push_back(flags);
  if (!image.local_table.empty()) put_table(&out_, image.local_table);
  out_.push_back(static_cast<uint8_t>(image.code_size));
  std::vector<uint8_t> data = gif_writer_lzw(image);
  put_sub_blocks(&out_, data.data(), data.size(), image.sub_block_size);
}

void GifWriter::raw(const std::vector<uint8_t>& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

// Works on a copy, so a test can take the bytes midway and go on adding blocks.
std::vector<uint8_t> GifWriter::finish(bool trailer) const {
  std::vector<uint8_t> out = out_;
  if (trailer) out.push_back(0x3B);
  return out;
}
