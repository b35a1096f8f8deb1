// Reading a 64 MiB pack member through the whole resource path (lookup,
// pack open, read, hash check, inflate), stored and zlib-packed, next to
// the floor of the same work measured in the same run:
//   stored: memcpy of the member's bytes plus MurmurHash2 over them;
//   packed: zlib's uncompress alone plus MurmurHash2 over the stored bytes.
// Each full-path benchmark reports `ratio_to_floor`, its mean time over the
// mean time of its floor (the floors run first). MurmurHash2's own
// throughput is reported beside them.
#include <benchmark/benchmark.h>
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

double stored_floor_seconds = 0, packed_floor_seconds = 0;

using Clock = std::chrono::steady_clock;

void BM_StoredFloor(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<uint8_t> dst(member_size);
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::memcpy(dst.data(), f.data.data(), member_size);
    benchmark::DoNotOptimize(util_murmur2(dst.data(), member_size));
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  stored_floor_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

void BM_PackedFloor(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<uint8_t> dst(member_size);
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    uLongf len = member_size;
    if (uncompress(dst.data(), &len, f.packed.data(), f.packed.size()) != Z_OK) state.SkipWithError("uncompress");
    benchmark::DoNotOptimize(util_murmur2(f.packed.data(), f.packed.size()));
    benchmark::ClobberMemory();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  packed_floor_seconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

void full_path(benchmark::State& state, const char* name, double floor_seconds) {
  fixture();
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ResourceLocation loc;
    if (res_fetch(&loc, name, 1) != res_source_pack || loc.size != static_cast<int32_t>(member_size))
      state.SkipWithError("fetch failed");
    benchmark::DoNotOptimize(loc.data.get());
    loc.data.reset();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  double mean = total / static_cast<double>(state.iterations());
  if (floor_seconds > 0) state.counters["ratio_to_floor"] = mean / floor_seconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

void BM_StoredFullPath(benchmark::State& state) { full_path(state, "bench\\stored.bin", stored_floor_seconds); }
void BM_PackedFullPath(benchmark::State& state) { full_path(state, "bench\\packed.bin", packed_floor_seconds); }

void BM_MurmurHash2(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(util_murmur2(f.data.data(), member_size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * member_size));
}

BENCHMARK(BM_StoredFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredFullPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackedFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackedFullPath)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MurmurHash2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
