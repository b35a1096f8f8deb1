// The nine row jobs. Each works on the band its block names and writes only
// the destination rows of that band. The producers guarantee that every
// addressed pixel exists; the jobs still check the block against the sizes
// it carries, so a wrong block leaves rows cleared or untouched instead of
// reading or writing outside the buffers.
#include <cstdlib>
#include <cstring>

#include "core/inflate.h"
#include "pixel/blend_tables.h"
#include "pixel/row_ops.h"
#include "pixel/scale_maps.h"
#include "pixel/worker_pool.h"

#if defined(__SSE2__)
#include "pixel/simd_sse2.h"
#endif

int32_t scale_row_map[kScaleMapSize];
int32_t scale_column_map[2 * kScaleMapSize];
uint16_t scale_column_weights[kScaleMapSize][4];

namespace {

inline int32_t clamp32(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v));
}
inline int64_t floor_div64(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline uint8_t* pixel_at(uint8_t* base, int64_t row, int64_t stride, int64_t x) {
  return base + (row * stride + x) * 4;
}
inline const uint8_t* pixel_at(const uint8_t* base, int64_t row, int64_t stride, int64_t x) {
  return base + (row * stride + x) * 4;
}
inline void clear_pixels(uint8_t* row, int32_t from, int32_t to) {
  if (to > from) pixel_row_ops.zero_fill(row + static_cast<int64_t>(from) * 4, (to - from) * 4);
}

// The destination rows and columns of a scaling job, clipped to the
// destination and to the maps.
struct ScaleBand {
  int32_t width;  // destination width in pixels
  int32_t first, end;
  int32_t col0, col1;
};
bool scale_band(const WorkerJob& j, int32_t width, int32_t height, ScaleBand* b) {
  if (j.destination == nullptr || j.source == nullptr || width <= 0 || width > kScaleMapSize) return false;
  if (j.word[10] <= 0 || j.word[11] <= 0) return false;
  b->width = width;
  b->first = clamp32(j.word[2], 0, height < kScaleMapSize ? height : kScaleMapSize);
  b->end = clamp32(j.word[3], b->first, height < kScaleMapSize ? height : kScaleMapSize);
  b->col0 = clamp32(j.word[4], 0, width);
  b->col1 = clamp32(j.word[5], b->col0, width);
  return true;
}

}  // namespace

void work_job_scale_nearest(int index) {
  const WorkerJob& j = work_jobs[index];
  ScaleBand b;
  if (!scale_band(j, j.word[12], j.word[13], &b)) return;
  const int32_t stride = j.word[10], src_height = j.word[11];
  const int64_t x0 = j.word[6];
  // The columns are checked once for the band; a band whose every column
  // lies inside the source copies without checks, and a destination row
  // of the same source row as the one above it is a copy of that row.
  bool columns_ok = true;
  for (int32_t x = b.col0; x < b.col1 && columns_ok; ++x) {
    const int64_t sx = x0 + scale_column_map[x];
    columns_ok = sx >= 0 && sx < stride;
  }
  const size_t span = static_cast<size_t>(b.col1 - b.col0) * 4;
  int64_t drawn_sy = -1;  // source row of the row above, when it was drawn
  for (int32_t i = b.first; i < b.end; ++i) {
    uint8_t* row = pixel_at(j.destination, i, b.width, 0);
    clear_pixels(row, 0, b.col0);
    clear_pixels(row, b.col1, b.width);
    const int64_t sy = static_cast<int64_t>(j.word[7]) + scale_row_map[i];
    if (sy < 0 || sy >= src_height) {
      clear_pixels(row, b.col0, b.col1);
      drawn_sy = -1;
      continue;
    }
    if (sy == drawn_sy) {
      std::memcpy(row + 4 * b.col0, row - static_cast<int64_t>(b.width) * 4 + 4 * b.col0, span);
      continue;
    }
    const uint8_t* srow = pixel_at(j.source, sy, stride, 0);
    if (columns_ok) {
      for (int32_t x = b.col0; x < b.col1; ++x) std::memcpy(row + 4 * x, srow + 4 * (x0 + scale_column_map[x]), 4);
      drawn_sy = sy;
      continue;
    }
    for (int32_t x = b.col0; x < b.col1; ++x) {
      int64_t sx = x0 + scale_column_map[x];
      if (sx < 0 || sx >= stride)
        std::memset(row + 4 * x, 0, 4);
      else
        std::memcpy(row + 4 * x, srow + 4 * sx, 4);
    }
    drawn_sy = sy;
  }
}

