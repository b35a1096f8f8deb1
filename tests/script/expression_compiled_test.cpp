// The compiled form of expressions against the byte-code evaluator, its
// reference: on the sample expressions (with system variables read from the
// engine's state) and on every expression of the interpreter fuzz target's
// seed corpus as the link compiles it. (Every expression the tests build
// is checked too, at the end of each test program.)
#include <cstring>

#include "script/script_link.h"
#include "tests/script/program_fixture.h"
#include "tests/support/expr_crosscheck.h"
#include "tests/support/expr_samples.h"
#include "tests/support/interpreter_seeds.h"

namespace {

class CompiledExpressions : public ProgramTest {};

TEST_F(CompiledExpressions, SamplesGiveWhatTheByteCodeGives) {
  std::vector<std::vector<uint8_t>> corpus;
  for (const ExprCode& c : expr_samples()) corpus.push_back(c.code());
  ExprCrossCheckOptions options;
  options.typed_system_variables = true;
  size_t checked = 0;
  EXPECT_EQ(expr_crosscheck(corpus, options, &checked), "");
  EXPECT_GT(checked, corpus.size());
}

TEST_F(CompiledExpressions, FuzzSeedCorpusGivesWhatTheByteCodeGives) {
  script_count = 3;
  ASSERT_EQ(qbn_alloc_script_table(), 0);
  ASSERT_EQ(var_table_allocate(1100), 0);
  qbn_fill_handler_table();
  // The fuzz target's bodies come unscrambled: a zero key leaves them so.
  std::memset(script_body_key, 0, sizeof script_body_key);
  std::vector<std::vector<uint8_t>> corpus;
  for (std::vector<uint8_t>& body : interpreter_seed_bodies()) {
    script_table[0].reset();
    ASSERT_EQ(vm_link_script_image(0, std::move(body), "seed"), 1);
    const ScriptRecord& s = *script_table[0];
    // Each record's expression as the link compiled it: its code, empty when
    // it does not lie inside the section.
    for (const ScriptArg& a : s.args) corpus.emplace_back(a.expr.code, a.expr.code + a.expr.length);
  }
  ASSERT_FALSE(corpus.empty());
  EXPECT_EQ(expr_crosscheck(corpus), "");
}

}  // namespace
