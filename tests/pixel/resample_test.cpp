// Lanczos-2 weights: the kernel, the table layout and the degenerate sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "pixel/resample_weights.h"

namespace {

class Resample : public testing::Test {
 protected:
  void TearDown() override { resample_free_weights(); }
  static int32_t entry(int32_t tap, int32_t i) { return lanczos_weight_table[tap * lanczos_stride + i]; }
  static int64_t column_sum(int32_t i) {
    int32_t left, taps;
    resample_window(i, &left, &taps);
    int64_t sum = 0;
    for (int32_t k = 0; k < taps; ++k) sum += entry(k, i);
    return sum;
  }
};

TEST_F(Resample, Kernel) {
  EXPECT_EQ(resample_sinc(0.0), 1.0);
  EXPECT_EQ(resample_lanczos2(0.0), 1.0);
  EXPECT_NEAR(resample_lanczos2(1.0), 0.0, 1e-7);
  EXPECT_NEAR(resample_lanczos2(-1.0), 0.0, 1e-7);
  EXPECT_NE(resample_lanczos2(1.0), 0.0);  // sin of single-precision pi is not exactly 0
  EXPECT_EQ(resample_lanczos2(2.0), 0.0);
  EXPECT_EQ(resample_lanczos2(-2.5), 0.0);
  // sinc(0.5) * sinc(0.25) with pi as a single-precision value.
  const double p = 3.1415927410125732;
  EXPECT_DOUBLE_EQ(resample_lanczos2(0.5), (std::sin(p * 0.5) / (p * 0.5)) * (std::sin(p * 0.25) / (p * 0.25)));
  EXPECT_DOUBLE_EQ(resample_lanczos2(-0.5), resample_lanczos2(0.5));
}

TEST_F(Resample, ReductionWidensTheKernel) {
  ASSERT_EQ(resample_build_weights(true, 100, 7, 50, 7), 0);
  EXPECT_DOUBLE_EQ(lanczos_scale, 49.0 / 99.0);
  EXPECT_NEAR(lanczos_support, 4.0408, 1e-4);
  EXPECT_EQ(lanczos_max_taps, 9);
  EXPECT_EQ(lanczos_stride, 51);
  EXPECT_EQ(lanczos_rows, 12);
  for (int32_t i = 0; i <= 50; ++i) {
    int32_t left, taps;
    resample_window(i, &left, &taps);
    EXPECT_GE(taps, 10);
    EXPECT_LE(taps, 11);
    EXPECT_LE(taps, lanczos_rows);
    EXPECT_NEAR(column_sum(i), 65536, 700) << i;
  }
  // Position 0 sits on source pixel 0: its weight is scale * 65536.
  int32_t left, taps;
  resample_window(0, &left, &taps);
  EXPECT_EQ(entry(-left, 0), static_cast<int32_t>(1.0 / (99.0 / 49.0) * 65536.0));
}

TEST_F(Resample, EnlargementKeepsWeightsBetweenSourcePixels) {
  // 2 -> 4: scale 3; the kernel runs in source pixels with support 2.
  ASSERT_EQ(resample_build_weights(false, 9, 2, 9, 4), 0);
  EXPECT_EQ(lanczos_scale, 3.0);
  EXPECT_EQ(lanczos_support, 2.0);
  EXPECT_EQ(lanczos_inverse_scale, 1.0);
  EXPECT_EQ(lanczos_max_taps, 5);
  EXPECT_EQ(lanczos_rows, 8);
  int32_t left, taps;
  resample_window(3, &left, &taps);  // c = 1
  EXPECT_EQ(left, -1);
  EXPECT_EQ(taps, 5);
  EXPECT_EQ(entry(2, 3), 65536);  // j = 1, x = 0
  EXPECT_EQ(entry(1, 3), static_cast<int32_t>(resample_lanczos2(1.0) * 65536.0));
  // Positions between the two pixels: c = 1/3 and 2/3 get real weights whose
  // sum is about one, so a uniform image keeps its colour.
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_NEAR(column_sum(i), 65536, 3000) << i;
    resample_window(i, &left, &taps);
    int32_t nearest = i == 1 ? 0 : 1;
    EXPECT_GT(entry(nearest - left, i), 40000) << i;
  }
}

TEST_F(Resample, DegenerateSizes) {
  struct Case {
    int32_t s, d;
    double scale;
    int rc;
  };
  for (const Case& c : {Case{1, 5, 5.0, 0}, Case{1, 1, 1.0, 0}, Case{8, 1, 0.125, 0}, Case{200, 1, 0.005, 0}}) {
    ASSERT_EQ(resample_build_weights(true, c.s, 3, c.d, 3), c.rc) << c.s << "->" << c.d;
    EXPECT_DOUBLE_EQ(lanczos_scale, c.scale) << c.s << "->" << c.d;
    EXPECT_GT(lanczos_rows, 0);
    ASSERT_NE(lanczos_weight_table, nullptr);
  }
  // 8 -> 1 averages: position 0's weights, scaled by 1/8, sum to about 1/8..1.
  ASSERT_EQ(resample_build_weights(true, 8, 3, 1, 3), 0);
  EXPECT_EQ(lanczos_max_taps, static_cast<int32_t>(2 * 16.0 + 1));
  EXPECT_GT(column_sum(0), 0);
  for (int32_t bad : {0, -3}) {
    EXPECT_EQ(resample_build_weights(true, 10, 3, bad, 3), -1);
    EXPECT_EQ(lanczos_weight_table, nullptr);
    EXPECT_EQ(resample_build_weights(false, 10, bad, 10, 3), -1);
    EXPECT_EQ(lanczos_weight_table, nullptr);
  }
}

TEST_F(Resample, SecondBuildReusesOrGrowsTheBlock) {
  ASSERT_EQ(resample_build_weights(true, 100, 10, 50, 300), 0);
  const uint32_t first = lanczos_capacity;
  ASSERT_EQ(resample_build_weights(false, 100, 10, 50, 20), 0);  // 10 -> 20: smaller block
  EXPECT_EQ(lanczos_capacity, first);
  ASSERT_EQ(resample_build_weights(true, 1000, 10, 300, 20), 0);  // larger
  EXPECT_GE(lanczos_capacity, static_cast<uint32_t>(lanczos_stride * lanczos_rows * 4));
  EXPECT_NEAR(column_sum(150), 65536, 700);
}

}  // namespace
