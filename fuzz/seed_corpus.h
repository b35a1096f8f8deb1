// What every seed writer ends with: its seeds saved as "seed<n><extension>"
// into the corpus folder named by its one argument.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pack_writer.h"

// The program's result: 0, 1 when a seed cannot be saved, 2 for a call
// without the folder.
inline int seed_corpus_save(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds,
                            const char* extension) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  for (size_t i = 0; i < seeds.size(); ++i)
    if (!pack_writer_save(argv[1], "seed" + std::to_string(i) + extension, seeds[i])) return 1;
  return 0;
}
