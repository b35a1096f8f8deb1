// Process-wide state that every subsystem and thread uses.
//
// The application shell drives both: it sets `quit_requested` when the
// engine is to end and runs the program's life around `engine_lock`. They are
// defined down here so that every subsystem can reach them.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// 0 while the engine runs; non-zero once it is to end. Nothing clears it.
// Written and polled by several threads, hence atomic.
extern std::atomic<uint8_t> quit_requested;

// The engine's one lock: a thread that holds it may take it again. It keeps
// its holder beside it, so that the message path can tell whether any thread
// holds it (a window must not open then) without starting a thread to ask.
// Taken with std::lock_guard / std::unique_lock<EngineLock>.
class EngineLock {
 public:
  void lock() {
    mutex_.lock();
    enter();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    enter();
    return true;
  }
  void unlock() {
    if (--depth_ == 0) holder_.store(std::thread::id(), std::memory_order_release);
    mutex_.unlock();
  }
  // True while some thread, the caller included, holds the lock.
  bool held() const { return holder_.load(std::memory_order_acquire) != std::thread::id(); }

 private:
  void enter() {
    if (depth_++ == 0) holder_.store(std::this_thread::get_id(), std::memory_order_release);
  }
  std::recursive_mutex mutex_;
  int depth_ = 0;  // changed only by the holder
  std::atomic<std::thread::id> holder_{};
};

extern EngineLock engine_lock;
