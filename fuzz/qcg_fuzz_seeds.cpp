// Writes the seed corpus of qcg_decoder_fuzz into the folder named by its
// argument: raw and two-part images of a few sizes and split points, and a
// few with a wrong field.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/image_writers.h"
#include "tests/support/pack_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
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
  for (size_t i = 0; i < seeds.size(); ++i)
    if (!pack_writer_save(argv[1], "seed" + std::to_string(i) + ".qcg", seeds[i])) return 1;
  return 0;
}
