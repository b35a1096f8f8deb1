// Evaluations per second of the expression evaluator on a mix typical of
// game scripts, next to the same arithmetic written as plain C++ over the
// same values in the same run: the ratio of the two items_per_second
// figures (BM_NativeMix / BM_EvaluatorMix) is the evaluator's cost factor.
//
// The mix, per round, with a[] an integer array of 100, i and b integers,
// r a real and s a text variable:
//   a[i + 1] * 3 + b         integer arithmetic on an array element
//   i >= 10 & b < 20          comparisons
//   r * 1.5 + 2.0             real arithmetic
//   "name:" + s + "!"         text concatenation
#include "script/expression_eval.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/variables.h"
#include "tests/support/expr_encoder.h"

namespace {

constexpr int kA = 1000, kI = 1001, kB = 1002, kR = 1003, kS = 1004;
constexpr int kExpressionsPerRound = 4;

struct Mix {
  ExprCode element = ExprCode().element(kA, {ExprCode().var(kI).integer(1).op('+')}).integer(3).op('*').var(kB).op('+');
  ExprCode compare = ExprCode().var(kI).integer(10).op('Z').var(kB).integer(20).op('<').op('&');
  ExprCode real = ExprCode().var(kR).real(1.5).op('*').real(2.0).op('+');
  ExprCode text = ExprCode().text("name:").var(kS).op('+').text("!").op('+');
};

void set_up_variables() {
  var_table_allocate(1100);
  int32_t size = 100;
  var_set_dimensions(kA, 1, &size);
  var_alloc_ints(kA, 0);
  for (int k = 0; k < 100; ++k) var_set_int(kA, k, k * 7);
  var_set_dimensions(kI, 0, nullptr);
  var_alloc_ints(kI, 0);
  var_set_dimensions(kB, 0, nullptr);
  var_alloc_ints(kB, 5);
  var_set_dimensions(kR, 0, nullptr);
  var_alloc_reals(kR, 0.25);
  var_set_dimensions(kS, 0, nullptr);
  var_alloc_strings(kS, "player", 6);
}

// The same rounds in C++ over the same storage.
void BM_NativeMix(benchmark::State& state) {
  set_up_variables();
  const ScriptVariable& a = variable_table[kA];
  int64_t b = variable_table[kB].int_elements[0];
  double r = variable_table[kR].real_elements[0];
  const std::string& s = variable_table[kS].text_elements[0];
  char out[kExprTextSize];
  int64_t i = 0;
  for (auto _ : state) {
    int64_t v1 = a.int_elements[i + 1] * 3 + b;
    int64_t v2 = (i >= 10) && (b < 20);
    double v3 = r * 1.5 + 2.0;
    size_t n = 0;
    std::memcpy(out, "name:", 5);
    n = 5;
    std::memcpy(out + n, s.data(), s.size());
    n += s.size();
    out[n++] = '!';
    out[n] = '\0';
    benchmark::DoNotOptimize(v1);
    benchmark::DoNotOptimize(v2);
    benchmark::DoNotOptimize(v3);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % 98;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kExpressionsPerRound);
}

void BM_EvaluatorMix(benchmark::State& state) {
  set_up_variables();
  Mix mix;
  char out[kExprTextSize];
  int64_t i = 0;
  for (auto _ : state) {
    var_set_int(kI, 0, i);
    int64_t v1 = expr_int_entries[1](mix.element.data(), mix.element.size());
    int64_t v2 = expr_int_entries[1](mix.compare.data(), mix.compare.size());
    double v3 = expr_real_entries[2](mix.real.data(), mix.real.size());
    int32_t n = expr_string_entries[3](out, mix.text.data(), mix.text.size());
    benchmark::DoNotOptimize(v1);
    benchmark::DoNotOptimize(v2);
    benchmark::DoNotOptimize(v3);
    benchmark::DoNotOptimize(n);
    i = (i + 1) % 98;
  }
  state.SetItemsProcessed(state.iterations() * kExpressionsPerRound);
}

// One expression kind at a time, for the per-kind rate.
void BM_EvaluatorOne(benchmark::State& state) {
  set_up_variables();
  Mix mix;
  const ExprCode* codes[] = {&mix.element, &mix.compare, &mix.real, &mix.text};
  const ExprCode& code = *codes[state.range(0)];
  char out[kExprTextSize];
  for (auto _ : state) {
    switch (state.range(0)) {
      case 2: benchmark::DoNotOptimize(expr_eval_real(code.data(), code.size())); break;
      case 3: benchmark::DoNotOptimize(expr_eval_string(out, code.data(), code.size())); break;
      default: benchmark::DoNotOptimize(expr_eval_int(code.data(), code.size())); break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  const char* names[] = {"element", "compare", "real", "text"};
  state.SetLabel(names[state.range(0)]);
}

// Assignment through the element operations, the other per-command path.
void BM_ElementOps(benchmark::State& state) {
  set_up_variables();
  int64_t k = 0;
  for (auto _ : state) {
    array_element_ops[1](kA, static_cast<int32_t>(k), 3, 0.0);
    benchmark::DoNotOptimize(var_get_int(kA, static_cast<int32_t>(k)));
    k = (k + 1) % 100;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_NativeMix);
BENCHMARK(BM_EvaluatorMix);
BENCHMARK(BM_EvaluatorOne)->DenseRange(0, 3);
BENCHMARK(BM_ElementOps);
