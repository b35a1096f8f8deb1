// The three CPU scalers: their maps and pixels for small sizes worked out by
// hand (enlarging, reducing, a start fraction, a one-pixel destination,
// rectangles partly outside the source), each bilinear form against its own
// formula over many geometries, the same bytes with 1 to 4 workers, and
// sizes and rectangles that must not reach outside any buffer.
#include "screen/scalers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/row_ops.h"
#include "pixel/scale_maps.h"
#include "pixel/worker_pool.h"

namespace {

// A source of w x h pixels with the spare row and four spare bytes every
// engine buffer has (zeroed).
struct Source {
  int32_t w, h;
  std::vector<uint8_t> bytes;
  Source(int32_t width, int32_t height, uint32_t seed = 1)
      : w(width), h(height), bytes(static_cast<size_t>(width) * 4 * (height + 1) + 4, 0) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < static_cast<size_t>(w) * h * 4; ++i) bytes[i] = static_cast<uint8_t>(rng());
  }
  uint8_t* data() { return bytes.data(); }
  // Byte c of the pixel at (x, y) as a reader of the whole buffer sees it.
  int at(int64_t x, int64_t y, int c) const { return bytes[static_cast<size_t>((y * w + x) * 4 + c)]; }
  uint32_t pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + (static_cast<size_t>(y) * w + x) * 4, 4);
    return v;
  }
};

// A destination of w x h pixels between two guard areas.
struct Dest {
  int32_t w, h;
  std::vector<uint8_t> bytes;
  static constexpr size_t kGuard = 64;
  Dest(int32_t width, int32_t height, uint8_t fill = 0xA5)
      : w(width), h(height), bytes(static_cast<size_t>(width) * height * 4 + 2 * kGuard, fill) {}
  uint8_t* data() { return bytes.data() + kGuard; }
  int at(int32_t x, int32_t y, int c) const { return bytes[kGuard + (static_cast<size_t>(y) * w + x) * 4 + c]; }
  uint32_t pixel(int32_t x, int32_t y) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + kGuard + (static_cast<size_t>(y) * w + x) * 4, 4);
    return v;
  }
  bool guards_intact(uint8_t fill = 0xA5) const {
    for (size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != fill || bytes[bytes.size() - 1 - i] != fill) return false;
    return true;
  }
};

int sharpen_formula(int f) { return std::clamp(static_cast<int>(std::trunc((f - 128) * 1.25 + 128)), 0, 255); }

// One axis of the bilinear placement, as written: integer start, start
// fraction, span, divisor, and where enlarging and reducing put the fraction.
struct RefAxis {
  int64_t p, f, span, div, offset, base;
  RefAxis(int32_t s0, int32_t s1, int32_t extent) {
    p = s0 / 100;
    f = ((s0 - p * 100) * 256) / 100;
    span = int64_t{s1} - s0;
    div = extent - 100 == 0 ? 100 : extent - 100;
    offset = extent >= span ? f : 0;
    base = extent >= span ? 0 : f;
  }
  int64_t pos(int64_t k) const { return offset + span * (base + 256 * k) / div; }
  int64_t sharp(int64_t k) const { return (pos(k) & ~int64_t{255}) | sharpen_formula(static_cast<int>(pos(k) & 255)); }
};

// The valid destination indices of a map of source indices.
template <class F>
std::pair<int32_t, int32_t> ref_range(int32_t n, int32_t size, F index) {
  int32_t first = 0, end = n;
  for (int32_t j = 0; j < n; ++j) {
    if (index(j) < 0)
      first = j + 1;
    else if (index(j) >= size) {
      end = j;
      break;
    }
  }
  return {std::min(first, end), end};
}

struct Geometry {
  int32_t x0, y0, x1, y1, dw100, dh100;
};

// Both bilinear forms: the axes, and the valid columns and rows of the
// maps of sharpened positions.
struct RefPlacement {
  int32_t dw, dh;
  RefAxis ax, ay;
  std::pair<int32_t, int32_t> cols, rows;
  RefPlacement(const Source& s, const Geometry& g)
      : dw(g.dw100 / 100), dh(g.dh100 / 100), ax(g.x0, g.x1, g.dw100), ay(g.y0, g.y1, g.dh100) {
    cols = ref_range(dw, s.w, [&](int32_t i) { return ax.p + (ax.sharp(i) >> 8); });
    rows = ref_range(dh, s.h, [&](int32_t j) { return ay.p + (ay.sharp(j) >> 8); });
  }
  // A picture whose valid pixels come from pixel(i, j, c), the rest 0.
  template <class F>
  std::vector<uint8_t> picture(F pixel) const {
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4, 0);
    for (int32_t j = rows.first; j < rows.second && cols.first < cols.second; ++j)
      for (int32_t i = cols.first; i < cols.second; ++i)
        for (int c = 0; c < 4; ++c)
          out[(static_cast<size_t>(j) * dw + i) * 4 + c] = static_cast<uint8_t>(pixel(i, j, c));
    return out;
  }
};

