// What crafted game files and scripts cost where they used to cost
// quadratic time, each timed in turns with its ordinary peer in the same
// iterations and reported as `ratio` (crafted over ordinary):
//   the pack directory of 99,999 entries that all carry one key, against
//   the same directory with the names' own (distinct) keys;
//   a lookup of that key's name (absent, so every row of the key is
//   compared), against a lookup that finds its name in the other directory;
//   starting and ending a named task beside 15,999 other tasks, against the
//   same with no other task.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/object_tree.h"
#include "core/pack_archive.h"
#include "core/process_state.h"
#include "core/resource_lookup.h"
#include "core/utilities.h"
#include "platform/host_fs.h"
#include "script/interpreter_pass.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "tests/support/pack_writer.h"
#include "tests/support/program_writer.h"
#include "tests/support/script_engine_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// --- the pack directory -----------------------------------------------------

constexpr int kPackEntries = pack_entry_limit - 1;
// The key every entry of the crafted directory carries: that of a name no
// entry has.
constexpr const char kSharedKeyName[] = "bg\\absent.png";

struct PackFolders {
  std::string one_key, own_keys;
  PackFolders() {
    one_key = make(true);
    own_keys = make(false);
  }
  ~PackFolders() {
    for (const std::string& f : {one_key, own_keys}) {
      std::string cmd = "rm -rf '" + f + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
  static std::string make(bool shared_key) {
    char tmpl[] = "/tmp/quolen-bench-XXXXXX";
    std::string folder = std::string(mkdtemp(tmpl)) + "/";
    std::vector<PackWriterMember> members(kPackEntries);
    for (int i = 0; i < kPackEntries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "m%d", i);
      members[i].name = name;
      members[i].data = {'x'};
      members[i].repair = false;
      if (shared_key) members[i].key = util_murmur2(kSharedKeyName, sizeof kSharedKeyName - 1);
    }
    pack_writer_save(folder, "data.qpf", pack_writer_build(members));
    return folder;
  }
};

double build_index_in(const std::string& folder) {
  plat_fs_set_base_folder(folder);
  res_game_folder = folder;
  auto t0 = Clock::now();
  int r = pack_build_index();
  double t = seconds_since(t0);
  return r == 0 && pack_entry_total == kPackEntries ? t : -1;
}

void BM_PackIndexOfOneKey(benchmark::State& state) {
  static PackFolders folders;
  pack_build_name_table();
  double crafted = 0, ordinary = 0;
  for (auto _ : state) {
    double a = build_index_in(folders.one_key);
    double b = build_index_in(folders.own_keys);
    if (a < 0 || b < 0) state.SkipWithError("the directory did not build");
    state.SetIterationTime(a);
    crafted += a;
    ordinary += b;
  }
  state.counters["ordinary_ms"] = 1e3 * ordinary / static_cast<double>(state.iterations());
  state.counters["ratio"] = crafted / ordinary;
  pack_reset_index();
}
BENCHMARK(BM_PackIndexOfOneKey)->Unit(benchmark::kMillisecond)->UseManualTime();

constexpr int kLookupsPerTurn = 100;

// Time of kLookupsPerTurn lookups of `name`; -1 when one gives `want` not.
double lookups_of(const char* name, int want) {
  auto t0 = Clock::now();
  for (int i = 0; i < kLookupsPerTurn; ++i) {
    ResourceLocation loc;
    if (pack_find_entry(&loc, name) != want) return -1;
  }
  return seconds_since(t0);
}

void BM_PackLookupAmongRowsOfOneKey(benchmark::State& state) {
  static PackFolders folders;
  pack_build_name_table();
  double crafted = 0, ordinary = 0;
  for (auto _ : state) {
    double a = build_index_in(folders.one_key) >= 0 ? lookups_of(kSharedKeyName, 0) : -1;
    double b = build_index_in(folders.own_keys) >= 0 ? lookups_of("m4711", res_source_pack) : -1;
    if (a < 0 || b < 0) state.SkipWithError("a lookup went wrong");
    state.SetIterationTime(a / kLookupsPerTurn);
    crafted += a;
    ordinary += b;
  }
  const double lookups = static_cast<double>(kLookupsPerTurn) * static_cast<double>(state.iterations());
  state.counters["ordinary_us"] = 1e6 * ordinary / lookups;
  state.counters["ratio"] = crafted / ordinary;
  pack_reset_index();
}
// Each iteration builds both directories (about 0.1 s), so the count is fixed.
BENCHMARK(BM_PackLookupAmongRowsOfOneKey)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

// --- named tasks --------------------------------------------------------------

constexpr int kStartsPerPass = 10000;
constexpr int kOtherTasks = 15999;

// SYSTEM starts the task "probe" at a label and ends it again, 10,000 times
// a pass (so that the pass's own walk over the tree weighs little); an
// iteration's time is one pass.
bool load_task_game() {
  if (script_engine_setup() != 0) return false;
  GameProgram game;
  ScriptBuilder& s = game.script(0, "tasks.txt");
  s.label("SYSTEM_START")
      .loop(kStartsPerPass)
      .cmd("task", {{"name", "probe"}, {"label", "T"}})
      .cmd("task_end", {{"name", "probe"}})
      .loop_end()
      .wait(1)
      .goto_("SYSTEM_START");
  s.label("T").wait(1000000);
  game.hand_over();
  return qbn_load_all() == 0;
}

double timed_pass() {
  auto* system = static_cast<ScriptTask*>(obj_find_path(task_tree_root, "SYSTEM", 0)->payload);
  system->wait_frames = 0;
  another_pass_requested = 0;
  pass_counter += 1;
  auto t0 = Clock::now();
  vm_run_pass();
  return seconds_since(t0);
}

void BM_NamedTaskStartBesideOthers(benchmark::State& state) {
  if (!load_task_game()) {
    state.SkipWithError("the task game did not load");
    return;
  }
  std::vector<ObjectNode*> others;
  double crafted = 0, ordinary = 0;
  for (auto _ : state) {
    double b = timed_pass();
    // The other tasks are named nodes that never run: only the lookups of
    // the start and the end meet them.
    for (int k = 0; k < kOtherTasks; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "task%d", k);
      others.push_back(obj_create_node(task_tree_root, name, 1, 0));
    }
    double a = timed_pass();
    for (ObjectNode* n : others) {
      obj_unlink_node(n);
      obj_free_node(n);
    }
    others.clear();
    state.SetIterationTime(a);
    crafted += a;
    ordinary += b;
  }
  if (quit_requested.load() != 0) state.SkipWithError("a message was raised");
  const double starts = static_cast<double>(kStartsPerPass) * static_cast<double>(state.iterations());
  state.counters["us_per_start"] = 1e6 * crafted / starts;
  state.counters["ordinary_us_per_start"] = 1e6 * ordinary / starts;
  state.counters["ratio"] = crafted / ordinary;
  vm_free_task_tree();
}
BENCHMARK(BM_NamedTaskStartBesideOthers)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
