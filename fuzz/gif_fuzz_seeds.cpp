// Writes the seed corpus of gif_decoder_fuzz into the folder named by its
// argument: animated, interlaced and single-frame GIFs with local tables,
// every kind of extension, code sizes 1 to 8, full tables kept or cleared,
// and one cut short.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/gif_writer.h"

namespace {

// Values stay below `modulo`, which keeps them inside a colour table of that size. The i / 7 term
// shifts the sequence every seven items: with modulo 2 and step 5 it alternates 0, 1 up to item 6,
// then item 7 gives 36 % 2 = 0 again.
std::vector<uint8_t> pattern(size_t n, int modulo, int step) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>((i * static_cast<size_t>(step) + i / 7) % static_cast<size_t>(modulo));
  return v;
}

void gif_seeds(std::vector<std::vector<uint8_t>>* out) {
  std::vector<uint8_t> table;
  for (int i = 0; i < 256; ++i) table.insert(table.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 3)});
  GifWriter a(24, 16, table);
  a.looping(0);
  a.comment("seed", 3);
  for (int f = 0; f < 3; ++f) {
    a.graphic_control(f, f == 1, 10 * f, 5);
    GifWriterImage im;
    im.left = f;
    im.top = f;
    im.width = 20;
    im.height = 12;
    im.interlaced = f == 2;
    // 240 is 20 x 12, one index per pixel; the modulo grows through 64, 124 and 184.
    im.indices = pattern(240, 64 + f * 60, 3 + f);
    // 48 bytes make 16 colours, hence this frame's code size of 4 and the mask that brings its
    // indices down to 0 to 15.
    if (f == 1) im.local_table = std::vector<uint8_t>(table.begin(), table.begin() + 48);
    im.code_size = f == 1 ? 4 : 8;
    if (f == 1)
      for (auto& v : im.indices) v &= 15;
    a.image(im);
  }
  out->push_back(a.finish());
  // Six bytes are two colours, matching code size 1 and indices of 0 and 1.
  GifWriter b(64, 64, std::vector<uint8_t>(table.begin(), table.begin() + 6));
  GifWriterImage two;
  two.width = two.height = 64;
  two.code_size = 1;
  two.clear_when_full = false;
  two.indices = pattern(4096, 2, 5);
  b.image(two);
  b.plain_text("text", 2);
  b.extension(0x99, {{1, 2}, {3}});
  out->push_back(b.finish());
  GifWriter c(40, 40, table);
  GifWriterImage full;
  full.width = full.height = 40;
  full.indices = pattern(1600, 251, 17);
  full.clear_every = 100;
  c.image(full);
  // Only the clearing interval changes, so the same pixels are encoded a second time.
  full.clear_every = 1;
  c.image(full);
  out->push_back(c.finish());
  std::vector<uint8_t> cut = a.finish();
  cut.resize(cut.size() / 2);
  out->push_back(cut);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  gif_seeds(&seeds);
  return seed_corpus_save(argc, argv, seeds, ".gif");
}
