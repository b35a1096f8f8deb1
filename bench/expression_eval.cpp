// Evaluations per second of the expression evaluator on a mix typical of
// game scripts, next to the same arithmetic written as plain C++ over the
// same values in the same run: the ratio of the two items_per_second
// figures (BM_NativeMix / BM_EvaluatorMix) is the evaluator's cost factor.
// BM_EvaluatorMix runs the byte code, BM_CompiledMix the compiled form that
// scripts run (the same expressions compiled as a script's link compiles
// them), BM_LuaMix the same four expressions in Lua 5.4 over global
// variables, and BM_CompiledMixVsLua the compiled mix and Lua's one after
// the other in every iteration, reporting both in ns per evaluation and
// `ratio_to_lua`, the engine's time over Lua's.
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

#include "bench/lua_peer.h"
#include "script/expression_compiled.h"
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

// The mix compiled as a script's link compiles it.
struct CompiledMix {
  Mix mix;
  ExprCompiledSet set;
  CompiledMix() {
    for (const ExprCode* c : {&mix.element, &mix.compare, &mix.real, &mix.text}) set.add(c->data(), c->size());
    set.finish();
  }
};

// The same four expressions in Lua, over globals, one round per k.
const char kLuaMix[] = R"(
a = {}
for k = 0, 99 do a[k] = k * 7 end
i = 0
b = 5
r = 0.25
s = "player"
function mix(n)
  for k = 1, n do
    i = k % 98
    v1 = a[i + 1] * 3 + b
    v2 = i >= 10 and b < 20
    v3 = r * 1.5 + 2.0
    v4 = "name:" .. s .. "!"
  end
end
)";

constexpr int64_t kRoundsPerLuaCall = 10000;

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

// One round of the compiled mix: the values the four expressions give.
struct MixValues {
  int64_t element, compare;
  double real;
  int32_t text;
};

MixValues compiled_round(const ExprCompiledSet& set, char* out) {
  return {expr_compiled_int(set[0], 1), expr_compiled_int(set[1], 1), expr_compiled_real(set[2], 2),
          expr_compiled_string(out, set[3], 3)};
}

void BM_CompiledMix(benchmark::State& state) {
  set_up_variables();
  CompiledMix compiled;
  char out[kExprTextSize];
  int64_t i = 0;
  for (auto _ : state) {
    var_set_int(kI, 0, i);
    MixValues v = compiled_round(compiled.set, out);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % 98;
  }
  if (std::strcmp(out, "name:player!") != 0) state.SkipWithError("the text expression gave another text");
  state.SetItemsProcessed(state.iterations() * kExpressionsPerRound);
}

void BM_LuaMix(benchmark::State& state) {
  LuaPeer lua;
  if (!lua.run(kLuaMix)) {
    state.SkipWithError("the Lua mix did not load");
    return;
  }
  for (auto _ : state) lua.call("mix", kRoundsPerLuaCall);
  state.SetItemsProcessed(state.iterations() * kRoundsPerLuaCall * kExpressionsPerRound);
}

void BM_CompiledMixVsLua(benchmark::State& state) {
  set_up_variables();
  CompiledMix compiled;
  LuaPeer lua;
  if (!lua.run(kLuaMix)) {
    state.SkipWithError("the Lua mix did not load");
    return;
  }
  char out[kExprTextSize];
  double engine = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = BenchClock::now();
    for (int64_t k = 1; k <= kRoundsPerLuaCall; ++k) {
      var_set_int(kI, 0, k % 98);
      MixValues v = compiled_round(compiled.set, out);
      benchmark::DoNotOptimize(v);
    }
    const double t = bench_seconds_since(t0);
    state.SetIterationTime(t);
    engine += t;
    auto t1 = BenchClock::now();
    lua.call("mix", kRoundsPerLuaCall);
    peer += bench_seconds_since(t1);
  }
  const double evaluations = static_cast<double>(state.iterations() * kRoundsPerLuaCall * kExpressionsPerRound);
  state.counters["ns/evaluation"] = engine * 1e9 / evaluations;
  state.counters["lua_ns/evaluation"] = peer * 1e9 / evaluations;
  state.counters["ratio_to_lua"] = engine / peer;
  state.SetItemsProcessed(static_cast<int64_t>(evaluations));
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
BENCHMARK(BM_CompiledMix);
BENCHMARK(BM_LuaMix);
BENCHMARK(BM_CompiledMixVsLua)->UseManualTime();
BENCHMARK(BM_EvaluatorOne)->DenseRange(0, 3);
BENCHMARK(BM_ElementOps);
