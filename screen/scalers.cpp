#include "screen/scalers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "pixel/row_ops.h"
#include "pixel/scale_maps.h"
#include "pixel/worker_pool.h"

#if defined(__SSE2__)
#include "pixel/simd_sse2.h"
#endif

uint8_t scale_sharpen_horizontal[256];
uint8_t scale_sharpen_vertical[256];

namespace {

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void build_sharpen_tables() {
  static bool built = false;
  if (built) return;
  for (int f = 0; f < 256; ++f) {
    const double v = std::trunc((f - 128) * 1.25 + 128);
    scale_sharpen_horizontal[f] = scale_sharpen_vertical[f] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  built = true;
}

// The fraction (low 8 bits) of a position replaced by its table entry.
int32_t sharpened(int32_t position, const uint8_t* table) {
  return static_cast<int32_t>((static_cast<uint32_t>(position) & ~255u) | table[position & 255]);
}

// The valid destination indices [first, end): scanning upward, an index
// whose source index lies before 0 moves the start past it, and the first
// at or beyond the source size ends the range.
struct Range {
  int32_t first = 0, end = 0;
  bool empty() const { return end <= first; }
};
template <class SourceIndex>
Range valid_range(int32_t count, int32_t source_size, SourceIndex source_index) {
  Range r{0, count};
  for (int32_t j = 0; j < count; ++j) {
    const int64_t s = source_index(j);
    if (s < 0) {
      r.first = j + 1;
    } else if (s >= source_size) {
      r.end = j;
      break;
    }
  }
  if (r.first > r.end) r.first = r.end;
  return r;
}

void clear_rows(uint8_t* dst, int32_t dw, int32_t from, int32_t to) {
  for (int32_t j = from; j < to; ++j) pixel_row_ops.zero_fill(dst + static_cast<int64_t>(j) * dw * 4, dw * 4);
}
void clear_columns(uint8_t* row, int32_t from, int32_t to) {
  if (to > from) pixel_row_ops.zero_fill(row + static_cast<int64_t>(from) * 4, (to - from) * 4);
}

// Clears the destination rows outside the valid range, or every row when no
// row or no column is valid; false when nothing is left to draw.
bool clear_invalid_rows(uint8_t* dst, int32_t dw, int32_t dh, const Range& rows, const Range& columns) {
  if (rows.empty() || columns.empty()) {
    clear_rows(dst, dw, 0, dh);
    return false;
  }
  clear_rows(dst, dw, 0, rows.first);
  clear_rows(dst, dw, rows.end, dh);
  return true;
}

// Hands the valid rows to the workers: job `code` over the valid columns,
// with the source place (words 6 to 9), the source size and the
// destination's extent (words 12 and 13) as the scaler gives them.
void hand_out(int32_t code, const Range& rows, const Range& columns, const int32_t (&place)[4], int32_t sw, int32_t sh,
              int32_t across, int32_t down, uint8_t* dst, const uint8_t* src, int32_t dw) {
  WorkerJob job;
  job.word[1] = code;
  job.word[4] = columns.first;
  job.word[5] = columns.end;
  for (int k = 0; k < 4; ++k) job.word[6 + k] = place[k];
  job.word[10] = sw;
  job.word[11] = sh;
  job.word[12] = across;
  job.word[13] = down;
  job.destination = dst;
  job.source = src;
  work_hand_out(job, 2, 3, rows.first, rows.end - rows.first, int64_t{rows.end - rows.first} * dw);
}

bool destination_ok(const uint8_t* dst, int32_t dw, int32_t dh) {
  return dst != nullptr && dw >= 1 && dh >= 1 && dw <= kScaleMapSize && dh <= kScaleMapSize;
}

// One axis of the bilinear maps: start s0 and end s1 in 1/100 pixel over a
// destination extent D in 1/100 pixel.
struct Axis {
  int32_t p = 0;  // integer start
  int64_t offset = 0, base = 0, span = 0, div = 100;
};
Axis axis_of(int32_t s0, int32_t s1, int32_t extent) {
  Axis a;
  a.p = s0 / 100;
  const int64_t f = ((int64_t{s0} - int64_t{a.p} * 100) * 256) / 100;
  a.span = int64_t{s1} - s0;
  const int64_t b = int64_t{extent} - 100;
  a.div = b == 0 ? 100 : b;
  // Enlarging starts at the start fraction; reducing spreads it.
  if (extent >= a.span)
    a.offset = f;
  else
    a.base = f;
  return a;
}
// Position of destination index k in 1/256 pixel relative to p: the first
// and last indices sit on the start and the end.
int32_t position_of(const Axis& a, int64_t k) { return clamp32(a.offset + a.span * (a.base + 256 * k) / a.div); }

// Both bilinear forms: the maps of sharpened positions, their valid ranges.
struct BilinearMaps {
  Axis x, y;
  Range rows, columns;
};
BilinearMaps bilinear_maps(const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw, int32_t sh,
                           int32_t dw100, int32_t dh100) {
  build_sharpen_tables();
  BilinearMaps m;
  m.x = axis_of(x0, x1, dw100);
  m.y = axis_of(y0, y1, dh100);
  const int32_t dw = dw100 / 100, dh = dh100 / 100;
  for (int32_t i = 0; i < dw; ++i) scale_column_map[i] = sharpened(position_of(m.x, i), scale_sharpen_horizontal);
  for (int32_t j = 0; j < dh; ++j) scale_row_map[j] = sharpened(position_of(m.y, j), scale_sharpen_vertical);
  if (src == nullptr) sw = sh = 0;
  m.rows = valid_range(dh, sh, [&](int32_t j) { return int64_t{m.y.p} + (scale_row_map[j] >> 8); });
  m.columns = valid_range(dw, sw, [&](int32_t i) { return int64_t{m.x.p} + (scale_column_map[i] >> 8); });
  return m;
}

// Work space of the single-thread bilinear scaler (frame-tick thread only):
// the horizontally mixed source rows it holds, by source row, and per
// column the left sample's offset and the weight pair.
struct BilinearScratch {
  uint16_t mixed[2][kScaleMapSize * 4];
  int64_t mixed_row[2];
  int32_t offset[kScaleMapSize];
  uint16_t weights[kScaleMapSize][8];  // 256 - w four times, then w four times
};
BilinearScratch scratch;

// Source row `row` mixed horizontally for columns [c0, c1):
// (P[x] * (256 - w) + P[x + 1] * w) >> 8 per byte.
void mix_row(const uint8_t* row, int32_t c0, int32_t c1, uint16_t* out) {
  int32_t x = c0;
#if defined(__SSE2__)
  for (; x + 2 <= c1; x += 2) {
    __m128i a = simd::lo16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + scratch.offset[x])));
    __m128i b = simd::lo16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + scratch.offset[x + 1])));
    a = _mm_mullo_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch.weights[x])));
    b = _mm_mullo_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch.weights[x + 1])));
    __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_srli_epi16(sum, 8));
  }
