// Writes the seed corpus of jpeg_decoder_fuzz into the folder named by its
// argument: colour (4:2:0 and 4:4:4), grey and CMYK files, baseline and
// progressive, and one cut short.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/png_jpeg_writer.h"

namespace {

std::vector<uint8_t> pattern(size_t n, int modulo, int step) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>((i * static_cast<size_t>(step) + i / 7) % static_cast<size_t>(modulo));
  return v;
}

void jpeg_seeds(std::vector<std::vector<uint8_t>>* out) {
  struct Shape {
    int components;
    bool subsample, progressive;
  };
  const Shape shapes[] = {{3, true, false}, {3, false, true}, {1, false, false}, {4, false, false}, {1, false, true}};
  for (const Shape& s : shapes) {
    JpegWriterImage im;
    im.width = 37;
    im.height = 21;
    im.components = s.components;
    im.subsample_420 = s.subsample;
    im.progressive = s.progressive;
    im.quality = 80;
    im.samples = pattern(37 * 21 * static_cast<size_t>(s.components), 256, 11);
    out->push_back(jpeg_writer_build(im));
  }
  std::vector<uint8_t> cut = out->front();
  cut.resize(cut.size() * 2 / 3);
  out->push_back(cut);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  jpeg_seeds(&seeds);
  return seed_corpus_save(argc, argv, seeds, ".jpg");
}
