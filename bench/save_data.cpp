// Save data with all 1024 slots filled: 50 layers of 640 x 480 with
// image-like pixels and 974 whole variables (integers, reals and texts) of
// 10,000 elements each, queued before the timing starts.
//   write: the write that names a new file, against write() and fsync() of
//          the same bytes into a new file in the same folder;
//   load:  loading every slot back, against reading every record's stream
//          and inflating it with libdeflate's one-call inflate.
// Each benchmark times its peer in the same iteration and reports
// `ratio_to_peer`, its total time over the peer's.
#include "script/save_data.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/object_tree.h"
#include "layers/layer_record.h"
#include "layers/layer_save_access.h"
#include "layers/layer_tree.h"
#include "platform/host_fs.h"
#include "script/byte_reader.h"
#include "script/variables.h"
#include "shell/engine_settings.h"
#include "shell/window_objects.h"

namespace {

constexpr int kLayers = 50;
constexpr int kWidth = 640, kHeight = 480;
constexpr int kElements = 10000;
constexpr int32_t kFirstVariable = 1000;
// The sources take variables 1000 to 1973 (1024 slots less 50 layers leaves 974), so starting the
// targets at 2000 keeps a load from overwriting the values that were saved.
constexpr int32_t kFirstTarget = 2000;  // the loads' own variables

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Smooth colour gradients with a little noise and flat patches, as a
// picture compresses.
void fill_picture(uint8_t* p, int seed) {
  // A xorshift state of zero would stay zero for good; the constant plus a seed of 0 to 49 neither
  // reaches zero nor wraps.
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col, p += 4) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // Tiles of 80 x 60 pixels; every third diagonal of them has no noise, and the seed shifts
      // which. With seed 0, the tile at row 0, column 0 is flat (0 % 3), while the one at row 60,
      // column 0 gives 1 and gets noise of 0 to 7.
      const bool flat = ((row / 60) + (col / 80) + seed) % 3 == 0;
      const int noise = flat ? 0 : static_cast<int>(x & 7);
      // The ramp ends at 639 * 255 / 640 = 254, so seed and noise can carry it past 255 and it
      // wraps: 254 + 7 for seed 1 is 261, stored as 5.
      p[0] = static_cast<uint8_t>((col * 255 / kWidth + seed * 7 + noise) & 0xFF);
      p[1] = static_cast<uint8_t>((row * 255 / kHeight + noise) & 0xFF);
      p[2] = static_cast<uint8_t>(((row + col) / 5 + seed + noise) & 0xFF);
      p[3] = 255;
    }
}

// State shared by both benchmarks. The constructor must create and fill the layers and variables
// before it serializes them, and serialize them before write_new(), whose result the peers then
// work from.
struct Fixture {
  std::string folder;
  // Node pointers for queueing the layers in the constructor. A load replaces nodes, so after the
  // first loads these must not be followed; target() looks the current node up instead.
  std::vector<ObjectNode*> layers;
  std::vector<uint8_t> file;  // the written save file, for the peers
  Fixture() {
    char tmpl[] = "/tmp/quolen-bench-save-XXXXXX";
    folder = std::string(mkdtemp(tmpl)) + "/";
    // The save calls get the bare name "bench.sd", while the peers and read_all() use folder +
    // "bench.sd", so both must lead to the same place.
    save_path = folder;
    msg_reset_run();
    // The highest variable used is 2000 + 973 = 2973, within the 3024 allocated.
    var_table_allocate(kFirstTarget + kSaveSlots);
    window_objects[0].logical_width = kWidth;
    window_objects[0].logical_height = kHeight;
    layer_bind_save_access();
    layer_create_root_tree();
    for (int k = 0; k < kLayers; ++k) {
      const std::string path = "W0/layer" + std::to_string(k);
      ObjectNode* node = obj_create_node(layer_tree_root, path.c_str(), k + 1, 0);
      LayerRecord* r = obj_attach_layer(node);
      r->pixels = layer_alloc_pixels(nullptr, kWidth, kHeight, nullptr);
      r->width = kWidth;
      r->height = kHeight;
      fill_picture(r->pixels, k);
      layers.push_back(node);
    }
    const int32_t size = kElements;
    // Source and target k get the same size and element type, chosen by k % 3. The filling loop
    // below must use the same choice.
    for (int k = 0; k < kSaveSlots - kLayers; ++k)
      for (int32_t n : {kFirstVariable + k, kFirstTarget + k}) {
        var_set_dimensions(n, 1, &size);
        switch (k % 3) {
          case 0: var_alloc_ints(n, 0); break;
          case 1: var_alloc_reals(n, 0.0); break;
          default: var_alloc_strings(n, "", 0); break;
        }
      }
    for (int k = 0; k < kSaveSlots - kLayers; ++k) {
      const int32_t n = kFirstVariable + k;
      for (int32_t i = 0; i < kElements; ++i) {
        // Values run from -5000 to 95002: k = 0, i = 1 gives 3 - 5000 = -4997. As 100003 is prime
        // and larger than both factors, no value repeats within a variable.
        const int64_t v = static_cast<int64_t>(i) * (k + 3) % 100003 - 5000;
        if (k % 3 == 0) var_set_int(n, i, v);
        if (k % 3 == 1) var_set_real(n, i, static_cast<double>(v) / 7.0);
        if (k % 3 == 2) var_set_string(n, i, ("item " + std::to_string(v)).c_str());
      }
    }
    for (int s = 1; s <= kSaveSlots; ++s) {
      SaveItem item = source(s);
      save_serialize(s, item, save_measure(item));
    }
    write_new();
    file = read_all(folder + "bench.sd");
  }
  ~Fixture() {
    save_free_buffer_slots(-1);
    std::string cmd = "rm -rf '" + folder + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
  }
  // Slots count from 1. Slots 1 to 50 map to layers[0] to layers[49]; slot 51 maps to variable
  // 1000 + 51 - 50 - 1 = 1000, and slot 1024 to 1973.
  SaveItem source(int slot) const {
    SaveItem item;
    if (slot <= kLayers) {
      item.is_layer = true;
      item.layer = layers[static_cast<size_t>(slot - 1)];
    } else {
      item.variable = kFirstVariable + slot - kLayers - 1;
      item.whole = true;
    }
    return item;
  }
  // Variable slots 51 to 1024 map to 2000 to 2973. A layer must be looked up again before each
  // load of its slot, so the result should not be kept across loads.
  SaveItem target(int slot) const {
    SaveItem item = source(slot);
    if (!item.is_layer) item.variable = kFirstTarget + slot - kLayers - 1;
    // A loaded layer replaces its node; the new one is found by its path.
    if (item.is_layer) item.layer = save_layer_access.find(("layer" + std::to_string(slot - 1)).c_str());
    return item;
  }
  void write_new() {
    // Without the removal, every write after the first would meet an existing file and not measure
    // the creation of a new one.
    std::remove((folder + "bench.sd").c_str());
    if (save_write_pending("bench.sd") != 0) std::fprintf(stderr, "save failed\n");
  }
  static std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    // The caller gets the whole file or an empty vector, not a partial one.
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
  }
};

