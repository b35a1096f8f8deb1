#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/headless/headless_state.h"

namespace {

std::atomic<uint32_t> now{0};
std::atomic<uint64_t> slept{0};
std::atomic<uint64_t> sleeps{0};

// A thread that runs in step with the clock.
struct Paced {
  uint32_t wake = 0;
  bool asleep = false;  // waiting in plat_sleep_ms for its wake time
  bool go = false;      // its wake time has come
};

std::mutex schedule_lock;
std::condition_variable schedule_changed;
std::vector<Paced*> paced;
thread_local Paced* self = nullptr;

// How long a thread that moves the clock waits for a paced thread to sleep
// again before it goes on regardless (a paced thread blocked for good would
// otherwise hang every other thread).
constexpr auto kStuckLimit = std::chrono::seconds(20);

bool all_asleep() {
  return std::all_of(paced.begin(), paced.end(), [](const Paced* p) { return p->asleep; });
}

// Moves the clock to `target`, stopping at each paced thread's wake time on
// the way and letting that thread run until it sleeps again.
void advance_to(uint32_t target) {
  std::unique_lock<std::mutex> l(schedule_lock);
  for (;;) {
    if (!schedule_changed.wait_for(l, kStuckLimit, all_asleep)) {
      std::fprintf(stderr, "headless clock: a paced thread did not sleep again; the clock goes on\n");
      break;
    }
    const uint32_t t = now.load();
    Paced* next = nullptr;
    for (Paced* p : paced) {
      if (static_cast<int32_t>(target - p->wake) < 0) continue;
      if (next == nullptr || static_cast<int32_t>(p->wake - next->wake) < 0) next = p;
    }
    if (next == nullptr) break;
    if (static_cast<int32_t>(next->wake - t) > 0) now = next->wake;
    next->asleep = false;
    next->go = true;
    schedule_changed.notify_all();
  }
  if (static_cast<int32_t>(target - now.load()) > 0) now = target;
}

}  // namespace

uint32_t plat_time_ms() { return now.load(); }

// Sleeping moves the virtual clock on by the requested time at once; a paced
// thread instead waits until others have moved it there.
void plat_sleep_ms(uint32_t ms) {
  slept.fetch_add(ms);
  sleeps.fetch_add(1);
  if (self != nullptr) {
    std::unique_lock<std::mutex> l(schedule_lock);
    self->wake = now.load() + ms;
    self->asleep = true;
    self->go = false;
    schedule_changed.notify_all();
    schedule_changed.wait(l, [] { return self->go; });
    self->go = false;
    return;
  }
  advance_to(now.load() + ms);
}

void plat_clock_pace_thread(bool on) {
  std::lock_guard<std::mutex> g(schedule_lock);
  if (on && self == nullptr) {
    self = new Paced;
    paced.push_back(self);
  } else if (!on && self != nullptr) {
    std::erase(paced, self);
    delete self;
    self = nullptr;
  }
  schedule_changed.notify_all();
}

void plat_headless_set_time(uint32_t ms) {
  if (static_cast<int32_t>(ms - now.load()) > 0)
    advance_to(ms);
  else
    now = ms;
}
void plat_headless_advance(uint32_t ms) { advance_to(now.load() + ms); }
uint64_t plat_headless_slept_total() { return slept.load(); }
uint64_t plat_headless_sleep_calls() { return sleeps.load(); }

void headless_reset_clock() {
  now = 0;
  slept = 0;
  sleeps = 0;
}
