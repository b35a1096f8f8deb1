/*
 * Draws advance one state shared by all threads; seeding replaces it.
 */
#include "core/classic_random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> state{1};
}  // namespace

void util_rand_seed(uint32_t seed) { state = seed; }

int32_t util_rand_next() {
  uint32_t s = state.load(std::memory_order_relaxed) * 214013u + 2531011u;
  state.store(s, std::memory_order_relaxed);
  // From state 1, s becomes 2745024 and the result is 41.
  return static_cast<int32_t>((s >> 16) & 32767);
}