#endif
  for (; x < c1; ++x) {
    const uint8_t* p = row + scratch.offset[x];
    const int w = scratch.weights[x][4];
    for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<uint16_t>((p[c] * (256 - w) + p[4 + c] * w) >> 8);
  }
}

// The mixed form of source row `row`, from the two held rows when it is one
// of them; a new one replaces the held row `spare`.
int mixed_row(const uint8_t* src, int32_t sw, int64_t row, int32_t c0, int32_t c1, int spare) {
  for (int k = 0; k < 2; ++k)
    if (scratch.mixed_row[k] == row) return k;
  mix_row(src + row * sw * 4, c0, c1, scratch.mixed[spare]);
  scratch.mixed_row[spare] = row;
  return spare;
}

// (top * (256 - wy) + bottom * wy) >> 8 per byte, for columns [c0, c1).
void mix_vertical(uint8_t* out, const uint16_t* top, const uint16_t* bottom, int wy, int32_t c0, int32_t c1) {
  int32_t x = c0;
#if defined(__SSE2__)
  const __m128i vy = simd::set16(wy), viy = simd::set16(256 - wy);
  for (; x + 4 <= c1; x += 4) {
    auto lane = [&](int32_t at) {
      __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * at));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * at));
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, viy), _mm_mullo_epi16(b, vy)), 8);
    };
    simd::store(out + 4 * x, simd::pack(lane(x), lane(x + 2)));
  }
#endif
  for (; x < c1; ++x)
    for (int c = 0; c < 4; ++c)
      out[4 * x + c] = static_cast<uint8_t>((top[4 * x + c] * (256 - wy) + bottom[4 * x + c] * wy) >> 8);
}

}  // namespace

