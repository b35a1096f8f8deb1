// libFuzzer target over the compiled form of expressions. An input is the
// code of one expression: it is compiled as a script's link compiles it,
// and every evaluator entry runs it both compiled and as byte code, in every
// variable world of tests/support/expr_crosscheck.h. Any difference from the
// byte-code evaluator (value, text, the state left behind, the messages)
// aborts with a description of it; the sanitizers turn a read outside the
// code or the buffers into a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/expression_eval.h"
#include "tests/support/expr_crosscheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  expr_install_opcodes(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::vector<uint8_t>> corpus = {std::vector<uint8_t>(data, data + size)};
  const std::string difference = expr_crosscheck(corpus);
  if (!difference.empty()) {
    std::fprintf(stderr, "the compiled form differs from the byte code:\n%s", difference.c_str());
    std::abort();
  }
  return 0;
}