namespace {

// Vertical placement shared by jobs 21 and 41.
struct Vertical {
  int64_t span, a, b, div;
  int32_t yi, xi;
};
Vertical vertical_of(const WorkerJob& j, int64_t div) {
  Vertical v;
  v.span = static_cast<int64_t>(j.word[9]) - j.word[7];
  v.yi = j.word[7] / 100;
  int64_t yf = (static_cast<int64_t>(j.word[7] - 100 * v.yi) * 256) / 100;
  v.xi = j.word[6] / 100;
  v.div = div == 0 ? 100 : div;
  bool shrinks = j.word[13] < v.span;
  v.a = shrinks ? yf : 0;
  v.b = shrinks ? 0 : yf;
  return v;
}

// One pixel of job 21 from the upper and lower sample rows.
inline void bilinear_pixel_scalar(uint8_t* out, const uint8_t* up, const uint8_t* low, int w, int f) {
  for (int c = 0; c < 4; ++c) {
    int top = up[c] * (256 - w) + up[4 + c] * w;
    int bottom = low[c] * (256 - w) + low[4 + c] * w;
    out[c] = static_cast<uint8_t>(((bottom * f) >> 16) + ((top * (256 - f)) >> 16));
  }
}

}  // namespace

bool work_bilinear_vector = true;  // tests switch it off to compare with the scalar form

#if defined(__SSE2__)
namespace {

// Job 21's vector form mixes each source row horizontally once, whole
// (p0 * (256 - w) + p1 * w per byte, at most 65280), and keeps the last two
// such rows of its worker: destination rows that share a sample row read it
// again instead of mixing it again.
struct MixedRows {
  uint16_t row[2][kScaleMapSize * 4];
  int64_t source_row[2];
};
MixedRows mixed_rows[kMaxWorkers];

void mix_row_whole(const uint8_t* from, int32_t c0, int32_t c1, uint16_t* out) {
  const __m128i full = simd::set16(256);
  auto weighted = [&](int32_t x) {
    __m128i w4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(scale_column_weights[x]));
    __m128i px = simd::lo16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + scale_column_map[x])));
    return _mm_mullo_epi16(px, _mm_unpacklo_epi64(_mm_sub_epi16(full, w4), w4));
  };
  int32_t x = c0;
  for (; x + 2 <= c1; x += 2) {
    const __m128i a = weighted(x), b = weighted(x + 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                     _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)));
  }
  if (x < c1) {
    const __m128i a = weighted(x);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_add_epi16(a, _mm_srli_si128(a, 8)));
  }
}

// The mixed form of source row `r` (its pixel xi at `from`); a new one
// replaces the held row `spare`.
int held_row(MixedRows& m, int64_t r, const uint8_t* from, int32_t c0, int32_t c1, int spare) {
  for (int k = 0; k < 2; ++k)
    if (m.source_row[k] == r) return k;
  mix_row_whole(from, c0, c1, m.row[spare]);
  m.source_row[spare] = r;
  return spare;
}

// floor(bottom * f / 65536) + floor(top * (256 - f) / 65536) per lane.
void mix_rows_vertical(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int f, int32_t c0, int32_t c1) {
  const __m128i vf = simd::set16(f), vif = simd::set16(256 - f);
  auto pair = [&](int32_t x) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * x));
    return _mm_add_epi16(_mm_mulhi_epu16(b, vf), _mm_mulhi_epu16(t, vif));
  };
  int32_t x = c0;
  for (; x + 4 <= c1; x += 4) simd::store(out + 4 * x, simd::pack(pair(x), pair(x + 2)));
  for (; x < c1; ++x)
    for (int c = 0; c < 4; ++c)
      out[4 * x + c] = static_cast<uint8_t>(((bottom[4 * x + c] * f) >> 16) + ((top[4 * x + c] * (256 - f)) >> 16));
}

}  // namespace
#endif

