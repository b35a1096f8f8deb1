// Helpers shared by the pixel-engine tests: guarded row buffers at chosen
// alignments, random rows, and a uniform way to call any row slot.
#pragma once
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"

namespace pixtest {

// Builds the blend tables once (the row slots 7 and 22 to 25 read them).
inline void ensure_tables() {
  static std::once_flag once;
  std::call_once(once, [] {
    pix_install_row_ops(cpu_features, true, true);
    blend_init_tables();
  });
}

// A row of `bytes` bytes whose first byte sits `offset` bytes past a 16-byte
// boundary, with 32 guard bytes on each side.
class GuardedRow {
 public:
  GuardedRow(size_t bytes, size_t offset) : bytes_(bytes), store_(bytes + offset + 64 + 16) {
    uintptr_t base = reinterpret_cast<uintptr_t>(store_.data()) + 32;
    base = (base + 15) & ~uintptr_t{15};
    start_ = reinterpret_cast<uint8_t*>(base) + offset;
  }
  uint8_t* data() { return start_; }
  const uint8_t* data() const { return start_; }
  size_t size() const { return bytes_; }
  // The row with its guards, for whole-buffer comparisons.
  std::vector<uint8_t> with_guards() const { return std::vector<uint8_t>(start_ - 32, start_ + bytes_ + 32); }
  void fill_all(std::mt19937& rng) {
    for (auto& b : store_) b = static_cast<uint8_t>(rng());
  }
  void copy_all_from(const GuardedRow& other) { std::memcpy(start_ - 32, other.start_ - 32, bytes_ + 64); }

 private:
  size_t bytes_;
  std::vector<uint8_t> store_;
  uint8_t* start_;
};

// Random pixels whose alpha bytes mix fully transparent and opaque runs with
// random values, so every vector shortcut and the general path run. Runs
// are four pixels long, or 32 (long enough to cover the sixteen-pixel blocks
// that the widest forms test at once).
inline void fill_pixels(uint8_t* p, size_t pixels, std::mt19937& rng) {
  for (size_t i = 0; i < pixels * 4; ++i) p[i] = static_cast<uint8_t>(rng());
  for (size_t g = 0; g < pixels;) {
    size_t run = rng() % 3 == 0 ? 32 : 4;
    int kind = rng() % 4;
    for (size_t i = g; kind != 3 && i < g + run && i < pixels; ++i)
      p[i * 4 + 3] = kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<uint8_t>(rng()));
    g += run;
  }
}

struct SlotArgs {
  int32_t w = 0;        // weight or opacity (slots 4, 6, 8, 10..12, 16, 23..25 as o1)
  int32_t w2 = 0;       // second opacity (slot 25)
  int32_t level = 0;    // rule level (slot 7)
  int32_t vague = 256;  // vagueness (slot 7)
  uint32_t value = 0;   // fill value (slots 1 and 2)
  int32_t stride = 0;   // source stride in pixels (slot 21)
};

// Calls slot `slot` of `ops`. n is a byte count, except for slot 21 where it
// is the number of destination pixels. `other` is the rule row of slot 7 and
// the first input row of slot 8 (whose output is dst and second input src).
inline void call_slot(const PixelRowOps& ops, int slot, uint8_t* dst, const uint8_t* src, const uint8_t* other,
                      int32_t n, const SlotArgs& a) {
  switch (slot) {
    case 0: ops.zero_fill(dst, n); break;
    case 1: ops.fill_bytes(dst, n, static_cast<uint8_t>(a.value)); break;
    case 2: ops.fill_words(dst, n, a.value); break;
    case 3: ops.copy(dst, src, n); break;
    case 4: ops.crossfade(dst, src, a.w, n); break;
    case 5: ops.alpha_blend(dst, src, n); break;
    case 6: ops.alpha_opacity(dst, src, a.w, n); break;
    case 7: ops.rule_wipe(dst, src, other, a.level, a.vague, n); break;
    case 8: ops.crossfade_into(dst, other, src, a.w, n); break;
    case 9: ops.add(dst, src, n); break;
    case 10: ops.add_opacity(dst, src, a.w, n); break;
    case 11: ops.add_alpha(dst, src, a.w, n); break;
    case 12: ops.add_alpha_opacity(dst, src, a.w, n); break;
    case 13: ops.subtract(dst, src, n); break;
    case 14: ops.multiply(dst, src, n); break;
    case 15: ops.screen(dst, src, n); break;
    case 16: ops.screen_opacity(dst, src, a.w, n); break;
    case 17: ops.maximum(dst, src, n); break;
    case 18: ops.minimum(dst, src, n); break;
    case 19: ops.linear_burn(dst, src, n); break;
    case 20: ops.linear_light(dst, src, n); break;
    case 21: ops.box_average(dst, src, a.stride, n); break;
    case 22: ops.over(dst, src, n); break;
    case 23: ops.over_opacity(dst, src, a.w, n); break;
    case 24: ops.over_target_scaled(dst, src, a.w, n); break;
    case 25: ops.over_two_opacities(dst, src, a.w, a.w2, n); break;
  }
}

}  // namespace pixtest
