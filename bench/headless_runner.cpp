// The headless runner's own speed: qn_headless runs a game folder for 600
// frames as its own process, as the tests run it. The time measured is the
// processor time the runner's process used (start-up, 600 frame ticks, the
// clean-up and the report included): frames_per_second is 600 over it and
// x_real_time how many times faster than the game's 60 frames per second
// the whole run is. A one-frame run in the same turn gives start_end_ms, the
// cost of starting, ending and reporting, and frame_us, the cost of each
// further frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/demo_game.h"
#include "tests/support/headless_runner_client.h"

namespace {

constexpr int kFrames = 600;

double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Child processor time of one run of the runner for `frames` frames.
double run_once(const std::string& folder, int frames, std::string* problem) {
  double before = children_cpu_seconds();
  HeadlessRunResult r = headless_run(folder, {"--frames", std::to_string(frames)});
  double used = children_cpu_seconds() - before;
  if (!r.problem.empty() || r.json["frames_run"].i != frames) *problem = "the run failed: " + r.problem;
  return used;
}

void run_game(benchmark::State& state, const GameProgram& game) {
  char tmpl[] = "/tmp/quolen-bench-XXXXXX";
  std::string folder = mkdtemp(tmpl);
  if (!game.write_pack(folder, "game.qpf")) {
    state.SkipWithError("cannot write the game");
    return;
  }
  double total = 0.0, start_total = 0.0;
  std::string problem;
  for (auto _ : state) {
    // A one-frame run in the same turn gives the cost of starting and
    // ending, so that the frames' own rate can be told apart.
    double start = run_once(folder, 1, &problem);
    double used = run_once(folder, kFrames, &problem);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    state.SetIterationTime(used);
    total += used;
    start_total += start;
  }
  if (total > start_total && state.iterations() > 0) {
    const double n = static_cast<double>(state.iterations());
    state.counters["frames_per_second"] = n * kFrames / total;
    state.counters["x_real_time"] = n * kFrames / 60.0 / total;
    state.counters["start_end_ms"] = start_total / n * 1000.0;
    state.counters["frame_us"] = (total - start_total) / n / (kFrames - 1) * 1e6;
  }
  std::string cleanup = "rm -rf '" + folder + "'";
  if (std::system(cleanup.c_str()) != 0) {
  }
}

// The demo: its script counts, saves each second, and moves a sprite over
// its background every frame, so every frame is composed and presented.
void BM_RunnerDemo600Frames(benchmark::State& state) { run_game(state, demo_game_program()); }
BENCHMARK(BM_RunnerDemo600Frames)->UseManualTime()->Unit(benchmark::kMillisecond);

// A game that only waits: nothing is drawn after the first frame.
void BM_RunnerIdle600Frames(benchmark::State& state) {
  GameProgram game;
  game.script(0, "main.txt").label("SYSTEM_START").loop(-1).wait(1).loop_end();
  run_game(state, game);
}
BENCHMARK(BM_RunnerIdle600Frames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
