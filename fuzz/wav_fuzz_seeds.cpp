// Writes the seed corpus of sound_wav_fuzz into the folder named by its
// argument: PCM of 8 and 16 bits in mono and stereo, odd chunks around the
// data, an extended format header, IMA ADPCM, A-law, and a data size that
// runs past the end.
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/sound_writer.h"

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (uint16_t bits : {8, 16})
    for (uint16_t channels : {1, 2}) {
      WavSpec w;
      w.bits = bits;
      w.channels = channels;
      w.rate = 11025;
      seeds.push_back(wav_file(w, pcm_ramp(channels, bits, 3000)));
    }
  WavSpec odd;
  odd.before_fmt = {{"LIST", {1, 2, 3}, {}}};
  odd.after_data = {{"smpl", {7}, {}}};
  odd.extended = true;
  seeds.push_back(wav_file(odd, pcm_ramp(1, 16, 1001)));
  WavSpec long_claim;
  long_claim.data_size = 100000;
  seeds.push_back(wav_file(long_claim, pcm_ramp(1, 16, 500)));
  seeds.push_back(ima_adpcm_wav(sweep_signal(2, 8000, 3000), 2, 8000).file);
  WavSpec alaw;
  alaw.tag = 6;
  alaw.bits = 8;
  seeds.push_back(wav_file(alaw, pcm_ramp(1, 8, 2000)));
  return seed_corpus_save(argc, argv, seeds, ".wav");
}
