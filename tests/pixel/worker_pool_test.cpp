// The worker pool and the row jobs: bands, the quit path without a hang,
// identical results for 1 to 4 workers, and hand-computed job results.
#include "pixel/worker_pool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "core/process_state.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/scale_maps.h"
#include "tests/pixel/pixel_test_support.h"

namespace {

class WorkerPool : public testing::Test {
 protected:
  void SetUp() override {
    pixtest::ensure_tables();
    quit_requested = 0;
    saved_inline_ = work_inline_pixels;
    work_inline_pixels = 0;  // every batch goes through the workers
  }
  void TearDown() override {
    work_stop_pool();
    quit_requested = 0;
    work_inline_pixels = saved_inline_;
    pix_install_row_ops(cpu_features, true, true);
  }
  int64_t saved_inline_ = 0;
};

TEST_F(WorkerPool, SizeFromProcessorsAndSetting) {
  struct Case {
    int processors;
    bool multicore;
    int n;
  };
  for (const Case& c : {Case{8, true, 4}, Case{4, true, 4}, Case{3, true, 3}, Case{1, true, 1}, Case{0, true, 1},
                        Case{-2, true, 1}, Case{8, false, 1}, Case{1, false, 1}})
    EXPECT_EQ(work_pool_size(c.processors, c.multicore), c.n) << c.processors << " " << c.multicore;
}

TEST_F(WorkerPool, BandsSplitTheRowsAsFloorOfKTimesRowsOverN) {
  struct Case {
    int workers;
    int32_t first, rows;
    std::vector<int32_t> bounds;  // N + 1 band edges
  };
  const Case cases[] = {{4, 0, 10, {0, 2, 5, 7, 10}},
                        {1, 3, 10, {3, 13}},
                        {3, 100, 7, {100, 102, 104, 107}},
                        {4, 0, 2, {0, 0, 1, 1, 2}},
                        {2, 5, 0, {5, 5, 5}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(work_start_pool(c.workers));
    ASSERT_EQ(worker_count, c.workers);
    WorkerJob job;
    job.word[1] = 12345;  // no such job: the batch completes and runs nothing
    EXPECT_EQ(work_hand_out(job, 7, 9, c.first, c.rows, 1 << 20), c.workers);
    for (int k = 0; k < c.workers; ++k) {
      EXPECT_EQ(work_jobs[k].word[0], k);
      EXPECT_EQ(work_jobs[k].word[7], c.bounds[k]) << "band " << k << " of " << c.workers;
      EXPECT_EQ(work_jobs[k].word[9], c.bounds[k + 1]) << "band " << k << " of " << c.workers;
    }
    work_stop_pool();
  }
}

TEST_F(WorkerPool, StartsAndStopsCleanlyManyTimes) {
  for (int round = 0; round < 50; ++round) {
    work_start_pool(1 + round % 4);
    for (int b = 0; b < round % 5; ++b) work_run_batch();
    work_stop_pool();
  }
  EXPECT_FALSE(work_pool_running());
  EXPECT_EQ(work_run_batch(), 0);  // no pool: returns at once
}

TEST_F(WorkerPool, StartingTwiceKeepsThePool) {
  ASSERT_TRUE(work_start_pool(3));
  EXPECT_FALSE(work_start_pool(2));
  EXPECT_EQ(worker_count, 3);
}

// A blend batch whose effect is visible: `src` blended over the 16 x 16
// layer `dst` (a copy at full opacity).
WorkerJob blend_16x16(std::vector<uint8_t>& dst, std::vector<uint8_t>& src) {
  WorkerJob job;
  job.word[1] = kJobBlend;
  job.word[16] = 16;
  job.dst_layer = WorkLayer{dst.data(), 16, 16};
  job.src_layer = WorkLayer{src.data(), 16, 16};
  return job;
}

TEST_F(WorkerPool, AfterQuitBatchesCompleteWithoutRunningAndNeverHang) {
  ASSERT_TRUE(work_start_pool(4));
  // Copying a white layer.
  std::vector<uint8_t> dst(16 * 16 * 4, 0), src(16 * 16 * 4, 255);
  WorkerJob job = blend_16x16(dst, src);
  quit_requested = 1;
  EXPECT_EQ(work_hand_out(job, 7, 9, 0, 16, 256), 0);
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0));
  EXPECT_FALSE(work_pool_running());
  // The workers are gone; later batches return at once, even with the flag
  // cleared again.
  quit_requested = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(work_run_batch(), 0);
  work_stop_pool();
  ASSERT_TRUE(work_start_pool(2));
  EXPECT_EQ(work_hand_out(job, 7, 9, 0, 16, 256), 2);
  EXPECT_EQ(dst, src);
}