// The single-thread form: top and bottom shifted by 8 first, the vertical
// weight unsharpened.
std::vector<uint8_t> ref_bilinear(const Source& s, const Geometry& g) {
  const RefPlacement p(s, g);
  return p.picture([&](int32_t i, int32_t j, int c) {
    const int64_t cx = p.ax.p + (p.ax.sharp(i) >> 8), cy = p.ay.p + (p.ay.sharp(j) >> 8);
    const int wx = static_cast<int>(p.ax.sharp(i) & 255), wy = static_cast<int>(p.ay.pos(j) & 255);
    const int top = (s.at(cx, cy, c) * (256 - wx) + s.at(cx + 1, cy, c) * wx) >> 8;
    const int bottom = (s.at(cx, cy + 1, c) * (256 - wx) + s.at(cx + 1, cy + 1, c) * wx) >> 8;
    return (top * (256 - wy) + bottom * wy) >> 8;
  });
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// The worker form: the job recomputes the row position with a floor (a row
// outside the source stays clear), keeps top and bottom whole and rounds
// each half down on its own.
std::vector<uint8_t> ref_bilinear_workers(const Source& s, const Geometry& g) {
  const RefPlacement p(s, g);
  const int64_t a = g.dh100 < p.ay.span ? p.ay.f : 0, b = g.dh100 < p.ay.span ? 0 : p.ay.f;
  return p.picture([&](int32_t i, int32_t j, int c) {
    const int64_t pos = floor_div(p.ay.span * (256 * j + a), p.ay.div) + b;
    const int64_t cy = p.ay.p + (pos >> 8), cx = p.ax.p + (p.ax.sharp(i) >> 8);
    if (cy < 0 || cy >= s.h) return 0;
    const int f = static_cast<int>(pos & 255), w = static_cast<int>(p.ax.sharp(i) & 255);
    const int top = s.at(cx, cy, c) * (256 - w) + s.at(cx + 1, cy, c) * w;
    const int bottom = s.at(cx, cy + 1, c) * (256 - w) + s.at(cx + 1, cy + 1, c) * w;
    return (bottom * f >> 16) + (top * (256 - f) >> 16);
  });
}

// Nearest by its maps: 16.16 steps, source (x0 + map, y0 + map).
std::vector<uint8_t> ref_nearest(const Source& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dw,
                                 int32_t dh) {
  const int64_t sx = ((int64_t{x1} - x0 + 1) * 65536) / dw, sy = ((int64_t{y1} - y0 + 1) * 65536) / dh;
  auto cols = ref_range(dw, s.w, [&](int32_t i) { return x0 + ((i * sx) >> 16); });
  auto rows = ref_range(dh, s.h, [&](int32_t j) { return y0 + ((j * sy) >> 16); });
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4, 0);
  for (int32_t j = rows.first; j < rows.second && cols.first < cols.second; ++j)
    for (int32_t i = cols.first; i < cols.second; ++i)
      for (int c = 0; c < 4; ++c)
        out[(static_cast<size_t>(j) * dw + i) * 4 + c] =
            static_cast<uint8_t>(s.at(x0 + ((i * sx) >> 16), y0 + ((j * sy) >> 16), c));
  return out;
}

std::vector<uint8_t> picture(const Dest& d) {
  return std::vector<uint8_t>(d.bytes.begin() + Dest::kGuard, d.bytes.end() - Dest::kGuard);
}

// Index and channel of the first difference, or "".
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t width) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel (" + std::to_string(i / 4 % width) + ", " + std::to_string(i / 4 / width) + ") byte " +
             std::to_string(i % 4) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
  return "";
}

class Scalers : public ::testing::TestWithParam<int> {
 protected:
  int64_t saved_inline = 0;
  void SetUp() override {
    pix_init_row_ops(true, true);
    saved_inline = work_inline_pixels;
    // Every batch goes to the workers, however small.
    work_inline_pixels = 0;
    work_stop_pool();
    ASSERT_TRUE(work_start_pool(GetParam()));
  }
  void TearDown() override {
    work_stop_pool();
    work_inline_pixels = saved_inline;
  }
};

