// One 1920x1080 frame of 8 distinct full-screen source layers composed onto
// one canvas through the worker pool, per blend slot, on 1 worker and on 4;
// each iteration also times a memcpy of the same 8 sources onto the canvas
// on the same pool, and reports the ratio. Also: the hand-over latency of
// an empty batch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"

namespace {

constexpr int kW = 1920, kH = 1080, kLayers = 8;
constexpr size_t kFrameBytes = static_cast<size_t>(kW) * kH * 4;

struct Frame {
  std::vector<uint8_t*> sources;
  uint8_t* canvas = nullptr;
  uint8_t* rule = nullptr;
  Frame() {
    std::mt19937 rng(42);
    auto make = [&] {
      auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, kFrameBytes + kW * 4 + 64));
      auto* w = reinterpret_cast<uint32_t*>(p);
      for (size_t i = 0; i < (kFrameBytes + kW * 4 + 64) / 4; ++i) w[i] = rng();
      return p;
    };
    for (int i = 0; i < kLayers; ++i) sources.push_back(make());
    canvas = make();
    rule = make();
  }
};

Frame& frame() {
  static Frame* f = [] {
    pix_init_row_ops(true, true);
    blend_init_tables();
    return new Frame();
  }();
  return *f;
}

struct Slot {
  const char* name;
  int32_t code, mode, opacity, vagueness;
};
const Slot kSlots[] = {
    {"slot5_alpha_over", kJobBlendAlpha, 0, 256, 256},     {"slot4_crossfade_o100", kJobBlend, 0, 100, 256},
    {"slot6_alpha_x_o100", kJobBlendAlpha, 0, 100, 256},   {"slot7_rule_hard", kJobBlendRule, 0, 256, 256},
    {"slot7_rule_soft_v64", kJobBlendRule, 0, 256, 64},    {"overlay_lookup_plain", kJobBlend, 10, 256, 256},
    {"overlay_lookup_alpha", kJobBlendAlpha, 10, 256, 256}};

void compose(Frame& f, const Slot& s) {
  for (int l = 0; l < kLayers; ++l) {
    WorkerJob j;
    j.word[1] = s.code;
    j.word[16] = kW;
    j.dst_layer = WorkLayer{f.canvas, kW, kH};
    j.src_layer = WorkLayer{f.sources[l], kW, kH, s.opacity, 128, s.vagueness, s.mode};
    j.rule_layer = WorkLayer{f.rule, kW, kH};
    work_hand_out(j, 7, 9, 0, kH, int64_t{kW} * kH);
  }
}

// The same bytes moved by memcpy on the same threads: the copy of mode 0 at
// opacity 256 is row slot 3, memmove.
void copy_frame(Frame& f) { compose(f, Slot{"copy", kJobBlend, 0, 256, 256}); }

void BM_ComposeFrame(benchmark::State& state) {
  const Slot& s = kSlots[state.range(0)];
  const int workers = static_cast<int>(state.range(1));
  Frame& f = frame();
  for (int i = 0; i < 256; ++i) rule_weight_table[i] = i >= 128 ? 256 : 0;
  work_start_pool(workers);
  compose(f, s);  // warm-up
  double blend_total = 0, copy_total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    compose(f, s);
    auto t1 = std::chrono::steady_clock::now();
    copy_frame(f);
    auto t2 = std::chrono::steady_clock::now();
    double blend = std::chrono::duration<double>(t1 - t0).count();
    blend_total += blend;
    copy_total += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(blend);
  }
  work_stop_pool();
  state.SetLabel(s.name);
  state.counters["memcpy_ms"] = benchmark::Counter(copy_total * 1e3 / state.iterations());
  state.counters["x_memcpy"] = benchmark::Counter(blend_total / copy_total);
  state.counters["src_GBps"] =
      benchmark::Counter(static_cast<double>(kFrameBytes) * kLayers * state.iterations() / blend_total / 1e9);
}

void slot_args(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < static_cast<int>(sizeof(kSlots) / sizeof(kSlots[0])); ++s)
    for (int n : {1, 4}) b->Args({s, n});
}
BENCHMARK(BM_ComposeFrame)->Apply(slot_args)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Plain memcpy of the 8 sources on the calling thread, without the pool.
void BM_MemcpyFrameOneThread(benchmark::State& state) {
  Frame& f = frame();
  for (auto _ : state) {
    for (int l = 0; l < kLayers; ++l) std::memcpy(f.canvas, f.sources[l], kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes * kLayers);
}
BENCHMARK(BM_MemcpyFrameOneThread)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Hand-over of a batch that runs nothing.
void BM_EmptyBatch(benchmark::State& state) {
  frame();
  work_start_pool(static_cast<int>(state.range(0)));
  for (int k = 0; k < worker_count; ++k) work_jobs[k].word[1] = 0;
  for (auto _ : state) benchmark::DoNotOptimize(work_run_batch());
  work_stop_pool();
}
BENCHMARK(BM_EmptyBatch)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