void work_job_scale_bilinear(int index) {
  const WorkerJob& j = work_jobs[index];
  ScaleBand b;
  if (!scale_band(j, j.word[12] / 100, j.word[13] / 100, &b)) return;
  const int32_t stride = j.word[10], src_height = j.word[11];
  const Vertical v = vertical_of(j, static_cast<int64_t>(j.word[13]) - 100);
  // Every sampled column must keep both sample pixels inside the row (the
  // right one may be the next row's first pixel or the buffer's spare bytes).
  bool columns_ok = true;
  for (int32_t x = b.col0; x < b.col1 && columns_ok; ++x) {
    int64_t off = static_cast<int64_t>(v.xi) * 4 + scale_column_map[x];
    columns_ok = off >= 0 && off <= static_cast<int64_t>(stride - 1) * 4 && scale_column_weights[x][0] <= 256;
  }
#if defined(__SSE2__)
  MixedRows* held = work_bilinear_vector && index >= 0 && index < kMaxWorkers ? &mixed_rows[index] : nullptr;
  if (held) held->source_row[0] = held->source_row[1] = INT64_MIN;
#endif
  for (int32_t i = b.first; i < b.end; ++i) {
    uint8_t* row = pixel_at(j.destination, i, b.width, 0);
    clear_pixels(row, 0, b.col0);
    clear_pixels(row, b.col1, b.width);
    int64_t pos = floor_div64(v.span * (256 * static_cast<int64_t>(i) + v.a), v.div) + v.b;
    int f = static_cast<int>(pos & 255);
    int64_t upper = v.yi + (pos >> 8);
    if (!columns_ok || upper < 0 || upper >= src_height) {
      clear_pixels(row, b.col0, b.col1);
      continue;
    }
    const uint8_t* up = pixel_at(j.source, upper, stride, v.xi);
    const uint8_t* low = up + static_cast<int64_t>(stride) * 4;
#if defined(__SSE2__)
    if (held) {
      // Rows advance, so the held row that is not the lower one gives way.
      const int top = held_row(*held, upper, up, b.col0, b.col1, held->source_row[0] == upper + 1 ? 1 : 0);
      const int bottom = held_row(*held, upper + 1, low, b.col0, b.col1, 1 - top);
      mix_rows_vertical(row, held->row[top], held->row[bottom], f, b.col0, b.col1);
      continue;
    }
#endif
    for (int32_t x = b.col0; x < b.col1; ++x) {
      int32_t o = scale_column_map[x];
      bilinear_pixel_scalar(row + 4 * x, up + o, low + o, scale_column_weights[x][0], f);
    }
  }
}

namespace {
// Scratch rows of job 41, one pair per worker, made when the pool starts.
uint8_t* smooth_scratch[kWorkerSlots];
}  // namespace

void work_smooth_scratch_release() {
  for (uint8_t*& p : smooth_scratch) {
    std::free(p);
    p = nullptr;
  }
}

void work_smooth_scratch_reserve(int workers) {
  for (int k = 0; k < workers && k < kWorkerSlots; ++k)
    if (smooth_scratch[k] == nullptr)
      smooth_scratch[k] = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(2) * 2 * kScaleMapSize * 4));
}