TEST(SharpeningTable, EntriesFollowTheFormula) {
  Source s(2, 1);
  Dest d(4, 1);
  scr_scale_bilinear(d.data(), s.data(), 0, 0, 100, 0, 2, 1, 400, 100);  // builds the tables
  const std::vector<std::pair<int, int>> cases = {{0, 0},     {26, 0},    {27, 1},    {85, 74},
                                                  {128, 128}, {170, 180}, {230, 255}, {255, 255}};
  for (auto [f, want] : cases) {
    EXPECT_EQ(scale_sharpen_horizontal[f], want) << f;
    EXPECT_EQ(scale_sharpen_vertical[f], want) << f;
  }
  for (int f = 0; f < 256; ++f) EXPECT_EQ(scale_sharpen_horizontal[f], sharpen_formula(f)) << f;
}

TEST_P(Scalers, NearestMapsAndPixelsByHand) {
  // 4 columns enlarged to 6: step 4 * 65536 / 6 = 43690, columns 0 0 1 1 2 3.
  Source s(4, 2);
  Dest d(6, 2);
  scr_scale_nearest(d.data(), s.data(), 0, 0, 3, 1, 4, 2, 6, 2);
  const int32_t enlarged[] = {0, 0, 1, 1, 2, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(scale_column_map[i], enlarged[i]) << i;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(d.at(i, 1, c), s.at(enlarged[i], 1, c)) << i;
  }
  // 5 rows reduced to 2: step 163840, rows 0 and 2.
  Source tall(1, 5);
  Dest two(1, 2);
  scr_scale_nearest(two.data(), tall.data(), 0, 0, 0, 4, 1, 5, 1, 2);
  EXPECT_EQ(scale_row_map[0], 0);
  EXPECT_EQ(scale_row_map[1], 2);
  EXPECT_EQ(two.pixel(0, 1), tall.pixel(0, 2));
  // A one-pixel destination samples the rectangle's first pixel.
  Dest one(1, 1);
  scr_scale_nearest(one.data(), s.data(), 2, 1, 3, 1, 4, 2, 1, 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(one.at(0, 0, c), s.at(2, 1, c));
  EXPECT_TRUE(d.guards_intact() && two.guards_intact() && one.guards_intact());
}

TEST_P(Scalers, NearestRectanglesPartlyOutsideClearThatSide) {
  Source s(4, 3);
  struct Case {
    int32_t x0, y0, x1, y1, dw, dh;
    int32_t first_col, end_col, first_row, end_row;  // what stays drawn
  };
  const std::vector<Case> cases = {
      {-2, 0, 3, 2, 6, 3, 2, 6, 0, 3},   // two columns left of the source
      {0, -1, 3, 2, 4, 4, 0, 4, 1, 4},   // one row above
      {2, 0, 5, 2, 4, 3, 0, 2, 0, 3},    // past the right edge: the range ends there
      {0, 1, 3, 4, 4, 4, 0, 4, 0, 2},    // past the bottom
      {-1, -1, 4, 3, 6, 5, 1, 5, 1, 4},  // around the whole source
  };
  for (const Case& c : cases) {
    Dest d(c.dw, c.dh);
    scr_scale_nearest(d.data(), s.data(), c.x0, c.y0, c.x1, c.y1, s.w, s.h, c.dw, c.dh);
    EXPECT_EQ(first_difference(picture(d), ref_nearest(s, c.x0, c.y0, c.x1, c.y1, c.dw, c.dh), c.dw), "") << c.x0;
    for (int32_t y = 0; y < c.dh; ++y)
      for (int32_t x = 0; x < c.dw; ++x) {
        const bool drawn = x >= c.first_col && x < c.end_col && y >= c.first_row && y < c.end_row;
        if (!drawn) {
          EXPECT_EQ(d.pixel(x, y), 0u) << c.x0 << " " << x << "," << y;
        }
      }
    EXPECT_TRUE(d.guards_intact());
  }
}

TEST_P(Scalers, BilinearMapsByHand) {
  Source s(5, 5);
  struct Case {
    const char* what;
    int32_t x0, x1, extent;
    std::vector<int32_t> positions;  // the single-thread column map: sharpened positions
  };
  const std::vector<Case> cases = {
      // 2 pixels to 4: divisor 300, positions 0, 85, 170, 256; fractions 85
      // and 170 sharpen to 74 and 180.
      {"enlarging", 0, 100, 400, {0, 74, 180, 256}},
      // 5 pixels to 2: divisor 100, positions 0 and 1024.
      {"reducing", 0, 400, 200, {0, 1024}},
      // From 1.5 to 3.5 over 3 pixels: fraction 128 first, then whole steps.
      {"start fraction", 150, 350, 300, {128, 384, 640}},
      // Reducing puts the fraction into the product: 400 * (128 + 256k) / 100.
      {"reducing from a fraction", 150, 550, 200, {512, 1536}},
      // One pixel: divisor 100, the start position.
      {"one pixel", 250, 300, 100, {128}},
  };
  for (const Case& c : cases) {
    Dest d(c.extent / 100, 1);
    scr_scale_bilinear(d.data(), s.data(), c.x0, 0, c.x1, 0, s.w, s.h, c.extent, 100);
    for (size_t i = 0; i < c.positions.size(); ++i) EXPECT_EQ(scale_column_map[i], c.positions[i]) << c.what << i;
    // The worker form keeps byte offsets from pixel x0 / 100 and the weights.
    scr_scale_bilinear_mt(d.data(), s.data(), c.x0, 0, c.x1, 0, s.w, s.h, c.extent, 100);
    for (size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(scale_column_map[i], (c.positions[i] >> 8) * 4) << c.what << i;
      for (uint16_t w : scale_column_weights[i]) EXPECT_EQ(w, c.positions[i] & 255) << c.what << i;
    }
  }
}

TEST_P(Scalers, BilinearPixelsByHand) {
  // One source row 0, 200 (then the next row's first pixel, 0) to four
  // pixels: weights 0, 74, 180 and the last pixel on 200; one destination
  // row samples row 0 with no vertical weight.
  Source s(2, 1);
  for (int c = 0; c < 4; ++c) {
    s.bytes[static_cast<size_t>(c)] = 0;
    s.bytes[static_cast<size_t>(4 + c)] = 200;
  }
  Dest st(4, 1), mt(4, 1);
  scr_scale_bilinear(st.data(), s.data(), 0, 0, 100, 0, 2, 1, 400, 100);
  scr_scale_bilinear_mt(mt.data(), s.data(), 0, 0, 100, 0, 2, 1, 400, 100);
  // (200 * 74) >> 8 = 57, (200 * 180) >> 8 = 140; the worker form gives
  // floor(200 * 74 * 256 / 65536) alike here.
  const int want[] = {0, 57, 140, 200};
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(st.at(x, 0, c), want[x]) << x;
      EXPECT_EQ(mt.at(x, 0, c), want[x]) << x;
    }
  // Vertically the weight is not sharpened: 2 rows to 4 sample rows 0, 85,
  // 170 and 256 of the way, 0 above 200.
  Source col(1, 2);
  for (int c = 0; c < 4; ++c) {
    col.bytes[static_cast<size_t>(c)] = 0;
    col.bytes[static_cast<size_t>(4 + c)] = 200;
  }
  Dest down(1, 4);
  scr_scale_bilinear(down.data(), col.data(), 0, 0, 0, 100, 1, 2, 100, 400);
  const int want_down[] = {0, (200 * 85) >> 8, (200 * 170) >> 8, 200};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(down.at(0, y, 0), want_down[y]) << y;
}