TEST_F(WorkerPool, ManySmallBatchesBackToBack) {
  ASSERT_TRUE(work_start_pool(4));
  std::vector<uint8_t> dst(64 * 8 * 4, 0), src(64 * 8 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  WorkerJob job;
  job.word[1] = kJobBlend;
  job.word[16] = 64;
  job.dst_layer = WorkLayer{dst.data(), 64, 8};
  job.src_layer = WorkLayer{src.data(), 64, 8};
  for (int i = 0; i < 20000; ++i) {
    job.src_layer.opacity = 1 + i % 256;
    work_hand_out(job, 7, 9, 0, 8, 512);
  }
  std::vector<uint8_t> want(dst.size(), 0);
  for (int i = 0; i < 20000; ++i) {
    BlendSpanFn f = blend_opacity_span(0, 1 + i % 256);
    for (int r = 0; r < 8; ++r) f(want.data() + r * 256, src.data() + r * 256, 1 + i % 256, 256);
  }
  EXPECT_EQ(dst, want);
}

// The pool's worker threads: the threads of the process that a start adds.
std::set<pid_t> process_threads() {
  std::set<pid_t> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(e->d_name)));
    closedir(d);
  }
  return ids;
}

sem_t stall_entered, stall_released;
void stall_handler(int) {
  sem_post(&stall_entered);
  while (sem_wait(&stall_released) != 0) {
  }
}

TEST_F(WorkerPool, ABatchDoesNotWaitForAWorkerThatIsNotRunning) {
  // The worker thread is held in a signal handler, as a thread the system
  // does not schedule: the producer runs its band, and the batch completes.
  ASSERT_EQ(sem_init(&stall_entered, 0, 0), 0);
  ASSERT_EQ(sem_init(&stall_released, 0, 0), 0);
  struct sigaction action = {}, saved = {};
  action.sa_handler = stall_handler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  const std::set<pid_t> before = process_threads();
  ASSERT_TRUE(work_start_pool(2));
  std::vector<pid_t> workers;
  for (pid_t id : process_threads())
    if (!before.count(id)) workers.push_back(id);
  ASSERT_EQ(workers.size(), 1u);
  ASSERT_EQ(syscall(SYS_tgkill, getpid(), workers[0], SIGUSR1), 0);
  while (sem_wait(&stall_entered) != 0) {
  }
  std::vector<uint8_t> dst(16 * 16 * 4, 0), src(16 * 16 * 4, 255);
  WorkerJob job = blend_16x16(dst, src);
  EXPECT_EQ(work_hand_out(job, 7, 9, 0, 16, 256), 2);
  EXPECT_EQ(dst, src) << "both bands drawn";
  // Released, the worker comes back late for the batch it missed and works
  // a band of the next one, which every band blends into exactly once.
  sem_post(&stall_released);
  std::fill(dst.begin(), dst.end(), 0);
  job.src_layer.opacity = 128;
  EXPECT_EQ(work_hand_out(job, 7, 9, 0, 16, 256), 2);
  std::vector<uint8_t> want(dst.size(), 0);
  BlendSpanFn once = blend_opacity_span(0, 128);
  for (int r = 0; r < 16; ++r) once(want.data() + r * 64, src.data() + r * 64, 128, 64);
  EXPECT_EQ(dst, want);
  work_stop_pool();
  sigaction(SIGUSR1, &saved, nullptr);
  sem_destroy(&stall_entered);
  sem_destroy(&stall_released);
}

