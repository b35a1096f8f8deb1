#include "pixel/resample_weights.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

double lanczos_scale = 0;
double lanczos_support = 0;
double lanczos_inverse_scale = 0;
int32_t lanczos_max_taps = 0;
int32_t lanczos_stride = 0;
int32_t lanczos_rows = 0;
int32_t* lanczos_weight_table = nullptr;
uint32_t lanczos_capacity = 0;

namespace {
// Whether the kernel of the axis last built is evaluated in source pixels.
bool kernel_in_source_pixels = false;
}  // namespace

double resample_sinc(double x) {
  if (x == 0.0) return 1.0;
  double p = x * 3.1415927410125732;  // pi rounded to single precision
  return std::sin(p) / p;
}

double resample_lanczos2(double x) {
  double a = std::fabs(x);
  if (a >= 2.0) return 0.0;
  return resample_sinc(a) * resample_sinc(a * 0.5);
}

void resample_free_weights() {
  std::free(lanczos_weight_table);
  lanczos_weight_table = nullptr;
  lanczos_capacity = 0;
}

void resample_window(int32_t i, int32_t* left, int32_t* taps) {
  double c = i / lanczos_scale;
  int32_t l = static_cast<int32_t>(std::floor(c - lanczos_support));
  int32_t r = static_cast<int32_t>(std::ceil(c + lanczos_support));
  *left = l;
  *taps = r - l + 1;
}

int resample_build_weights(bool horizontal, int32_t source_width, int32_t source_height, int32_t dest_width,
                           int32_t dest_height) {
  const int32_t s = horizontal ? source_width : source_height;
  const int32_t d = horizontal ? dest_width : dest_height;
  if (s < 1 || d < 1) {
    resample_free_weights();
    return -1;
  }
  double scale;
  if (s == 1)
    scale = d / 1.0;
  else if (d == 1)
    scale = 1.0 / s;  // (d - 1) / (s - 1) would be 0: one averaged output instead
  else
    scale = static_cast<double>(d - 1) / (s - 1);
  lanczos_scale = scale;
  // An enlargement evaluates the kernel in source pixels (support 2, inverse
  // scale 1), so positions between two source pixels get the usual Lanczos-2
  // weights; in destination pixels they would all be 0 and come out black.
  kernel_in_source_pixels = scale > 1.0;
  lanczos_support = kernel_in_source_pixels ? 2.0 : 2.0 / scale;
  lanczos_inverse_scale = kernel_in_source_pixels ? 1.0 : 1.0 / scale;
  lanczos_max_taps = static_cast<int32_t>(2 * lanczos_support + 1);
  lanczos_stride = d + 1;
  lanczos_rows = lanczos_max_taps + 3;
  const uint64_t bytes = static_cast<uint64_t>(lanczos_stride) * lanczos_rows * 4;
  if (bytes > UINT32_MAX) {
    resample_free_weights();
    return -1;
  }
  if (lanczos_weight_table == nullptr || bytes > lanczos_capacity) {
    // A failed reallocation frees the old block rather than losing it.
    resample_free_weights();
    lanczos_weight_table = static_cast<int32_t*>(std::malloc(bytes));
    if (lanczos_weight_table == nullptr) return -1;
    lanczos_capacity = static_cast<uint32_t>(bytes);
  }
  std::memset(lanczos_weight_table, 0, bytes);
  for (int32_t i = 0; i <= d; ++i) {
    double c = i / scale;
    int32_t left, n;
    resample_window(i, &left, &n);
    if (n > lanczos_rows) n = lanczos_rows;
    for (int32_t k = 0; k < n; ++k) {
      int32_t j = left + k;
      double x = kernel_in_source_pixels ? c - j : (c - j) * scale;
      lanczos_weight_table[static_cast<int64_t>(k) * lanczos_stride + i] =
          static_cast<int32_t>(resample_lanczos2(x) / lanczos_inverse_scale * 65536.0);
    }
  }
  return 0;
}
