// The heartbeat's own cost: one frame tick whose later steps have nothing to
// do, on the headless backend (its clock is virtual, so the pacing's sleep
// costs nothing and only the tick's own work is measured).
#include <benchmark/benchmark.h>

#include "platform/headless/headless.h"
#include "shell/frame_tick.h"

static void BM_IdleFrameTick(benchmark::State& state) {
  plat_headless_reset();
  frame_tick_steps = frame_tick_default_steps;
  for (auto _ : state) benchmark::DoNotOptimize(app_frame_tick());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleFrameTick);

static void BM_FramePace(benchmark::State& state) {
  plat_headless_reset();
  for (auto _ : state) benchmark::DoNotOptimize(app_frame_pace());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePace);