// ---- Row jobs: the same bytes with 1, 2, 3 and 4 workers ----

struct Images {
  int32_t sw = 37, sh = 29;  // source size
  std::vector<uint8_t> src, rule, base;
  explicit Images(uint32_t seed) {
    std::mt19937 rng(seed);
    // One spare row and 4 spare bytes, as every layer buffer has.
    src.resize((static_cast<size_t>(sw) * (sh + 1) + 1) * 4);
    rule.resize(src.size());
    base.resize(static_cast<size_t>(61) * 53 * 4);
    pixtest::fill_pixels(src.data(), src.size() / 4, rng);
    pixtest::fill_pixels(rule.data(), rule.size() / 4, rng);
    pixtest::fill_pixels(base.data(), base.size() / 4, rng);
  }
};

// Builds the maps and block of scaling job `code` from (sw, sh) onto
// (dw, dh), as the scalers do, with a source rectangle that reaches outside
// the source on the left.
WorkerJob scaling_job(int32_t code, const Images& im, uint8_t* dst, int32_t dw, int32_t dh) {
  WorkerJob j;
  j.word[1] = code;
  j.word[10] = im.sw;
  j.word[11] = im.sh;
  j.destination = dst;
  j.source = im.src.data();
  if (code == kJobScaleNearest) {
    int32_t x0 = -3, y0 = 2;
    for (int i = 0; i < dw; ++i)
      scale_column_map[i] = static_cast<int32_t>((static_cast<int64_t>(i) * (im.sw + 2) * 65536 / dw) >> 16);
    for (int i = 0; i < dh; ++i)
      scale_row_map[i] = static_cast<int32_t>((static_cast<int64_t>(i) * (im.sh - 3) * 65536 / dh) >> 16);
    j.word[4] = 3;  // columns mapping left of the source are cleared by the job
    j.word[5] = dw - 1;
    j.word[6] = x0;
    j.word[7] = y0;
    j.word[12] = dw;
    j.word[13] = dh;
    return j;
  }
  j.word[6] = 150;  // 1.5 pixels
  j.word[7] = 75;
  j.word[8] = (im.sw - 2) * 100;
  j.word[9] = (im.sh - 2) * 100;
  j.word[12] = dw * 100;
  j.word[13] = dh * 100;
  const int32_t span = j.word[8] - j.word[6];
  const int32_t cols = code == kJobScaleSmooth ? 2 * dw : dw;
  int64_t div = code == kJobScaleSmooth ? 2 * static_cast<int64_t>(j.word[12]) - 100 : j.word[12] - 100;
  if (div == 0) div = 100;
  for (int k = 0; k < cols; ++k) {
    int64_t pos = static_cast<int64_t>(span) * 256 * k / div + 128;
    if (code == kJobScaleSmooth) {
      scale_column_map[k] = static_cast<int32_t>(pos);
    } else {
      scale_column_map[k] = static_cast<int32_t>((pos >> 8) * 4);
      for (int c = 0; c < 4; ++c) scale_column_weights[k][c] = static_cast<uint16_t>(pos & 255);
    }
  }
  j.word[4] = 1;
  j.word[5] = dw - 2;
  return j;
}

std::vector<uint8_t> run_scaling(int workers, int32_t code, const Images& im, int32_t dw, int32_t dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4, 0xCD);
  work_start_pool(workers);
  WorkerJob j = scaling_job(code, im, out.data(), dw, dh);
  work_hand_out(j, 2, 3, 0, dh, 1 << 20);
  work_stop_pool();
  return out;
}

TEST_F(WorkerPool, ScalingJobsGiveTheSameBytesForAnyWorkerCount) {
  Images im(3);
  for (int32_t code : {kJobScaleNearest, kJobScaleBilinear, kJobScaleSmooth})
    for (auto [dw, dh] : {std::pair{70, 45}, std::pair{19, 11}, std::pair{1, 1}}) {
      auto one = run_scaling(1, code, im, dw, dh);
      EXPECT_NE(one, std::vector<uint8_t>(one.size(), 0xCD)) << "job " << code << " wrote nothing";
      for (int n = 2; n <= 4; ++n) EXPECT_EQ(run_scaling(n, code, im, dw, dh), one) << "job " << code << " N " << n;
    }
}

