// What the image decoder and writer tests share: a layer record of their
// own, a located file image built from bytes, and a layer's pixels as
// (B, G, R, A) words.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/layer_record.h"
#include "tests/core/resource_test_env.h"

// A record as a node would hold it, released with everything it owns.
struct TestLayer {
  LayerRecord* r = new LayerRecord();
  TestLayer() { r->ref_count = 1; }
  ~TestLayer() { layer_release_record(r); }
  TestLayer(const TestLayer&) = delete;
  TestLayer& operator=(const TestLayer&) = delete;
  LayerRecord* operator->() const { return r; }
  // Pixel (x, y) as B | G << 8 | R << 16 | A << 24.
  uint32_t at(int x, int y) const {
    uint32_t p;
    std::memcpy(&p, r->pixels + (static_cast<size_t>(y) * static_cast<size_t>(r->width) + static_cast<size_t>(x)) * 4,
                4);
    return p;
  }
};

inline uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{a} << 24;
}

// A location holding a heap copy of exactly the file's bytes, as the
// readers hand them over.
inline ResourceLocation location_of(const std::vector<uint8_t>& file) {
  ResourceLocation loc;
  auto* copy = static_cast<uint8_t*>(std::malloc(file.empty() ? 1 : file.size()));
  if (!file.empty()) std::memcpy(copy, file.data(), file.size());
  loc.data.reset(copy);
  loc.size = static_cast<int32_t>(file.size());
  loc.source = res_source_disk;
  return loc;
}
