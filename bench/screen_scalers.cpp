// The presentation's CPU scalers on game-sized roots (800x600 and 1280x720,
// image-like pixels) to a 1920x1080 screen, nearest and bilinear, on one
// thread and on the pool of 4; in each iteration SDL's software scaler of
// the same kind (SDL_SoftStretch, SDL_SoftStretchLinear) scales the same
// picture on one thread, and the ratio is reported. The 1:1 presentation of
// a 1920x1080 root (window 0 at the game size, through the presenter of the
// headless backend) is timed against memcpy of the destination bytes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "layers/layer_record.h"
#include "layers/layer_tree.h"
#include "pixel/row_ops.h"
#include "pixel/worker_pool.h"
#include "platform/headless/headless.h"
#include "screen/presentation.h"
#include "screen/scalers.h"
#include "screen/screen_geometry.h"
#include "shell/window_objects.h"

namespace {

constexpr int kDw = 1920, kDh = 1080;

// Smooth ramps with noise, as a composed game picture has; one spare row
// and four spare bytes.
std::vector<uint8_t> picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * 4 * (h + 1) + 4, 0);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.data() + (static_cast<size_t>(y) * w + x) * 4;
      const uint32_t n = rng();
      px[0] = static_cast<uint8_t>(x * 255 / w + (n & 15));
      px[1] = static_cast<uint8_t>(y * 255 / h + (n >> 4 & 15));
      px[2] = static_cast<uint8_t>((x + y) & 0xFF);
      px[3] = 255;
    }
  return p;
}

// Times `ours` and `peer` in turns in every iteration; the iteration time is
// ours, and the peer's mean time and the ratio are reported as counters.
template <class Ours, class Peer>
void time_in_turns(benchmark::State& state, Ours ours, Peer peer, const char* peer_name) {
  ours();
  peer();
  double ours_total = 0, peer_total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ours();
    auto t1 = std::chrono::steady_clock::now();
    peer();
    auto t2 = std::chrono::steady_clock::now();
    const double o = std::chrono::duration<double>(t1 - t0).count();
    ours_total += o;
    peer_total += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(o);
  }
  state.counters[std::string(peer_name) + "_ms"] =
      benchmark::Counter(peer_total * 1e3 / static_cast<double>(state.iterations()));
  state.counters[std::string("x_") + peer_name] = benchmark::Counter(ours_total / peer_total);
}

enum Kind { kNearest, kBilinear, kBilinearPool };

void BM_Scale(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const int sw = static_cast<int>(state.range(1)), sh = sw == 800 ? 600 : 720;
  const int workers = static_cast<int>(state.range(2));
  pix_init_row_ops(true, true);
  work_start_pool(workers);
  std::vector<uint8_t> src = picture(sw, sh);
  std::vector<uint8_t> ours(static_cast<size_t>(kDw) * 4 * (kDh + 1) + 4), peer(ours.size());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), sw, sh, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(peer.data(), kDw, kDh, 32, kDw * 4, SDL_PIXELFORMAT_ARGB8888);
  auto run_ours = [&] {
    if (kind == kNearest)
      scr_scale_nearest(ours.data(), src.data(), 0, 0, sw - 1, sh - 1, sw, sh, kDw, kDh);
    else if (kind == kBilinear)
      scr_scale_bilinear(ours.data(), src.data(), 0, 0, 100 * sw - 100, 100 * sh - 100, sw, sh, 100 * kDw, 100 * kDh);
    else
      scr_scale_bilinear_mt(ours.data(), src.data(), 0, 0, 100 * sw - 100, 100 * sh - 100, sw, sh, 100 * kDw,
                            100 * kDh);
  };
  auto run_peer = [&] {
    if (kind == kNearest)
      SDL_SoftStretch(s, nullptr, d, nullptr);
    else
      SDL_SoftStretchLinear(s, nullptr, d, nullptr);
  };
  time_in_turns(state, run_ours, run_peer, "sdl");
  benchmark::DoNotOptimize(ours.data());
  benchmark::DoNotOptimize(peer.data());
  SDL_FreeSurface(s);
  SDL_FreeSurface(d);
  work_stop_pool();
  static const char* const names[] = {"nearest", "bilinear", "bilinear_pool"};
  state.SetLabel(std::string(names[kind]) + " " + std::to_string(sw) + "x" + std::to_string(sh) + " workers " +
                 std::to_string(kind == kBilinear ? 1 : workers));
}
BENCHMARK(BM_Scale)
    ->ArgsProduct({{kNearest}, {800, 1280}, {1, 4}})
    ->ArgsProduct({{kBilinear}, {800, 1280}, {1}})
    ->ArgsProduct({{kBilinearPool}, {800, 1280}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Window 0 at the game size presents its whole composed root 1:1.
void BM_Present1to1(benchmark::State& state) {
  pix_init_row_ops(true, true);
  plat_headless_reset();
  WindowObject& w = window_objects[0];
  wnd_object_reset(&w, 0);
  w.logical_width = kDw;
  w.logical_height = kDh;
  w.visible = 1;
  layer_create_root_tree();
  PlatWindowDesc desc;
  desc.width = kDw;
  desc.height = kDh;
  w.handle = plat_window_create(desc);
  draw_width = screen_width = kDw;
  draw_height = screen_height = kDh;
  LayerRecord* root = layer_record_of(w.shown_layer);
  std::vector<uint8_t> pixels = picture(kDw, kDh);
  std::memcpy(root->pixels, pixels.data(), pixels.size());
  std::vector<uint8_t> copy(static_cast<size_t>(kDw) * kDh * 4);
  auto mark = [&] {
    root->needs_compose = 1;
    root->update_left = root->update_top = 0;
    root->update_right = kDw - 1;
    root->update_bottom = kDh - 1;
  };
  // Each presentation finds the root composed whole, as after a frame's
  // composition; the marks are set again after it.
  mark();
  time_in_turns(
      state,
      [&] {
        scr_present_window(0);
        mark();
      },
      [&] { std::memcpy(copy.data(), root->pixels, copy.size()); }, "memcpy");
  benchmark::DoNotOptimize(copy.data());
  state.SetLabel("1920x1080 root, 1:1");
}
BENCHMARK(BM_Present1to1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