TEST_P(Scalers, EachBilinearFormFollowsItsOwnFormula) {
  const std::vector<Geometry> geometries = {
      {0, 0, 100 * 31 - 100, 100 * 17 - 100, 100 * 75, 100 * 40},  // enlarging, as the presentation asks
      {0, 0, 100 * 31 - 100, 100 * 17 - 100, 100 * 12, 100 * 7},   // reducing
      {0, 0, 100 * 31 - 100, 100 * 17 - 100, 100 * 31, 100 * 17},  // 1:1
      {37, 251, 2533, 1410, 4321, 2999},                           // fractions everywhere
      {-250, -120, 3300, 1900, 5000, 3000},                        // partly outside on every side
      {500, 300, 800, 600, 100, 100},                              // one pixel
      {0, 0, 3000, 1600, 150, 130},                                // extents that are no whole pixel count
  };
  Source s(31, 17, 5);
  for (const Geometry& g : geometries) {
    Dest st(g.dw100 / 100, g.dh100 / 100), mt(g.dw100 / 100, g.dh100 / 100);
    scr_scale_bilinear(st.data(), s.data(), g.x0, g.y0, g.x1, g.y1, s.w, s.h, g.dw100, g.dh100);
    scr_scale_bilinear_mt(mt.data(), s.data(), g.x0, g.y0, g.x1, g.y1, s.w, s.h, g.dw100, g.dh100);
    EXPECT_EQ(first_difference(picture(st), ref_bilinear(s, g), st.w), "") << g.x0 << " " << g.dw100;
    EXPECT_EQ(first_difference(picture(mt), ref_bilinear_workers(s, g), mt.w), "") << g.x0 << " " << g.dw100;
    EXPECT_TRUE(st.guards_intact() && mt.guards_intact());
  }
  // The two forms round differently, so they are not the same scaler.
  Dest st(75, 40), mt(75, 40);
  scr_scale_bilinear(st.data(), s.data(), 0, 0, 3000, 1600, s.w, s.h, 7500, 4000);
  scr_scale_bilinear_mt(mt.data(), s.data(), 0, 0, 3000, 1600, s.w, s.h, 7500, 4000);
  EXPECT_NE(first_difference(picture(st), picture(mt), 75), "");
}

