// Writes a seed corpus for interpreter_fuzz: the seed bodies of
// tests/support/interpreter_seeds.h.
//   interpreter_fuzz_seeds CORPUS_DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/interpreter_seeds.h"

// Saves the seed bodies byte for byte, with no selector byte in front, as seed0, seed1 and so on
// in a folder that must already exist, since an ofstream creates files but no directories.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const std::vector<uint8_t>& body : interpreter_seed_bodies()) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(written++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  }
  std::printf("%d seeds\n", written);
  return 0;
}
