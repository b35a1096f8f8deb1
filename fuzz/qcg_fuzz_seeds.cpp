// Writes the seed corpus of qcg_decoder_fuzz into the folder named by its
// argument: raw and two-part images of a few sizes and split points, and a
// few with a wrong field.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/image_writers.h"

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{16, 16}}) {
    const TestImage img = test_pattern_image(w, h, static_cast<uint32_t>(w));
    seeds.push_back(qcg_writer_build(img));
    QcgWriterOptions o;
    o.storage = 1;
    seeds.push_back(qcg_writer_build(img, o));
    o.split = 5;
    seeds.push_back(qcg_writer_build(img, o));
    o.part2_inflated = 3;
    seeds.push_back(qcg_writer_build(img, o));
  }
  QcgWriterOptions bad;
  bad.magic = {'Q', 'C', 'X', 0};
  bad.storage = 2;
  seeds.push_back(qcg_writer_build(test_pattern_image(3, 2), bad));
  return seed_corpus_save(argc, argv, seeds, ".qcg");
}