Fixture& fixture() {
  // Built on the first call, which both benchmarks make before their timed loop, and destroyed at
  // program exit.
  static Fixture f;
  return f;
}

// The peer of the write: the same bytes into a new file, flushed.
void write_peer(const Fixture& f) {
  const std::string path = f.folder + "peer.sd";
  std::remove(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const uint8_t* p = f.file.data();
  size_t left = f.file.size();
  // write() may accept fewer bytes than asked, so the rest is sent again from where it stopped.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

// The peer of the load: every record's stream read from the file and
// inflated.
void load_peer(const Fixture& f, std::vector<uint8_t>* stream, std::vector<uint8_t>* raw) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const int fd = ::open((f.folder + "bench.sd").c_str(), O_RDONLY | O_CLOEXEC);
  uint8_t header[kSaveHeaderSize];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) std::abort();
  for (int s = 1; s <= kSaveSlots; ++s) {
    // The header holds a 4-byte record offset per slot from byte 16 on: slot 1 at 16, slot 1024 at
    // 4108.
    const uint32_t offset = read_le32(header + 16 + 4 * (s - 1));
    uint8_t record[kSaveRecordHeaderSize];
    if (::pread(fd, record, sizeof record, offset) != static_cast<ssize_t>(sizeof record)) std::abort();
    // The record header gives the compressed length at byte 8 and the inflated length at byte 12;
    // the stream follows the header directly.
    const uint32_t c = read_le32(record + 8), size = read_le32(record + 12);
    stream->resize(c);
    raw->resize(size);
    if (::pread(fd, stream->data(), c, offset + kSaveRecordHeaderSize) != static_cast<ssize_t>(c)) std::abort();
    libdeflate_zlib_decompress(d, stream->data(), c, raw->data(), size, nullptr);
    benchmark::DoNotOptimize(raw->data());
  }
  ::close(fd);
}

void BM_SaveWriteNewFile(benchmark::State& state) {
  Fixture& f = fixture();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    // Includes removing the previous file, as write_peer() does, so the two sides stay comparable.
    f.write_new();
    ours += seconds_since(t);
    t = std::chrono::steady_clock::now();
    write_peer(f);
    peer += seconds_since(t);
  }
  // Above 1 means the engine is slower: 120 ms against 100 ms gives 1.2.
  state.counters["ratio_to_peer"] = ours / peer;
  state.counters["file_MB"] = static_cast<double>(f.file.size()) / 1e6;
  state.counters["peer_ms"] = peer * 1e3 / static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
}
// The reported real time covers the engine and its peer together; ours_ms and peer_ms separate
// them.
BENCHMARK(BM_SaveWriteNewFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_SaveLoadEverySlot(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<uint8_t> stream, raw;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    // The target lookup is part of the engine's time.
    for (int s = 1; s <= kSaveSlots; ++s) save_load_file(44, "bench.sd", s, f.target(s));
    ours += seconds_since(t);
    t = std::chrono::steady_clock::now();
    load_peer(f, &stream, &raw);
    peer += seconds_since(t);
  }
  // Checked once after the loop, which keeps the check out of both timings.
  if (!msg_raised_log().empty()) state.SkipWithError("a load failed");
  state.counters["ratio_to_peer"] = ours / peer;
  state.counters["peer_ms"] = peer * 1e3 / static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveLoadEverySlot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
