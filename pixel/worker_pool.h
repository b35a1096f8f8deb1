// The worker pool and its row jobs.
//
// A producer on the frame-tick thread fills one WorkerJob block per worker
// and runs the batch; exactly one batch is outstanding at a time and the
// producer returns when every band is done. Worker k takes the rows
// [first + k*R/N, first + (k+1)*R/N) of a batch of R rows. The producer
// itself works band 0 and the other workers are woken all at once, so a
// batch is cheap; a band whose worker has not taken it by the time the
// producer's own is done is run by the producer. Results are the same for
// any number of workers, since every job writes only its own destination
// rows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/inflate.h"

constexpr int kMaxWorkers = 4;
constexpr int kWorkerSlots = 64;

// Job codes.
constexpr int32_t kJobScaleNearest = 11;
constexpr int32_t kJobScaleBilinear = 21;
constexpr int32_t kJobScaleSmooth = 41;
constexpr int32_t kJobBoxReduce = 42;
constexpr int32_t kJobBlend = 101;
constexpr int32_t kJobBlendRule = 102;
constexpr int32_t kJobBlendAlpha = 103;
constexpr int32_t kJobBlendRuleAlpha = 104;
constexpr int32_t kJobInflatePart = 1001;

// What a blend job reads of a layer: its pixels and size, and for the source
// layer how it is drawn. The producer fills it from the layer's record.
struct WorkLayer {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t opacity = 256;
  int32_t rule_level = 256;
  int32_t vagueness = 256;
  int32_t blend_mode = 0;
};

// One worker's job block. word[0] is the worker's index (written once at
// start), word[1] the job code, words 2..25 the integer parameters the jobs
// list:
//   jobs 11, 21, 41: 2/3 first/end destination row, 4/5 first/end column,
//     6/7 source x/y (pixels; 21 and 41: 1/100 pixel), 8/9 (21, 41) source
//     right/bottom in 1/100 pixel, 10 source stride, 11 source height,
//     12 destination width (21, 41: x100), 13 destination height (x100);
//   job 42: 2/3 rows, 6/7 source x/y, 10 source stride, 11 source height,
//     12 destination width;
//   jobs 101..104: 7/9 first/end row of the band, 16 band width,
//     17/18 source x/y, 19/20 destination x/y;
//   job 1001: 6/7 part 1 inflated/stored size, 8/9 part 2 inflated/stored
//     size, 12/13 image width/height.
// The pointer parameters have their own fields.
struct WorkerJob {
  int32_t word[26] = {};
  uint8_t* destination = nullptr;   // jobs 11..42: destination pixels; 1001: pixel buffer
  const uint8_t* source = nullptr;  // jobs 11..42: source pixels; 1001: the QCG file image
  size_t source_size = 0;           // job 1001: bytes in the file image
  size_t destination_size = 0;      // job 1001: bytes of room in the pixel buffer
  WorkLayer dst_layer;              // jobs 101..104
  WorkLayer src_layer;
  WorkLayer rule_layer;  // jobs 102, 104 (same size as the source)
  // Job 1001: inflate_ok when this worker's part inflated to exactly its
  // size, else the failure (inflate_bad_data also for sizes that do not fit).
  InflateResult result = inflate_ok;
};

extern uint8_t worker_count;               // N, 1..4 while the pool runs; 0 otherwise
extern WorkerJob work_jobs[kWorkerSlots];  // worker k's block at index k

// N for a machine: min(cap, max(1, processors)), cap 4, or 1 when the
// settings turn multicore use off.
int work_pool_size(int processor_count, bool multicore);

// Starts the pool with n workers (clamped to 1..4). The calling thread is
// worker 0; workers 1..n-1 are threads. Returns false when it is running
// already or a thread cannot be made (the pool then runs with the workers it
// got).
bool work_start_pool(int n);
// Ends the workers and joins them. A later start makes a fresh pool.
void work_stop_pool();
// True while a batch can run: the pool has started and not ended.
bool work_pool_running();

// Runs the batch held in blocks 0..N-1 and returns when all are done. When
// `quit_requested` is set, nothing runs, the workers end, and this and every
// later batch return at once. Returns the number of blocks run.
int work_run_batch();

// Fills blocks 0..N-1 from `job` (keeping each word 0), with the band of
// worker k in words first_word and end_word, and runs the batch. Batches of
// at most `work_inline_pixels` pixels run on the calling thread alone, block
// after block, with the same bands.
int work_hand_out(const WorkerJob& job, int first_word, int end_word, int32_t first_row, int32_t rows, int64_t pixels);
extern int64_t work_inline_pixels;

// First row of band k of `rows` rows over n workers: floor(k * rows / n).
int32_t work_band_start(int k, int32_t rows, int n);

// Runs the job of block `index` on the calling thread (what a worker does
// with its block). Codes without a job run nothing.
void work_run_job(int index);

// The row jobs, each on the block of worker `index`.
void work_job_scale_nearest(int index);
void work_job_scale_bilinear(int index);
void work_job_scale_smooth(int index);
void work_job_box_reduce(int index);
void work_job_blend(int index);
void work_job_blend_rule(int index);
void work_job_blend_alpha(int index);
void work_job_blend_rule_alpha(int index);
void work_job_inflate_part(int index);

// Job 41's sample rows, one pair per block, made when the pool starts and
// freed when it stops; a job without them allocates its own for the band
// and skips the band when that fails.
void work_smooth_scratch_reserve(int workers);
void work_smooth_scratch_release();
// Job 21 runs its vector form when set (the default on SSE2 builds); the
// scalar form gives the same bytes.
extern bool work_bilinear_vector;