void work_job_scale_smooth(int index) {
  const WorkerJob& j = work_jobs[index];
  ScaleBand b;
  if (!scale_band(j, j.word[12] / 100, j.word[13] / 100, &b)) return;
  uint8_t* scratch = smooth_scratch[index];
  bool own_scratch = scratch == nullptr;
  if (own_scratch) scratch = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(2) * 2 * b.width * 4));
  if (scratch == nullptr) return;  // no room for the sample rows: the band is skipped
  const int32_t stride = j.word[10], src_height = j.word[11];
  const Vertical v = vertical_of(j, 2 * static_cast<int64_t>(j.word[13]) - 100);
  uint8_t* rows[2] = {scratch, scratch + static_cast<size_t>(2) * b.width * 4};
  for (int32_t i = b.first; i < b.end; ++i) {
    uint8_t* row = pixel_at(j.destination, i, b.width, 0);
    clear_pixels(row, 0, b.col0);
    clear_pixels(row, b.col1, b.width);
    for (int s = 0; s < 2; ++s) {
      int64_t pos = floor_div64(v.span * (512 * static_cast<int64_t>(i) + 256 * s + v.a), v.div) + v.b;
      int f = static_cast<int>(pos & 255);
      // The sample row is found with an arithmetic shift and kept inside the
      // source, so a reversed or oversized rectangle never reads outside it.
      int64_t upper = clamp32(v.yi + (pos >> 8), 0, src_height - 1);
      const uint8_t* up = pixel_at(j.source, upper, stride, 0);
      const uint8_t* low = up + static_cast<int64_t>(stride) * 4;
      for (int32_t k = 2 * b.col0; k < 2 * b.col1; ++k) {
        int32_t key = scale_column_map[k];
        int64_t idx = clamp32(static_cast<int64_t>(v.xi) + (key >> 8), 0, stride - 1);
        int w = key & 255;
        for (int c = 0; c < 4; ++c) {
          int top = (up[4 * idx + c] * (256 - w) + up[4 * idx + 4 + c] * w) >> 8;
          int bottom = (low[4 * idx + c] * (256 - w) + low[4 * idx + 4 + c] * w) >> 8;
          rows[s][4 * k + c] = static_cast<uint8_t>((top * (256 - f) + bottom * f) >> 8);
        }
      }
    }
    for (int32_t x = b.col0; x < b.col1; ++x)
      for (int c = 0; c < 4; ++c) {
        int a0 = rows[0][8 * x + c], a1 = rows[0][8 * x + 4 + c];
        int b0 = rows[1][8 * x + c], b1 = rows[1][8 * x + 4 + c];
        row[4 * x + c] = static_cast<uint8_t>((((a0 + b0 + 1) >> 1) + ((a1 + b1 + 1) >> 1) + 1) >> 1);
      }
  }
  if (own_scratch) std::free(scratch);
}

void work_job_box_reduce(int index) {
  const WorkerJob& j = work_jobs[index];
  const int32_t width = j.word[12], stride = j.word[10], src_height = j.word[11];
  if (j.destination == nullptr || j.source == nullptr || width <= 0 || stride <= 0) return;
  const int32_t n = stride / width;  // a zero factor would divide by zero
  if (n < 1) return;
  const int64_t x0 = j.word[6], y0 = j.word[7];
  if (x0 < 0 || x0 + static_cast<int64_t>(n) * width > stride) return;
  for (int32_t i = j.word[2] < 0 ? 0 : j.word[2]; i < j.word[3]; ++i) {
    int64_t sy = y0 + static_cast<int64_t>(n) * i;
    if (sy < 0 || sy + n > src_height) continue;
    uint8_t* row = pixel_at(j.destination, i, width, 0);
    if (n == 2) {
      pixel_row_ops.box_average(row, pixel_at(j.source, sy, stride, x0), stride, width);
      continue;
    }
    const int64_t area = static_cast<int64_t>(n) * n;
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        int64_t sum = 0;
        for (int32_t r = 0; r < n; ++r) {
          const uint8_t* p = pixel_at(j.source, sy + r, stride, x0 + static_cast<int64_t>(n) * x);
          for (int32_t q = 0; q < n; ++q) sum += p[4 * q + c];
        }
        row[4 * x + c] = static_cast<uint8_t>(sum / area);
      }
  }
}

