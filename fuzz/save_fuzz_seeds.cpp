// Writes the seed corpus of save_reader_fuzz into the folder named by its
// argument: save files from the save-file writer holding every item kind,
// each behind the byte choosing a target and the two bytes choosing a
// slot, and a few damaged ones.
#include <cstdint>
#include <vector>

#include "fuzz/seed_corpus.h"
#include "tests/support/save_writer.h"

int main(int argc, char** argv) {
  SaveFileSpec all;
  all.records.push_back(save_record(1, save_int_payload({}, {42})));
  all.records.push_back(save_record(2, save_int_payload({10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
  all.records.push_back(save_record(3, save_real_payload({3}, {0.5, -1.0, 1e300})));
  all.records.push_back(save_record(4, save_text_payload({6}, {"", "a", "\x82\xa0", "long text", "x", "\x82"})));
  all.records.push_back(save_record(5, save_int_payload({2, 3}, {1, 2, 3, 4, 5, 6})));
  all.records.push_back(save_record(6, save_text_payload({}, {"one"})));
  all.records.push_back(save_record(7, save_real_payload({}, {2.5})));
  all.records.push_back(
      save_record(8, save_layer_payload(save_layer_block(2, 1), std::vector<uint8_t>(8, 0x7f), {}), 1));
  SaveFileSpec damaged = all;
  damaged.records[1].raw_size = 9;
  damaged.records[3].payload[16] = 0xff;
  damaged.offsets.push_back({9, 5000});
  SaveFileSpec cut = all;
  cut.cut = 4200;
  const std::vector<uint8_t> files[] = {save_file_bytes(all), save_file_bytes(damaged), save_file_bytes(cut)};
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::vector<uint8_t>& f : files)
    for (uint8_t target = 0; target < 9; ++target) {
      // Target 8, the layer, loads slot 8.
      std::vector<uint8_t> seed = {target, static_cast<uint8_t>(target == 8 ? 7 : target), 0};
      seed.insert(seed.end(), f.begin(), f.end());
      seeds.push_back(std::move(seed));
    }
  return seed_corpus_save(argc, argv, seeds, ".sd");
}