TEST_F(WorkerPool, BilinearVectorFormEqualsScalarForm) {
  Images im(4);
  auto vec = run_scaling(1, kJobScaleBilinear, im, 83, 47);
  work_bilinear_vector = false;
  auto scalar = run_scaling(1, kJobScaleBilinear, im, 83, 47);
  work_bilinear_vector = true;
  EXPECT_EQ(vec, scalar);
}

TEST_F(WorkerPool, NearestCopiesMappedPixelsAndClearsTheRest) {
  const int32_t sw = 4, sh = 4;
  std::vector<uint8_t> src(static_cast<size_t>(sw) * (sh + 1) * 4 + 4);
  for (int i = 0; i < sw * sh; ++i)
    for (int c = 0; c < 4; ++c) src[4 * i + c] = static_cast<uint8_t>(i * 10 + c);
  std::vector<uint8_t> out(8 * 8 * 4, 0xEE);
  for (int i = 0; i < 8; ++i) scale_column_map[i] = scale_row_map[i] = i / 2;  // 2x enlargement
  WorkerJob j;
  j.word[1] = kJobScaleNearest;
  j.word[4] = 1;
  j.word[5] = 7;
  j.word[10] = sw;
  j.word[11] = sh;
  j.word[12] = 8;
  j.word[13] = 8;
  j.destination = out.data();
  j.source = src.data();
  work_start_pool(2);
  work_hand_out(j, 2, 3, 0, 8, 64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int want = x == 0 || x == 7 ? 0 : ((y / 2) * 4 + x / 2) * 10;
      EXPECT_EQ(out[(y * 8 + x) * 4], want) << x << "," << y;
    }
}

TEST_F(WorkerPool, BilinearPixelByHand) {
  // Source row 0: 0 and 200; row 1: 100 and 40 (every byte). Column weight
  // 64, vertical fraction f from a source top at 0.5 pixel.
  std::vector<uint8_t> src(2 * 3 * 4 + 4, 0);
  const uint8_t values[4] = {0, 200, 100, 40};
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 4; ++c) {
      src[4 * p + c] = values[p];
      src[8 + 4 * p + c] = values[2 + p];
    }
  std::vector<uint8_t> out(4, 0);
  WorkerJob j;
  j.word[1] = kJobScaleBilinear;
  j.word[2] = 0;
  j.word[3] = 1;
  j.word[4] = 0;
  j.word[5] = 1;
  j.word[6] = 0;
  j.word[7] = 50;   // yi = 0, yf = 128
  j.word[9] = 150;  // span 100
  j.word[10] = 2;
  j.word[11] = 2;
  j.word[12] = 100;  // one pixel
  j.word[13] = 100;  // div = 100 (for 0), enlarging: a = 0, b = 128
  j.destination = out.data();
  j.source = src.data();
  scale_column_map[0] = 0;
  for (int c = 0; c < 4; ++c) scale_column_weights[0][c] = 64;
  work_jobs[0] = j;
  work_job_scale_bilinear(0);
  // pos = 128: f = 128; top = 0*192 + 200*64 = 12800; bottom = 100*192 + 40*64 = 21760;
  // floor(21760*128/65536) + floor(12800*128/65536) = 42 + 25 = 67.
  EXPECT_EQ(out[0], 67);
  EXPECT_EQ(out[3], 67);
}

TEST_F(WorkerPool, SmoothScalingOfAUniformImageKeepsTheColour) {
  Images im(5);
  for (size_t i = 0; i < im.src.size(); i += 4) {
    im.src[i] = 10;
    im.src[i + 1] = 120;
    im.src[i + 2] = 250;
    im.src[i + 3] = 255;
  }
  auto out = run_scaling(3, kJobScaleSmooth, im, 50, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 1; x < 48; ++x) {
      const uint8_t* p = &out[(y * 50 + x) * 4];
      ASSERT_EQ(p[0], 10);
      ASSERT_EQ(p[1], 120);
      ASSERT_EQ(p[2], 250);
      ASSERT_EQ(p[3], 255);
    }
}

