// Writes the seed corpus of sound_ogg_fuzz into the folder named by its
// argument: short Ogg Vorbis streams in mono and stereo at two rates, and a
// chained file.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/sound_writer.h"

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (uint16_t channels : {1, 2})
    for (uint32_t rate : {8000u, 22050u})
      seeds.push_back(ogg_vorbis_file(sweep_signal(channels, rate, rate / 2), channels, rate));
  std::vector<uint8_t> chained = seeds[0];
  const std::vector<uint8_t> second = ogg_vorbis_file(sweep_signal(1, 8000, 2000), 1, 8000, 2);
  chained.insert(chained.end(), second.begin(), second.end());
  seeds.push_back(chained);
  return seed_corpus_save(argc, argv, seeds, ".ogg");
}
