// Writes the seed corpus of headless_input_fuzz into the folder named by its
// argument: input files with every kind of event, and lists of variables,
// each behind the byte that picks its parser.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pack_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  const std::vector<std::pair<uint8_t, std::string>> seeds = {
      {0, "frame 1 key down 65\nframe 2 key up 0x41\n"},
      {0, "# focus and a click\nframe 3 mouse 100 50 1\nframe 4 mouse 120 60 0\nframe 5 mouse -3 7\n"},
      {0, "frame 6 wheel 120\nframe 7 wheel -240\nframe 8 close\n"},
      {0, "frame 0 box no\nframe 9 box 2\nframe 10 box yes  # a comment\r\n"},
      {1, "int 1100[3], real 1200, text 1300[0]"},
      {1, "int 1101[1][2]; int 134\nint 99"},
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::vector<uint8_t> bytes = {seeds[i].first};
    bytes.insert(bytes.end(), seeds[i].second.begin(), seeds[i].second.end());
    if (!pack_writer_save(argv[1], "seed" + std::to_string(i), bytes)) return 1;
  }
  return 0;
}