TEST_F(WorkerPool, BoxReductionRoundsByLevelAndAveragesBlocks) {
  struct Case {
    int level;
    int n;
    std::vector<uint8_t> block;  // n x n values, every byte
    uint8_t want;
  };
  const Case cases[] = {{3, 2, {0, 0, 0, 1}, 1},
                        {1, 2, {0, 0, 0, 1}, 0},
                        {3, 3, std::vector<uint8_t>(9, 255), 255},
                        {3, 3, {0, 0, 0, 0, 8, 0, 0, 0, 0}, 0},
                        {1, 3, {9, 9, 9, 9, 9, 9, 9, 9, 18}, 10}};
  for (const Case& c : cases) {
    CpuFeatures f{};
    f.sse = f.sse2 = 1;
    pix_install_row_ops(f, c.level > 1, c.level > 1);
    const int w = 2;  // two destination pixels per row, one row
    const int stride = c.n * w;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * c.n * 4);
    for (int y = 0; y < c.n; ++y)
      for (int x = 0; x < stride; ++x)
        for (int b = 0; b < 4; ++b) src[(y * stride + x) * 4 + b] = c.block[y * c.n + x % c.n];
    std::vector<uint8_t> out(w * 4, 0xAA);
    WorkerJob j;
    j.word[1] = kJobBoxReduce;
    j.word[3] = 1;
    j.word[10] = stride;
    j.word[11] = c.n;
    j.word[12] = w;
    j.destination = out.data();
    j.source = src.data();
    work_jobs[0] = j;
    work_run_job(0);
    for (uint8_t v : out) EXPECT_EQ(v, c.want) << "level " << c.level << " n " << c.n;
  }
}

TEST_F(WorkerPool, BoxReductionWithAZeroFactorDoesNothing) {
  std::vector<uint8_t> src(16, 1), out(16, 0xAA);
  WorkerJob j;
  j.word[1] = kJobBoxReduce;
  j.word[3] = 1;
  j.word[10] = 2;
  j.word[11] = 1;
  j.word[12] = 4;  // 2 / 4 = 0
  j.destination = out.data();
  j.source = src.data();
  work_jobs[0] = j;
  work_run_job(0);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0xAA));
}

// A blend job over a clipped band of a 61 x 53 canvas from the 37 x 29 source.
WorkerJob blend_job(int32_t code, Images& im, std::vector<uint8_t>& canvas, int mode, int opacity) {
  WorkerJob j;
  j.word[1] = code;
  j.word[16] = 30;  // band width
  j.word[17] = 5;   // source x, y
  j.word[18] = 3;
  j.word[19] = 20;  // destination x, y
  j.word[20] = 11;
  j.dst_layer = WorkLayer{canvas.data(), 61, 53};
  j.src_layer = WorkLayer{im.src.data(), im.sw, im.sh, opacity, 128, 40, mode};
  j.rule_layer = WorkLayer{im.rule.data(), im.sw, im.sh};
  return j;
}

TEST_F(WorkerPool, BlendJobsGiveTheSameBytesForAnyWorkerCountAndMatchTheSpans) {
  Images im(6);
  std::mt19937 rng(8);
  for (int i = 0; i < 256; ++i) rule_weight_table[i] = static_cast<int32_t>(rng() % 300) - 20;
  for (int32_t code : {kJobBlend, kJobBlendRule, kJobBlendAlpha, kJobBlendRuleAlpha})
    for (int mode : {0, 1, 5, 8, 10, 15})
      for (int opacity : {256, 140}) {
        // The expected canvas: the span of the job applied row by row.
        std::vector<uint8_t> want = im.base;
        for (int32_t i = 0; i < 25; ++i) {
          uint8_t* d = want.data() + ((11 + i) * 61 + 20) * 4;
          const uint8_t* s = im.src.data() + ((3 + i) * im.sw + 5) * 4;
          const uint8_t* r = im.rule.data() + ((3 + i) * im.sw + 5) * 4;
          if (code == kJobBlend) blend_opacity_span(mode, opacity)(d, s, opacity, 120);
          if (code == kJobBlendAlpha) blend_alpha_span(mode, opacity)(d, s, opacity, 120);
          if (code == kJobBlendRule) blend_rule_span(mode, opacity)(d, s, r, 128, 40, 120);
          if (code == kJobBlendRuleAlpha) blend_rule_alpha_span(mode)(d, s, r, 128, 40, 120);
        }
        for (int n = 1; n <= 4; ++n) {
          std::vector<uint8_t> canvas = im.base;
          work_start_pool(n);
          work_hand_out(blend_job(code, im, canvas, mode, opacity), 7, 9, 0, 25, 1 << 20);
          work_stop_pool();
          EXPECT_EQ(canvas, want) << "job " << code << " mode " << mode << " opacity " << opacity << " N " << n;
        }
      }
}

