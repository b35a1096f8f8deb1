// Start-up time of the real program: from starting `quolen` in a packed
// 1280 x 720 game folder to its first presented frame (the trace line its
// main window writes after its first present), against a bare SDL program
// that opens a window of that size and presents one frame, timed the same
// way. Both run in turns in every iteration, under the same display (Xvfb);
// the figures are the medians and the ratio of the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/demo_game.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts `argv` in `folder` with its trace going to a pipe, and returns the
// milliseconds until the trace says a frame was presented (-1 on failure).
// The program is then asked to end and waited for; `cpu_ms` receives the
// processor time of its whole run.
double time_to_first_frame(const std::string& folder, const std::vector<std::string>& argv, const std::string& runtime,
                           double* cpu_ms) {
  std::string fifo = folder + "/trace.fifo";
  unlink(fifo.c_str());
  if (mkfifo(fifo.c_str(), 0600) != 0) return -1;
  // Open for reading and writing, so the pipe never reads as ended between
  // the program's trace lines and its opens never wait.
  int fd = open(fifo.c_str(), O_RDWR);
  if (fd < 0) return -1;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(100);
    setenv("QUOLEN_TRACE", fifo.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(101);
  }
  std::string seen;
  double ms = -1;
  char buf[256];
  while (ms < 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find("frame presented") != std::string::npos)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  kill(pid, SIGTERM);
  rusage ru{};
  wait4(pid, nullptr, 0, &ru);
  *cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
  close(fd);
  unlink(fifo.c_str());
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartToFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run under Xvfb)");
    return;
  }
  char tmpl[] = "/tmp/quolen-bench-XXXXXX";
  std::string root = mkdtemp(tmpl);
  std::string game = root + "/Game", peer = root + "/Peer", runtime = root + "/run";
  mkdir(game.c_str(), 0755);
  mkdir(peer.c_str(), 0755);
  mkdir(runtime.c_str(), 0700);
  if (!demo_game_program(1280, 720).write_pack(game, "demo.qpf")) {
    state.SkipWithError("cannot write the game");
    return;
  }
  std::vector<double> engine, bare, engine_cpu, bare_cpu;
  for (auto _ : state) {
    double ca = 0, cb = 0;
    double a = time_to_first_frame(game, {QUOLEN_BINARY}, runtime, &ca);
    double b = time_to_first_frame(peer, {SDL_PEER, "1280", "720", peer + "/trace.fifo"}, runtime, &cb);
    if (a < 0 || b < 0) {
      state.SkipWithError("a program did not present a frame");
      break;
    }
    engine.push_back(a);
    bare.push_back(b);
    engine_cpu.push_back(ca);
    bare_cpu.push_back(cb);
    state.SetIterationTime((a + b) / 1000.0);
  }
  double me = median(engine), mb = median(bare);
  state.counters["quolen_ms"] = me;
  state.counters["sdl_ms"] = mb;
  state.counters["ratio"] = mb > 0 ? me / mb : 0;
  state.counters["quolen_cpu_ms"] = median(engine_cpu);
  state.counters["sdl_cpu_ms"] = median(bare_cpu);
  std::string cmd = "rm -rf '" + root + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