void scr_scale_nearest(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw,
                       int32_t sh, int32_t dw, int32_t dh) {
  if (!destination_ok(dst, dw, dh)) return;
  // Steps and positions in 64 bits: a rectangle of any size steps exactly.
  const int64_t step_x = ((int64_t{x1} - x0 + 1) * 65536) / dw;
  const int64_t step_y = ((int64_t{y1} - y0 + 1) * 65536) / dh;
  for (int32_t i = 0; i < dw; ++i) scale_column_map[i] = clamp32((i * step_x) >> 16);
  for (int32_t j = 0; j < dh; ++j) scale_row_map[j] = clamp32((j * step_y) >> 16);
  if (src == nullptr) sw = sh = 0;
  const Range rows = valid_range(dh, sh, [&](int32_t j) { return int64_t{y0} + scale_row_map[j]; });
  const Range cols = valid_range(dw, sw, [&](int32_t i) { return int64_t{x0} + scale_column_map[i]; });
  if (!clear_invalid_rows(dst, dw, dh, rows, cols)) return;
  // Words 8 and 9 are not set.
  hand_out(kJobScaleNearest, rows, cols, {x0, y0, 0, 0}, sw, sh, dw, dh, dst, src, dw);
}

void scr_scale_bilinear(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw,
                        int32_t sh, int32_t dw100, int32_t dh100) {
  const int32_t dw = dw100 / 100, dh = dh100 / 100;
  if (!destination_ok(dst, dw, dh)) return;
  const BilinearMaps m = bilinear_maps(src, x0, y0, x1, y1, sw, sh, dw100, dh100);
  if (!clear_invalid_rows(dst, dw, dh, m.rows, m.columns)) return;
  const int32_t c0 = m.columns.first, c1 = m.columns.end;
  for (int32_t x = c0; x < c1; ++x) {
    const int32_t pos = scale_column_map[x];
    scratch.offset[x] = (m.x.p + (pos >> 8)) * 4;
    const uint16_t w = static_cast<uint16_t>(pos & 255);
    for (int c = 0; c < 4; ++c) {
      scratch.weights[x][c] = static_cast<uint16_t>(256 - w);
      scratch.weights[x][4 + c] = w;
    }
  }
  scratch.mixed_row[0] = scratch.mixed_row[1] = INT64_MIN;
  for (int32_t j = m.rows.first; j < m.rows.end; ++j) {
    uint8_t* row = dst + int64_t{j} * dw * 4;
    clear_columns(row, 0, c0);
    clear_columns(row, c1, dw);
    // The vertical weight is the unsharpened fraction.
    const int wy = position_of(m.y, j) & 255;
    const int64_t cy = int64_t{m.y.p} + (scale_row_map[j] >> 8);
    // Rows advance, so the held row that is not the lower one gives way.
    const int top = mixed_row(src, sw, cy, c0, c1, scratch.mixed_row[0] == cy + 1 ? 1 : 0);
    const int bottom = mixed_row(src, sw, cy + 1, c0, c1, 1 - top);
    mix_vertical(row, scratch.mixed[top], scratch.mixed[bottom], wy, c0, c1);
  }
}

void scr_scale_bilinear_mt(uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sw,
                           int32_t sh, int32_t dw100, int32_t dh100) {
  const int32_t dw = dw100 / 100, dh = dh100 / 100;
  if (!destination_ok(dst, dw, dh)) return;
  const BilinearMaps m = bilinear_maps(src, x0, y0, x1, y1, sw, sh, dw100, dh100);
  if (!clear_invalid_rows(dst, dw, dh, m.rows, m.columns)) return;
  // The column map becomes the left sample's byte offset from pixel p, and
  // the weights the sharpened fraction.
  for (int32_t i = 0; i < dw; ++i) {
    const int32_t pos = scale_column_map[i];
    const uint16_t w = static_cast<uint16_t>(pos & 255);
    scale_column_map[i] = (pos >> 8) * 4;
    for (uint16_t& v : scale_column_weights[i]) v = w;
  }
  hand_out(kJobScaleBilinear, m.rows, m.columns, {x0, y0, x1, y1}, sw, sh, dw100, dh100, dst, src, dw);
}