TEST_F(WorkerPool, BlendJobsRefuseBandsOutsideTheirLayers) {
  Images im(7);
  struct Case {
    const char* what;
    int word;
    int32_t value;
  };
  const Case cases[] = {{"band wider than the source", 16, 40},
                        {"source x negative", 17, -1},
                        {"destination past the right", 19, 40},
                        {"negative width", 16, -5}};
  work_start_pool(2);
  for (int32_t code : {kJobBlend, kJobBlendRule}) {
    for (const Case& c : cases) {
      std::vector<uint8_t> canvas = im.base;
      WorkerJob j = blend_job(code, im, canvas, 3, 256);
      j.word[c.word] = c.value;
      work_hand_out(j, 7, 9, 0, 25, 1 << 20);
      EXPECT_EQ(canvas, im.base) << c.what;
    }
    std::vector<uint8_t> canvas = im.base;
    WorkerJob j = blend_job(code, im, canvas, 200, 9999);  // mode and opacity from a script
    j.rule_layer.height = im.sh - 1;                       // a rule of another size refuses rule jobs
    work_hand_out(j, 7, 9, 0, 25, 1 << 20);
    if (code == kJobBlendRule)
      EXPECT_EQ(canvas, im.base);
    else
      EXPECT_NE(canvas, im.base);  // drawn as mode 0 at opacity 256
  }
  work_stop_pool();
}

TEST_F(WorkerPool, BlendRowsOutsideTheLayersAreSkippedAlikeForAnyWorkerCount) {
  Images im(8);
  struct Case {
    const char* what;
    int word;
    int32_t value;
    int32_t valid_rows;  // rows 0 .. valid_rows - 1 of the band exist in both layers
  };
  for (const Case& c :
       {Case{"source rows past the end", 18, 10, 19}, Case{"destination rows past the end", 20, 40, 13}}) {
    std::vector<uint8_t> want = im.base;
    for (int32_t i = 0; i < c.valid_rows; ++i) {
      int32_t sy = (c.word == 18 ? c.value : 3) + i, dy = (c.word == 20 ? c.value : 11) + i;
      pixel_row_ops.multiply(want.data() + (dy * 61 + 20) * 4, im.src.data() + (sy * im.sw + 5) * 4, 120);
    }
    for (int n = 1; n <= 4; ++n) {
      std::vector<uint8_t> canvas = im.base;
      WorkerJob j = blend_job(kJobBlend, im, canvas, 3, 256);
      j.word[c.word] = c.value;
      work_start_pool(n);
      work_hand_out(j, 7, 9, 0, 25, 1 << 20);
      work_stop_pool();
      EXPECT_EQ(canvas, want) << c.what << " N " << n;
    }
  }
}

