#include "pixel/worker_pool.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "core/process_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint8_t worker_count = 0;
WorkerJob work_jobs[kWorkerSlots];
int64_t work_inline_pixels = 16384;

namespace {

// The hand-over: one generation counter that the producer bumps to start a
// batch (waking every sleeping worker at once), a mask of the bands taken so
// far and a countdown of the bands not finished. Band k is worker k's; a
// band whose worker has not taken it by the time the producer is done with
// its own is run by the producer, so a worker the system has not scheduled
// yet delays nothing. Both sides spin briefly before they sleep, so batches
// that follow each other closely (one per layer of a frame) cost no system
// call.
struct PoolState {
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> taken{0};
  std::atomic<int32_t> pending{0};
  std::atomic<bool> ending{false};
  std::vector<std::thread> threads;
  bool started = false;  // producer side only
  bool ended = false;    // the workers are gone: every batch returns at once
};
PoolState pool;

constexpr int kWorkerSpins = 4000;    // about 0.1 ms before a worker sleeps
constexpr int kProducerSpins = 2000;  // before the producer sleeps on the countdown

inline void cpu_relax() {
#if defined(__SSE2__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

void band_done() {
  if (pool.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) pool.pending.notify_all();
}

// Runs band k of the batch unless someone has taken it already. A band taken
// after the quit flag is set is not run; the producer ends the pool once the
// batch is done.
void take_band(int k) {
  const uint32_t bit = 1u << k;
  if (pool.taken.fetch_or(bit, std::memory_order_acq_rel) & bit) return;
  if (quit_requested.load() == 0) work_run_job(k);
  band_done();
}

void worker_main(int index, uint32_t seen) {
  for (;;) {
    uint32_t g;
    int spins = 0;
    while ((g = pool.generation.load(std::memory_order_acquire)) == seen) {
      if (++spins < kWorkerSpins)
        cpu_relax();
      else
        pool.generation.wait(seen, std::memory_order_acquire);
    }
    seen = g;
    if (pool.ending.load(std::memory_order_acquire)) return;
    take_band(index);
  }
}

// Ends and joins the workers. Only the producer calls this, between batches.
void end_workers() {
  pool.ending.store(true, std::memory_order_release);
  pool.generation.fetch_add(1, std::memory_order_release);
  pool.generation.notify_all();
  for (std::thread& t : pool.threads)
    if (t.joinable()) t.join();
  pool.threads.clear();
  pool.ended = true;
}

// Whether a batch may run now; after the quit flag the pool ends instead.
bool batch_may_run() {
  if (!pool.started || pool.ended) return false;
  if (quit_requested.load() != 0) {
    end_workers();
    return false;
  }
  return true;
}

}  // namespace

int work_pool_size(int processor_count, bool multicore) {
  int cap = multicore ? kMaxWorkers : 1;
  int n = processor_count < 1 ? 1 : processor_count;
  return n < cap ? n : cap;
}

bool work_start_pool(int n) {
  if (pool.started) return false;
  n = n < 1 ? 1 : (n > kMaxWorkers ? kMaxWorkers : n);
  pool.ending.store(false);
  pool.ended = false;
  pool.started = true;
  for (int k = 0; k < kWorkerSlots; ++k) work_jobs[k].word[0] = k;
  uint32_t start_generation = pool.generation.load();
  int made = 1;
  bool ok = true;
  for (int k = 1; k < n; ++k) {
    try {
      pool.threads.emplace_back(worker_main, k, start_generation);
      ++made;
    } catch (const std::system_error&) {
      ok = false;
      break;
    }
  }
  worker_count = static_cast<uint8_t>(made);
  work_smooth_scratch_reserve(made);
  return ok;
}

void work_stop_pool() {
  if (!pool.started) return;
  if (!pool.ended) end_workers();
  pool.started = false;
  pool.ended = false;
  worker_count = 0;
  work_smooth_scratch_release();
}

bool work_pool_running() { return pool.started && !pool.ended; }

int work_run_batch() {
  if (!batch_may_run()) return 0;
  const int n = worker_count;
  if (n == 1) {
    work_run_job(0);
  } else {
    // The blocks are filled; the mask is cleared only now, so a worker that
    // wakes late from the last batch takes a band of this one whole.
    pool.pending.store(n, std::memory_order_relaxed);
    pool.taken.store(0, std::memory_order_release);
    pool.generation.fetch_add(1, std::memory_order_release);
    pool.generation.notify_all();
    for (int k = 0; k < n; ++k) take_band(k);
    int spins = 0;
    int32_t left;
    while ((left = pool.pending.load(std::memory_order_acquire)) != 0) {
      if (++spins < kProducerSpins)
        cpu_relax();
      else
        pool.pending.wait(left, std::memory_order_acquire);
    }
  }
  if (quit_requested.load() != 0) end_workers();
  return n;
}

int32_t work_band_start(int k, int32_t rows, int n) {
  if (n <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(k) * rows / n);
}

int work_hand_out(const WorkerJob& job, int first_word, int end_word, int32_t first_row, int32_t rows, int64_t pixels) {
  if (!work_pool_running()) return 0;
  const int n = worker_count;
  for (int k = 0; k < n; ++k) {
    work_jobs[k] = job;
    work_jobs[k].word[0] = k;
    work_jobs[k].word[first_word] = first_row + work_band_start(k, rows, n);
    work_jobs[k].word[end_word] = first_row + work_band_start(k + 1, rows, n);
  }
  if (pixels > work_inline_pixels || n == 1) return work_run_batch();
  if (!batch_may_run()) return 0;
  for (int k = 0; k < n; ++k) work_run_job(k);
  return n;
}

void work_run_job(int index) {
  switch (work_jobs[index].word[1]) {
    case kJobScaleNearest: work_job_scale_nearest(index); break;
    case kJobScaleBilinear: work_job_scale_bilinear(index); break;
    case kJobScaleSmooth: work_job_scale_smooth(index); break;
    case kJobBoxReduce: work_job_box_reduce(index); break;
    case kJobBlend: work_job_blend(index); break;
    case kJobBlendRule: work_job_blend_rule(index); break;
    case kJobBlendAlpha: work_job_blend_alpha(index); break;
    case kJobBlendRuleAlpha: work_job_blend_rule_alpha(index); break;
    case kJobInflatePart: work_job_inflate_part(index); break;
    default: break;
  }
}
