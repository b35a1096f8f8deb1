/*
 * Passes window work from other threads to the main thread, blocking each caller until its work
 * has run. The queue holds pointers to Call objects on the callers' stacks, which stay valid
 * because a caller leaves only after done is set under the lock.
 */
#include "shell/main_thread_calls.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

struct Call {
  std::function<void()> fn;
  bool done = false;
};

std::thread::id main_id;
std::mutex m;
std::condition_variable cv;
std::deque<Call*> pending;

}  // namespace

void app_set_main_thread() {
  std::lock_guard<std::mutex> g(m);
  main_id = std::this_thread::get_id();
}

// Before the entry has named a main thread, every thread counts as it.
bool app_on_main_thread() { return main_id == std::thread::id() || std::this_thread::get_id() == main_id; }

void app_run_on_main(const std::function<void()>& fn) {
  if (app_on_main_thread()) {
    fn();
    return;
  }
  Call call{fn};
  std::unique_lock<std::mutex> lk(m);
  pending.push_back(&call);
  cv.wait(lk, [&] { return call.done; });
}

void app_drain_main_thread_calls() {
  std::unique_lock<std::mutex> lk(m);
  while (!pending.empty()) {
    Call* c = pending.front();
    pending.pop_front();
    // Released during the call, so other threads can queue work meanwhile.
    lk.unlock();
    c->fn();
    lk.lock();
    c->done = true;
    cv.notify_all();
  }
}
