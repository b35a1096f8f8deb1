// The seed bodies of the interpreter's fuzz target: unscrambled script
// bodies of the shapes games use (blocks, loops, calls with values, jumps
// between scripts, tasks, waits, state texts), for the seed writer and for
// the tests that hold every expression of the corpus against the reference.
#pragma once
#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> interpreter_seed_bodies();
