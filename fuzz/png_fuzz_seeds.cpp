// Writes the seed corpus of png_decoder_fuzz into the folder named by its
// argument: the colour types and depths, palettes with transparency,
// Adam7 and a gamma chunk.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/png_jpeg_writer.h"

namespace {

void png_seeds(std::vector<std::vector<uint8_t>>* out) {
  struct Shape {
    int type, depth;
    bool interlaced;
  };
  const Shape shapes[] = {{2, 8, false}, {6, 8, true}, {0, 1, false}, {3, 4, false}, {4, 16, true}, {2, 16, false}};
  for (const Shape& s : shapes) {
    PngWriterImage im;
    im.width = 19;
    im.height = 11;
    im.colour_type = s.type;
    im.bit_depth = s.depth;
    im.interlaced = s.interlaced;
    size_t n = 19 * 11 * static_cast<size_t>(png_writer_channels(s.type));
    int top = s.type == 3 ? 4 : (1 << s.depth);
    for (size_t i = 0; i < n; ++i) im.samples.push_back(static_cast<uint16_t>((i * 37) % static_cast<size_t>(top)));
    if (s.type == 3) {
      im.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
      im.trns = {0, 99};
    }
    if (s.type == 2 && s.depth == 8) im.gamma = 100000;
    out->push_back(png_writer_build(im));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  png_seeds(&seeds);
  return seed_corpus_save(argc, argv, seeds, ".png");
}
