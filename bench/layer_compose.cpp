// A 1920x1080 scene composed through layer_compose on the pool of 4: an
// opaque background under nine full-screen layers of mixed drawing (alpha,
// opacity, alpha x opacity, a hard and a soft rule, add, multiply, overlay
// through its lookup table, a second alpha layer) and thirty 64x64 alpha
// sprites. Two cases: the whole frame dirty, and a 1920x270 band dirty.
// Each iteration also copies the
// same bytes (every drawn part of every layer onto the canvas, row by row
// with memcpy through the same pool) and the ratio is reported.
#include "layers/layer_compose.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/messages.h"
#include "core/object_tree.h"
#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "shell/window_objects.h"

namespace {

constexpr int kW = 1920, kH = 1080;

LayerRecord* add_leaf(const char* name, int64_t key, int32_t w, int32_t h, uint32_t seed, bool alpha) {
  char path[64];
  std::snprintf(path, sizeof path, "W0/%s", name);
  ObjectNode* n = obj_create_node(layer_tree_root, path, key, 0);
  LayerRecord* r = obj_attach_layer(n);
  r->pixels = layer_alloc_pixels(nullptr, w, h, nullptr);
  r->width = w;
  r->height = h;
  r->alpha = alpha ? 1 : 0;
  // Image-like pixels: smooth colour ramps with noise, alpha runs that mix
  // transparent, opaque and partial coverage.
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = r->pixels + static_cast<size_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t noise = rng();
      row[4 * x] = static_cast<uint8_t>(x * 255 / w + (noise & 7));
      row[4 * x + 1] = static_cast<uint8_t>(y * 255 / h + (noise >> 3 & 7));
      row[4 * x + 2] = static_cast<uint8_t>((x + y + seed * 40) & 0xFF);
      const int band = (x / 97 + y / 61 + static_cast<int>(seed)) % 4;
      row[4 * x + 3] = band == 0 ? 0 : band == 1 ? 255 : static_cast<uint8_t>(noise >> 8);
    }
  }
  return r;
}

struct Scene {
  ObjectNode* w0 = nullptr;

  Scene() {
    pix_init_row_ops(true, true);
    blend_init_tables();
    window_objects[0].logical_width = kW;
    window_objects[0].logical_height = kH;
    window_objects[0].visible = 1;
    layer_create_root_tree();
    w0 = window_objects[0].shown_layer;
    add_leaf("bg", 0, kW, kH, 1, false);
    add_leaf("rule", -1, kW, kH, 2, false)->visible = 0;
    struct Full {
      const char* name;
      bool alpha;
      int opacity, mode, rule_softness;
    };
    const Full full[] = {
        {"alpha", true, 256, 0, 0},        {"opacity", false, 128, 0, 0},    {"alpha_opacity", true, 160, 0, 0},
        {"hard_rule", false, 256, 0, 256}, {"soft_rule", false, 256, 0, 64}, {"add", false, 256, 1, 0},
        {"multiply", false, 256, 3, 0},    {"overlay", false, 256, 10, 0},   {"alpha2", true, 256, 0, 0},
    };
    int key = 1;
    for (const Full& f : full) {
      LayerRecord* r = add_leaf(f.name, key, kW, kH, static_cast<uint32_t>(key + 10), f.alpha);
      r->opacity = static_cast<int16_t>(f.opacity);
      r->blend_mode = static_cast<uint8_t>(f.mode);
      if (f.rule_softness) {
        std::strcpy(r->rule_path.data(), "rule");
        r->rule_level = 128;
        r->rule_softness = static_cast<int16_t>(f.rule_softness);
      }
      ++key;
    }
    for (int s = 0; s < 30; ++s) {
      char name[16];
      std::snprintf(name, sizeof name, "sprite%d", s);
      LayerRecord* r = add_leaf(name, 100 + s, 64, 64, static_cast<uint32_t>(50 + s), true);
      r->x = (s * 211) % (kW - 64);
      r->y = (s * 137) % (kH - 64);
    }
  }
};

Scene& scene() {
  static Scene* s = new Scene();
  return *s;
}

enum Dirty { kWhole, kBand };

void mark(Scene& s, Dirty d) {
  app_reset_dirty_rects(layer_tree_root->first_child);
  LayerRecord* w = layer_record_of(s.w0);
  w->needs_compose = 1;
  w->dirty_valid = 1;
  w->dirty_count = 1;
  w->dirty_left = 0;
  w->dirty_right = kW - 1;
  w->dirty_top = d == kWhole ? 0 : 405;
  w->dirty_bottom = d == kWhole ? kH - 1 : 405 + 269;
}

// The same bytes as the composition draws, copied: for every child that is
// drawn, its part inside the dirty rectangle, row by row, through the pool
// (mode 0 at full opacity without alpha is row slot 3, memcpy).
void copy_same_bytes(Scene& s) {
  const LayerRecord* w = layer_record_of(s.w0);
  for (ObjectNode* c = s.w0->first_child; c; c = c->next_sibling) {
    const LayerRecord* r = layer_record_of(c);
    if (!r->visible) continue;
    const int64_t x0 = std::max<int64_t>(r->x, w->dirty_left),
                  x1 = std::min<int64_t>(r->x + r->width - 1, w->dirty_right);
    const int64_t y0 = std::max<int64_t>(r->y, w->dirty_top),
                  y1 = std::min<int64_t>(r->y + r->height - 1, w->dirty_bottom);
    if (x0 > x1 || y0 > y1) continue;
    WorkerJob j;
    j.word[1] = kJobBlend;
    j.word[16] = static_cast<int32_t>(x1 - x0 + 1);
    j.word[17] = static_cast<int32_t>(x0 - r->x);
    j.word[18] = static_cast<int32_t>(y0 - r->y);
    j.word[19] = static_cast<int32_t>(x0);
    j.word[20] = static_cast<int32_t>(y0);
    j.dst_layer = WorkLayer{w->pixels, w->width, w->height};
    j.src_layer = WorkLayer{r->pixels, r->width, r->height};
    work_hand_out(j, 7, 9, 0, static_cast<int32_t>(y1 - y0 + 1), (x1 - x0 + 1) * (y1 - y0 + 1));
  }
}

void BM_ComposeScene(benchmark::State& state) {
  Scene& s = scene();
  const Dirty d = static_cast<Dirty>(state.range(0));
  work_start_pool(4);
  mark(s, d);
  layer_compose(s.w0, 0);  // warm-up
  double compose_total = 0, copy_total = 0;
  for (auto _ : state) {
    mark(s, d);
    auto t0 = std::chrono::steady_clock::now();
    layer_compose(s.w0, 0);
    auto t1 = std::chrono::steady_clock::now();
    copy_same_bytes(s);
    auto t2 = std::chrono::steady_clock::now();
    const double compose = std::chrono::duration<double>(t1 - t0).count();
    compose_total += compose;
    copy_total += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(compose);
  }
  work_stop_pool();
  static const char* const names[] = {"whole_frame", "band_1920x270"};
  state.SetLabel(names[d]);
  state.counters["memcpy_ms"] = benchmark::Counter(copy_total * 1e3 / static_cast<double>(state.iterations()));
  state.counters["x_memcpy"] = benchmark::Counter(compose_total / copy_total);
}
BENCHMARK(BM_ComposeScene)->Arg(kWhole)->Arg(kBand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
