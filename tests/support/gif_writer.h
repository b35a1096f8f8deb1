// Writes GIF files (the GIF87a/GIF89a stream format) for tests: a logical
// screen with an optional global colour table, then any sequence of blocks
// (images with optional local tables and interlacing, graphic control,
// looping, comment, plain text and other application extensions, raw bytes),
// then the trailer.
//
// Image data is LZW-coded as the format describes: a clear code first, codes
// packed least significant bit first, the code width growing by one as soon
// as the next free code reaches the current limit (up to 12 bits), an end
// code last, the bytes cut into data sub-blocks. When the table is full
// (4096 codes) the coder either sends a clear code or keeps coding with the
// full table; it can also send a clear code after every n codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GifWriterImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width * height, rows top-down
  bool interlaced = false;
  std::vector<uint8_t> local_table;  // R, G, B triplets; 2, 4, ... 256 entries; empty: none
  int code_size = 8;                 // the minimum code size byte
  bool clear_when_full = true;       // false: keep coding with the full table
  int clear_every = 0;               // > 0: a clear code after this many codes
  size_t sub_block_size = 255;       // 1..255
};

// LZW codes of one image, packed into bytes (no sub-blocks).
std::vector<uint8_t> gif_writer_lzw(const GifWriterImage& image);
// The largest code width an image's codes reached.
int gif_writer_lzw_max_width(const GifWriterImage& image);

class GifWriter {
 public:
  // The header ("GIF89a" unless given) and the logical screen descriptor;
  // a non-empty global table (R, G, B triplets, 2..256 entries, a power of
  // two) sets the flag and follows it.
  GifWriter(int screen_width, int screen_height, const std::vector<uint8_t>& global_table = {},
            const char* signature = "GIF89a");

  // Graphic control extension: disposal 0..7, transparency flag, delay in
  // hundredths of a second, transparent index.
  void graphic_control(int disposal, bool transparent, int delay, int transparent_index);
  // The looping application block ("NETSCAPE2.0", sub-block id 1).
  void looping(int count);
  // Comment extension, the text cut into sub-blocks of at most `chunk` bytes.
  void comment(const std::string& text, size_t chunk = 255);
  // Plain text extension: the 12-byte block and the text sub-blocks.
  void plain_text(const std::string& text, size_t chunk = 255);
  // Any extension: label and sub-blocks as given (each at most 255 bytes).
  void extension(uint8_t label, const std::vector<std::vector<uint8_t>>& sub_blocks);
  // Image descriptor, local table, code size byte and data sub-blocks.
  void image(const GifWriterImage& image);
  void raw(const std::vector<uint8_t>& bytes);

  // The bytes so far, with the trailer appended (unless told not to).
  std::vector<uint8_t> finish(bool trailer = true) const;

 private:
  std::vector<uint8_t> out_;
};

// Interlaced row order of a frame of `height` rows: the rows in the order
// the four passes store them.
std::vector<int> gif_writer_interlace_order(int height);
