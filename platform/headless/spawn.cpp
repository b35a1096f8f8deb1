/*
 * Records requested program starts instead of running them; tests read the list back from the
 * shared HeadlessState.
 */
#include "platform/spawn.h"

#include "platform/headless/headless_state.h"

bool plat_spawn(const std::string& program, const std::vector<std::string>& args) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  // Recorded before the result is chosen, so attempts made to fail are listed too.
  s.spawns.push_back(PlatHeadlessSpawn{program, args});
  return !s.fail_spawns;
}

std::vector<PlatHeadlessSpawn> plat_headless_spawns() {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  return s.spawns;
}

void plat_headless_fail_spawns(bool fail) {
  HeadlessState& s = headless_state();
  std::lock_guard<std::mutex> g(s.m);
  s.fail_spawns = fail;
}