namespace {

// The columns of a blend job, checked against both layers (and the rule
// layer, which has the source's size). Rows are checked one by one, so a
// band reaching past a layer draws the same rows whatever the worker count.
bool blend_columns_fit(const WorkerJob& j, bool with_rule) {
  const WorkLayer &d = j.dst_layer, &s = j.src_layer;
  const int64_t width = j.word[16], sx = j.word[17], dx = j.word[19];
  if (d.pixels == nullptr || s.pixels == nullptr || width <= 0 || width > kScaleMapSize) return false;
  if (sx < 0 || sx + width > s.width || dx < 0 || dx + width > d.width) return false;
  if (with_rule) {
    const WorkLayer& r = j.rule_layer;
    if (r.pixels == nullptr || r.width != s.width || r.height != s.height) return false;
  }
  return true;
}

enum class Weighting { plain_or_opacity, rule, alpha, rule_alpha };

template <Weighting W>
void blend_job(int index) {
  const WorkerJob& j = work_jobs[index];
  constexpr bool with_rule = W == Weighting::rule || W == Weighting::rule_alpha;
  if (!blend_columns_fit(j, with_rule)) return;
  const WorkLayer &d = j.dst_layer, &s = j.src_layer, &r = j.rule_layer;
  const int32_t o = blend_clamp_opacity(s.opacity);
  const int32_t n = j.word[16] * 4;
  BlendSpanFn span = nullptr;
  BlendRuleSpanFn rule_span = nullptr;
  if constexpr (W == Weighting::plain_or_opacity) span = blend_opacity_span(s.blend_mode, o);
  if constexpr (W == Weighting::alpha) span = blend_alpha_span(s.blend_mode, o);
  if constexpr (W == Weighting::rule) rule_span = blend_rule_span(s.blend_mode, o);
  if constexpr (W == Weighting::rule_alpha) rule_span = blend_rule_alpha_span(s.blend_mode);
  for (int64_t i = j.word[7]; i < j.word[9]; ++i) {
    const int64_t sy = j.word[18] + i, dy = j.word[20] + i;
    if (sy < 0 || sy >= s.height || dy < 0 || dy >= d.height) continue;
    uint8_t* drow = pixel_at(d.pixels, j.word[20] + i, d.width, j.word[19]);
    const uint8_t* srow = pixel_at(s.pixels, j.word[18] + i, s.width, j.word[17]);
    if constexpr (with_rule)
      rule_span(drow, srow, pixel_at(r.pixels, j.word[18] + i, r.width, j.word[17]), s.rule_level, s.vagueness, n);
    else
      span(drow, srow, o, n);
  }
}

}  // namespace

void work_job_blend(int index) { blend_job<Weighting::plain_or_opacity>(index); }
void work_job_blend_rule(int index) { blend_job<Weighting::rule>(index); }
void work_job_blend_alpha(int index) { blend_job<Weighting::alpha>(index); }
void work_job_blend_rule_alpha(int index) { blend_job<Weighting::rule_alpha>(index); }

void work_job_inflate_part(int index) {
  // Workers 0 and 1 inflate part 1 and part 2; the others have nothing to do.
  if (index > 1) return;
  WorkerJob& j = work_jobs[index];
  const int64_t inflated1 = j.word[6], stored1 = j.word[7], inflated2 = j.word[8], stored2 = j.word[9];
  const int64_t image = static_cast<int64_t>(j.word[12]) * j.word[13] * 4;
  // The parts must fill exactly the image, fit the buffer and lie inside the
  // file; a part that inflates to fewer bytes than declared fails too.
  if (j.destination == nullptr || j.source == nullptr || inflated1 < 0 || stored1 < 0 || inflated2 < 0 || stored2 < 0 ||
      j.word[12] < 0 || j.word[13] < 0 || inflated1 + inflated2 != image ||
      static_cast<uint64_t>(image) > j.destination_size ||
      static_cast<uint64_t>(56 + stored1 + stored2) > j.source_size) {
    j.result = inflate_bad_data;
    return;
  }
  uint8_t* out = j.destination + (index == 0 ? 0 : inflated1);
  const uint8_t* in = j.source + 56 + (index == 0 ? 0 : stored1);
  j.result = util_inflate(out, static_cast<size_t>(index == 0 ? inflated1 : inflated2), in,
                          static_cast<size_t>(index == 0 ? stored1 : stored2));
}
