// Throughput of the hashes against memcpy of the same bytes (CRC-32 also
// against the table routine it replaced), and the object tree's per-command
// work: normalising and finding a path in a folder with many siblings, and
// ordered insertion into one folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peers/crc32_tables.h"
#include "core/object_tree.h"
#include "core/utilities.h"

namespace {

constexpr size_t big = 64u << 20;

std::vector<uint8_t>& buffer() {
  static std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(big);
    for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<uint8_t>(k * 2654435761u >> 13);
    return v;
  }();
  return b;
}

void BM_Memcpy64MB(benchmark::State& state) {
  std::vector<uint8_t>& src = buffer();
  std::vector<uint8_t> dst(big);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), big);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big));
}
BENCHMARK(BM_Memcpy64MB)->Unit(benchmark::kMillisecond);

void BM_Murmur2_64MB(benchmark::State& state) {
  std::vector<uint8_t>& src = buffer();
  for (auto _ : state) benchmark::DoNotOptimize(util_murmur2(src.data(), big));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big));
}
BENCHMARK(BM_Murmur2_64MB)->Unit(benchmark::kMillisecond);

// The engine's CRC-32 against the four-tables routine it used before: each
// iteration times both on the same bytes; the iteration's time is the
// engine's alone, and `times_the_table_routine` its throughput over the
// peer's.
void BM_Crc32_64MB(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t>& src = buffer();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(util_crc32(src.data(), big));
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(t);
    ours += t;
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(peer::crc32_four_tables(src.data(), big));
    theirs += std::chrono::duration<double>(Clock::now() - t1).count();
  }
  state.counters["times_the_table_routine"] = theirs / ours;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * big));
}
BENCHMARK(BM_Crc32_64MB)->Unit(benchmark::kMillisecond)->UseManualTime();

void free_tree(ObjectNode* n) {
  ObjectNode* c = n->first_child;
  while (c) {
    ObjectNode* next = c->next_sibling;
    free_tree(c);
    obj_free_node(c);
    c = next;
  }
  obj_drop_child_index(n);
}

// W0/menu/item<k> with 1000 siblings in menu; the path looked up is the last.
void BM_NormalizeAndFind3Levels1000Siblings(benchmark::State& state) {
  ObjectNode root{};
  obj_create_node(&root, "W0", 0, 1);
  obj_create_node(&root, "W0/menu", 0, 1);
  for (int k = 0; k < 1000; ++k) obj_create_node(&root, ("W0/menu/item" + std::to_string(k)).c_str(), k, 0);
  char out[1024];
  for (auto _ : state) {
    int32_t r = obj_normalize_path(out, sizeof out, "menu/item999", "W0", 0);
    benchmark::DoNotOptimize(obj_find_path(&root, out, static_cast<uint8_t>(r)));
  }
  free_tree(&root);
}
BENCHMARK(BM_NormalizeAndFind3Levels1000Siblings);

void BM_OrderedInsert10000(benchmark::State& state) {
  for (auto _ : state) {
    ObjectNode root{};
    for (int k = 0; k < 10000; ++k) obj_create_node(&root, "n", k, 0);
    free_tree(&root);
  }
}
BENCHMARK(BM_OrderedInsert10000)->Unit(benchmark::kMillisecond);

}  // namespace
