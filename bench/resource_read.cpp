// Reading a 64 MiB pack member through the whole resource path (lookup,
// pack open, read, hash check, inflate), stored and zlib-packed, next to
// the floors of the same work measured in the same run:
//   stored: memcpy of the member's bytes plus MurmurHash2 over them;
//   packed: libdeflate's one-call inflate alone plus MurmurHash2 over the
//   stored bytes, and the same with zlib's uncompress (the inflate the
//   engine used before).
// Each full-path benchmark runs its floors after every iteration and reports
// its total time over each floor's (`ratio_to_floor`, and for the packed
// member `ratio_to_zlib_floor`). The floors also run on their own, and
// MurmurHash2's own throughput is reported beside them.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/pack_archive.h"
#include "core/resource_lookup.h"
#include "core/utilities.h"
#include "platform/host_fs.h"
#include "tests/support/pack_writer.h"

namespace {

constexpr size_t member_size = 64u << 20;

// Bytes that compress about as well as game data: letters with some runs.
std::vector<uint8_t> member_bytes() {
  std::vector<uint8_t> v(member_size);
  uint32_t x = 12345;
  for (size_t i = 0; i < v.size();) {
    x = x * 1103515245u + 12345u;
    size_t run = (x >> 28) == 0 ? ((x >> 8) & 63) + 1 : 1;
    uint8_t b = static_cast<uint8_t>((x >> 16) % 64 + 32);
    for (size_t k = 0; k < run && i < v.size(); ++k) v[i++] = b;
  }
  return v;
}

struct Fixture {
  std::string folder;
  std::vector<uint8_t> data;    // the member's bytes
  std::vector<uint8_t> packed;  // its zlib stream as stored in the pack
  Fixture() {
    char tmpl[] = "/tmp/quolen-bench-XXXXXX";
    folder = std::string(mkdtemp(tmpl)) + "/";
    data = member_bytes();
    PackWriterMember stored, zipped;
    stored.name = "bench\\stored.bin";
    stored.data = data;
    zipped.name = "bench\\packed.bin";
    zipped.data = data;
    zipped.zlib = true;
    zipped.zlib_level = 1;
    PackWriterLayout layout;
    std::vector<uint8_t> pack = pack_writer_build({stored, zipped}, {}, &layout);
    packed.assign(pack.begin() + static_cast<ptrdiff_t>(layout.members[1].data_at),
                  pack.begin() + static_cast<ptrdiff_t>(layout.members[1].data_at + layout.members[1].stored_size));
    pack_writer_save(folder, "data.qpf", pack);
    plat_fs_set_base_folder(folder);
    res_game_folder = folder;
    pack_build_name_table();
    if (pack_build_index() != 0) std::abort();
  }
  ~Fixture() {
    std::string cmd = "rm -rf '" + folder + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The floors: what the full paths cannot do without.
void stored_floor(const Fixture& f, std::vector<uint8_t>* dst) {
  std::memcpy(dst->data(), f.data.data(), member_size);
  benchmark::DoNotOptimize(util_murmur2(dst->data(), member_size));
  benchmark::ClobberMemory();
}

bool packed_floor(const Fixture& f, std::vector<uint8_t>* dst) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t len = 0;
  bool ok = libdeflate_zlib_decompress(d, f.packed.data(), f.packed.size(), dst->data(), member_size, &len) ==
                LIBDEFLATE_SUCCESS &&
            len == member_size;
  benchmark::DoNotOptimize(util_murmur2(f.packed.data(), f.packed.size()));
  benchmark::ClobberMemory();
  return ok;
}

bool zlib_floor(const Fixture& f, std::vector<uint8_t>* dst) {
  uLongf len = member_size;
  bool ok = uncompress(dst->data(), &len, f.packed.data(), f.packed.size()) == Z_OK && len == member_size;
  benchmark::DoNotOptimize(util_murmur2(f.packed.data(), f.packed.size()));
  benchmark::ClobberMemory();
  return ok;
}

void BM_StoredFloor(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<uint8_t> dst(member_size);
  for (auto _ : state) stored_floor(f, &dst);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

template <bool (*Floor)(const Fixture&, std::vector<uint8_t>*)>
void BM_InflateFloor(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<uint8_t> dst(member_size);
  for (auto _ : state)
    if (!Floor(f, &dst)) state.SkipWithError("inflate");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}
void BM_PackedFloor(benchmark::State& state) { BM_InflateFloor<packed_floor>(state); }
void BM_PackedZlibFloor(benchmark::State& state) { BM_InflateFloor<zlib_floor>(state); }

// Each iteration times the full path, then its floors, so that all see the
// same machine; the iteration's time is the full path's alone.
template <typename Floor>
void full_path(benchmark::State& state, const char* name, Floor floor, Floor second_floor = nullptr) {
  Fixture& f = fixture();
  std::vector<uint8_t> dst(member_size);
  double full = 0, floor_total = 0, second_total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ResourceLocation loc;
    if (res_fetch(&loc, name, 1) != res_source_pack || loc.size != static_cast<int32_t>(member_size))
      state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(loc.data.get());
    loc.data.reset();
    double t = seconds_since(t0);
    state.SetIterationTime(t);
    full += t;
    auto t1 = Clock::now();
    floor(f, &dst);
    floor_total += seconds_since(t1);
    if (second_floor) {
      auto t2 = Clock::now();
      second_floor(f, &dst);
      second_total += seconds_since(t2);
    }
  }
  state.counters["ratio_to_floor"] = full / floor_total;
  if (second_floor) state.counters["ratio_to_zlib_floor"] = full / second_total;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

void BM_StoredFullPath(benchmark::State& state) { full_path(state, "bench\\stored.bin", stored_floor); }
void BM_PackedFullPath(benchmark::State& state) { full_path(state, "bench\\packed.bin", packed_floor, zlib_floor); }

void BM_MurmurHash2(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(util_murmur2(f.data.data(), member_size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

BENCHMARK(BM_StoredFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredFullPath)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PackedFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackedZlibFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackedFullPath)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MurmurHash2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