// A QCG file image: 56-byte header then two zlib parts.
struct Qcg {
  std::vector<uint8_t> file, pixels;
  int32_t in1 = 0, st1 = 0, in2 = 0, st2 = 0;
  Qcg(int32_t w, int32_t h) {
    std::mt19937 rng(w * 31 + h);
    pixels.resize(static_cast<size_t>(w) * h * 4);
    for (auto& b : pixels) b = static_cast<uint8_t>(rng() % 7);
    in1 = static_cast<int32_t>(pixels.size() / 2 / 4 * 4);
    in2 = static_cast<int32_t>(pixels.size()) - in1;
    std::vector<uint8_t> p1(compressBound(in1)), p2(compressBound(in2));
    uLongf l1 = p1.size(), l2 = p2.size();
    compress2(p1.data(), &l1, pixels.data(), in1, 1);
    compress2(p2.data(), &l2, pixels.data() + in1, in2, 1);
    st1 = static_cast<int32_t>(l1);
    st2 = static_cast<int32_t>(l2);
    file.assign(56, 0);
    file.insert(file.end(), p1.begin(), p1.begin() + l1);
    file.insert(file.end(), p2.begin(), p2.begin() + l2);
  }
};

WorkerJob inflate_job(const Qcg& q, std::vector<uint8_t>& out, int32_t w, int32_t h) {
  WorkerJob j;
  j.word[1] = kJobInflatePart;
  j.word[6] = q.in1;
  j.word[7] = q.st1;
  j.word[8] = q.in2;
  j.word[9] = q.st2;
  j.word[12] = w;
  j.word[13] = h;
  j.destination = out.data();
  j.destination_size = out.size();
  j.source = q.file.data();
  j.source_size = q.file.size();
  j.result = inflate_failed;  // what a worker that never ran leaves
  return j;
}

int run_inflate(int workers, const WorkerJob& j) {
  work_start_pool(workers);
  for (int k = 0; k < worker_count; ++k) {
    work_jobs[k] = j;
    work_jobs[k].word[0] = k;
  }
  int ran = work_run_batch();
  return ran;
}

TEST_F(WorkerPool, SplitInflateFillsBothPartsWithTwoOrMoreWorkers) {
  Qcg q(33, 17);
  for (int n = 1; n <= 4; ++n) {
    std::vector<uint8_t> out(q.pixels.size(), 0xEE);
    run_inflate(n, inflate_job(q, out, 33, 17));
    EXPECT_EQ(work_jobs[0].result, inflate_ok) << n;
    if (n == 1) {
      // Only worker 0 exists: part 1 alone is inflated by the pool.
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + q.in1, q.pixels.begin()));
      EXPECT_EQ(out[q.in1], 0xEE);
    } else {
      EXPECT_EQ(work_jobs[1].result, inflate_ok) << n;
      EXPECT_EQ(out, q.pixels) << n;
    }
    work_stop_pool();
  }
}

TEST_F(WorkerPool, SplitInflateReportsTheFailuresOfItsParts) {
  Qcg q(20, 10);
  struct Case {
    const char* what;
    int damaged_part;  // 0 none, 1 or 2: a byte of that part's data flipped
    int word;          // a word set to `value`, or 0
    int32_t value;
    bool fail1, fail2;
  };
  const Case cases[] = {
      {"damaged part 2", 2, 0, 0, false, true},
      {"damaged part 1", 1, 0, 0, true, false},
      {"part 1 larger than declared", 0, 6, q.in1 - 4, true, true},  // sizes no longer add up: both refuse
      {"stored sizes past the file", 0, 9, q.st2 + 1000, true, true},
      {"negative stored size", 0, 7, -1, true, true},
      {"image bigger than the buffer", 0, 13, 11, true, true},
  };
  for (const Case& c : cases) {
    Qcg damaged = q;
    if (c.damaged_part == 1) damaged.file[56 + damaged.st1 / 2] ^= 0x55;
    if (c.damaged_part == 2) damaged.file[56 + damaged.st1 + damaged.st2 / 2] ^= 0x55;
    std::vector<uint8_t> out(q.pixels.size(), 0xEE);
    WorkerJob j = inflate_job(damaged, out, 20, 10);
    if (c.word != 0) j.word[c.word] = c.value;
    run_inflate(2, j);
    EXPECT_EQ(work_jobs[0].result != inflate_ok, c.fail1) << c.what << ": " << work_jobs[0].result;
    EXPECT_EQ(work_jobs[1].result != inflate_ok, c.fail2) << c.what << ": " << work_jobs[1].result;
    work_stop_pool();
  }
}

}  // namespace
