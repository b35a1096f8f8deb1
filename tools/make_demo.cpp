// Writes the demo game: a packed game folder whose compiled program comes
// from the project's program writer (tests/support/demo_game.h).
//   qn_make_demo GAME_DIR
#include <cstdio>

#include "tests/support/demo_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s GAME_DIR\n", argv[0]);
    return 2;
  }
  // A game that players run has its compiled program inside a pack.
  if (!demo_game_program().write_pack(argv[1], "demo.qpf")) {
    std::fprintf(stderr, "cannot write the demo game into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
