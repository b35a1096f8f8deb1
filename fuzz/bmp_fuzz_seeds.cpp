// Writes the seed corpus of bmp_decoder_fuzz into the folder named by its
// argument: bitmaps of every bit count, with full and partial colour tables,
// a larger information header, and a few with a wrong field.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/image_writers.h"

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  const TestImage img = test_pattern_image(9, 5);
  std::vector<uint8_t> indices(9 * 5);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7 % 5);
  for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    BmpWriterOptions o;
    o.bits = bits;
    if (bits <= 8) o.palette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00808080, 0x00102030};
    seeds.push_back(bmp_writer_build(img, o, indices));
    o.header_size = 124;
    o.colours_used = 3;
    seeds.push_back(bmp_writer_build(img, o, indices));
  }
  BmpWriterOptions rle;
  rle.bits = 8;
  rle.compression = 1;
  rle.palette = {1, 2};
  seeds.push_back(bmp_writer_build(img, rle, indices));
  BmpWriterOptions top;
  top.top_down = true;
  seeds.push_back(bmp_writer_build(img, top));
  return seed_corpus_save(argc, argv, seeds, ".bmp");
}
