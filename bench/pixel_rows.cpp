// Row routines on their own: slot 3 against memcpy on the same bytes, and
// the vector forms (SSE2, and AVX2 where the processor has it) of the hot
// slots against the scalar reference on rows that sit in the first-level
// cache and on a 1080p frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"

namespace {

struct Rows {
  uint8_t *dst, *src, *rule;
  explicit Rows(size_t bytes) {
    std::mt19937 rng(7);
    dst = static_cast<uint8_t*>(std::aligned_alloc(64, bytes + 64));
    src = static_cast<uint8_t*>(std::aligned_alloc(64, bytes + 64));
    rule = static_cast<uint8_t*>(std::aligned_alloc(64, bytes + 64));
    for (size_t i = 0; i < bytes; ++i) {
      dst[i] = static_cast<uint8_t>(rng());
      src[i] = static_cast<uint8_t>(rng());
      rule[i] = static_cast<uint8_t>(rng());
    }
  }
};

void init() {
  static bool done = [] {
    pix_init_row_ops(true, true);
    blend_init_tables();
    for (int i = 0; i < 256; ++i) rule_weight_table[i] = i >= 128 ? 256 : i;
    return true;
  }();
  (void)done;
}

constexpr int32_t kFramePixels = 1920 * 1080;

// One set of rows for every benchmark, so that slot 3 and memcpy (and every
// slot) work on the same bytes in the same pages.
Rows& frame_rows() {
  static Rows rows(static_cast<size_t>(kFramePixels) * 4);
  return rows;
}

// range(0): pixels per row; range(1): 0 reference, 1 SSE2 forms, 2 AVX2
// forms. Slot 7 runs its soft path (vagueness 64), slot 70 stands for slot 7
// on the weight table (vagueness 256).
template <int Slot>
void BM_Slot(benchmark::State& state) {
  init();
  const int32_t pixels = static_cast<int32_t>(state.range(0));
  const int64_t set = state.range(1);
  if (set == 2 && !pix_avx2_usable()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const PixelRowOps ops = set == 0 ? pix_reference_row_ops(3) : (set == 1 ? pix_sse2_row_ops(3) : pix_avx2_row_ops(3));
  state.SetLabel(set == 0 ? "reference" : (set == 1 ? "sse2" : "avx2"));
  Rows& rows = frame_rows();
  const int32_t n = pixels * 4;
  for (auto _ : state) {
    switch (Slot) {
      case 3: ops.copy(rows.dst, rows.src, n); break;
      case 4: ops.crossfade(rows.dst, rows.src, 100, n); break;
      case 5: ops.alpha_blend(rows.dst, rows.src, n); break;
      case 6: ops.alpha_opacity(rows.dst, rows.src, 100, n); break;
      case 7: ops.rule_wipe(rows.dst, rows.src, rows.rule, 128, 64, n); break;
      case 70: ops.rule_wipe(rows.dst, rows.src, rows.rule, 128, 256, n); break;
      case 9: ops.add(rows.dst, rows.src, n); break;
      case 10: ops.add_opacity(rows.dst, rows.src, 100, n); break;
      case 14: ops.multiply(rows.dst, rows.src, n); break;
      case 15: ops.screen(rows.dst, rows.src, n); break;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_Memcpy(benchmark::State& state) {
  const int32_t pixels = static_cast<int32_t>(state.range(0));
  Rows& rows = frame_rows();
  for (auto _ : state) {
    std::memcpy(rows.dst, rows.src, static_cast<size_t>(pixels) * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * pixels);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pixels * 4);
}

// Slot 3 of the installed table and memcpy on the same rows in turns within
// each iteration, so that both see the same state of the machine; the time
// is slot 3's, x_memcpy the ratio of the two.
void BM_CopyAgainstMemcpy(benchmark::State& state) {
  init();
  const size_t bytes = static_cast<size_t>(state.range(0)) * 4;
  Rows& rows = frame_rows();
  double copy_total = 0, memcpy_total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    pixel_row_ops.copy(rows.dst, rows.src, static_cast<int32_t>(bytes));
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    std::memcpy(rows.dst, rows.src, bytes);
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    double copy = std::chrono::duration<double>(t1 - t0).count();
    copy_total += copy;
    memcpy_total += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(copy);
  }
  state.counters["memcpy_us"] = benchmark::Counter(memcpy_total * 1e6 / state.iterations());
  state.counters["x_memcpy"] = benchmark::Counter(copy_total / memcpy_total);
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int64_t pixels : {int64_t{1920}, int64_t{kFramePixels}})
    for (int64_t set : {0, 1, 2}) b->Args({pixels, set});
}

BENCHMARK(BM_Memcpy)->Arg(1920)->Arg(kFramePixels);
BENCHMARK(BM_CopyAgainstMemcpy)->Arg(1920)->Arg(kFramePixels)->UseManualTime();
BENCHMARK_TEMPLATE(BM_Slot, 3)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 4)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 5)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 6)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 7)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 70)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 9)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 10)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 14)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Slot, 15)->Apply(shapes);

}  // namespace