// Every scaler gives the same bytes with any number of workers; the
// results of one worker are the reference.
TEST(ScalerWorkers, OneToFourWorkersGiveTheSameBytes) {
  pix_init_row_ops(true, true);
  const int64_t saved = work_inline_pixels;
  work_inline_pixels = 0;
  Source s(97, 61, 9);
  std::vector<std::vector<uint8_t>> results[3];
  for (int n = 1; n <= 4; ++n) {
    work_stop_pool();
    ASSERT_TRUE(work_start_pool(n));
    Dest a(211, 133), b(211, 133), c(211, 133);
    scr_scale_nearest(a.data(), s.data(), -3, 2, 99, 70, s.w, s.h, a.w, a.h);
    scr_scale_bilinear(b.data(), s.data(), -40, 30, 9700, 6000, s.w, s.h, 21100, 13300);
    scr_scale_bilinear_mt(c.data(), s.data(), -40, 30, 9700, 6000, s.w, s.h, 21100, 13300);
    results[0].push_back(picture(a));
    results[1].push_back(picture(b));
    results[2].push_back(picture(c));
  }
  work_stop_pool();
  work_inline_pixels = saved;
  for (auto& r : results)
    for (int n = 1; n < 4; ++n) EXPECT_EQ(first_difference(r[n], r[0], 211), "") << n + 1 << " workers";
}

TEST_P(Scalers, SizesAndRectanglesStayInsideEveryBuffer) {
  Source s(8, 6, 3);
  // Destination sides below 1 or above the maps leave the destination alone.
  for (auto [dw, dh] : std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {4, 0}, {-3, 4}, {8193, 1}, {1, 8193}}) {
    Dest d(4, 4);
    scr_scale_nearest(d.data(), s.data(), 0, 0, 7, 5, s.w, s.h, dw, dh);
    scr_scale_bilinear(d.data(), s.data(), 0, 0, 700, 500, s.w, s.h, dw * 100, dh * 100);
    scr_scale_bilinear_mt(d.data(), s.data(), 0, 0, 700, 500, s.w, s.h, dw * 100, dh * 100);
    EXPECT_EQ(picture(d), std::vector<uint8_t>(4 * 4 * 4, 0xA5)) << dw << "x" << dh;
  }
  // Rectangles far outside, inverted or of any size clear what they do not
  // reach and read nothing outside the source.
  const std::vector<std::array<int32_t, 4>> rects = {
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
      {-100000, 0, 100000, 5},
      {7, 5, 0, 0},
      {3, 3, 3, 3},
      {-1, -1, -1, -1},
  };
  for (const auto& r : rects) {
    Dest d(13, 9);
    scr_scale_nearest(d.data(), s.data(), r[0], r[1], r[2], r[3], s.w, s.h, d.w, d.h);
    EXPECT_TRUE(d.guards_intact());
    scr_scale_bilinear(d.data(), s.data(), r[0], r[1], r[2], r[3], s.w, s.h, 1300, 900);
    EXPECT_TRUE(d.guards_intact());
    scr_scale_bilinear_mt(d.data(), s.data(), r[0], r[1], r[2], r[3], s.w, s.h, 1300, 900);
    EXPECT_TRUE(d.guards_intact());
  }
  // No source: everything is cleared.
  Dest d(5, 5);
  scr_scale_nearest(d.data(), nullptr, 0, 0, 7, 5, 8, 6, 5, 5);
  EXPECT_EQ(picture(d), std::vector<uint8_t>(5 * 5 * 4, 0));
  Dest e(5, 5);
  scr_scale_bilinear_mt(e.data(), s.data(), 0, 0, 700, 500, 0, 0, 500, 500);
  EXPECT_EQ(picture(e), std::vector<uint8_t>(5 * 5 * 4, 0));
}

INSTANTIATE_TEST_SUITE_P(Workers, Scalers, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

}  // namespace
