// Writes a seed corpus for expression_fuzz: the sample expressions of
// tests/support/expr_samples.h and every expression of the interpreter
// fuzz target's seed bodies.
//   expression_fuzz_seeds CORPUS_DIR
#include "fuzz/seed_corpus.h"
#include "tests/support/expr_crosscheck.h"
#include "tests/support/expr_samples.h"
#include "tests/support/interpreter_seeds.h"

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const ExprCode& c : expr_samples()) seeds.push_back(c.code());
  // Building the bodies notes their expressions in the corpus.
  interpreter_seed_bodies();
  for (std::vector<uint8_t>& c : expr_corpus()) seeds.push_back(std::move(c));
  return seed_corpus_save(argc, argv, seeds, "");
}
