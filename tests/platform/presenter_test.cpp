// The presenter's three operations on a window's client picture (headless):
// 1:1 copies clipped to the source and the client, the nearest stretch of
// floor((2d + 1) S / 2D), black fills, and a client whose size changes.
#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/headless.h"

namespace {

// A w x h source whose pixel (x, y) reads 0xAA000000 | y << 8 | x.
struct Source {
  int32_t w, h;
  std::vector<uint32_t> px;
  Source(int32_t width, int32_t height) : w(width), h(height), px(static_cast<size_t>(width) * height) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0xAA000000u | y << 8 | x;
  }
  PlatPicture picture() const { return PlatPicture{reinterpret_cast<const uint8_t*>(px.data()), w, h, int64_t{w} * 4}; }
};

class Presenter : public ::testing::Test {
 protected:
  PlatWindowId id = 0;
  void SetUp() override {
    plat_headless_reset();
    PlatWindowDesc d;
    d.width = 8;
    d.height = 6;
    id = plat_window_create(d);
  }
  uint32_t at(int x, int y) const {
    PlatHeadlessWindow w = plat_headless_window(id);
    uint32_t v;
    std::memcpy(&v, &w.frame[(static_cast<size_t>(y) * w.frame_width + x) * 4], 4);
    return v;
  }
  static uint32_t src(int x, int y) { return 0xAA000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); }
};

TEST_F(Presenter, CopiesAreClippedToTheSourceAndTheClient) {
  Source s(5, 4);
  // (1, 1, 6, 6) of a 5 x 4 source to (4, 3): only source columns 1..4 and
  // rows 1..3 exist, and the client ends at 8 x 6.
  plat_present_copy(id, s.picture(), 1, 1, 6, 6, 4, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 4 && y >= 3;
      EXPECT_EQ(at(x, y), inside ? src(x - 3, y - 2) : 0u) << x << "," << y;
    }
  // Left of and above the client, and from before the source.
  plat_present_copy(id, s.picture(), -1, 0, 3, 2, -1, 0);
  EXPECT_EQ(at(0, 0), src(0, 0));
  EXPECT_EQ(at(1, 1), src(1, 1));
  EXPECT_EQ(at(2, 0), 0u);
  // Nothing of it inside: nothing changes.
  const std::vector<uint8_t> before = plat_headless_window(id).frame;
  plat_present_copy(id, s.picture(), 0, 0, 5, 4, 8, 0);
  plat_present_copy(id, s.picture(), 5, 0, 5, 4, 0, 0);
  plat_present_copy(id, s.picture(), 0, 0, -3, 4, 0, 0);
  plat_present_copy(id, PlatPicture{}, 0, 0, 5, 4, 0, 0);
  EXPECT_EQ(plat_headless_window(id).frame, before);
  EXPECT_EQ(plat_headless_window(id).present_count, 6u);
}

TEST_F(Presenter, StretchShowsTheSourcePixelOfEachDestinationCentre) {
  Source s(3, 2);
  plat_headless_set_window_client(id, 0, 0, 8, 5);
  plat_present_stretch(id, s.picture(), 1, 0, 7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 1; x < 8; ++x) {
      const int d = x - 1;
      EXPECT_EQ(at(x, y), src((2 * d + 1) * 3 / 14, (2 * y + 1) * 2 / 10)) << x << "," << y;
    }
  // Reducing: 3 columns to 2 take columns 0 and 2 (centres 0.75 and 2.25),
  // 2 rows to 1 the row under the centre, 1.
  plat_present_stretch(id, s.picture(), 0, 0, 2, 1);
  EXPECT_EQ(at(0, 0), src(0, 1));
  EXPECT_EQ(at(1, 0), src(2, 1));
  // A rectangle partly outside the client keeps its mapping.
  plat_present_stretch(id, s.picture(), -4, -1, 12, 4);
  EXPECT_EQ(at(0, 0), src((2 * 4 + 1) * 3 / 24, (2 * 1 + 1) * 2 / 8));
  // Sizes below 1 draw nothing.
  const std::vector<uint8_t> before = plat_headless_window(id).frame;
  plat_present_stretch(id, s.picture(), 0, 0, 0, 5);
  plat_present_stretch(id, s.picture(), 0, 0, 4, -2);
  EXPECT_EQ(plat_headless_window(id).frame, before);
}

TEST_F(Presenter, FillsAndANewClientSize) {
  Source s(8, 6);
  plat_present_copy(id, s.picture(), 0, 0, 8, 6, 0, 0);
  plat_present_fill_black(id, 2, 1, 3, 10);
  EXPECT_EQ(at(1, 1), src(1, 1));
  EXPECT_EQ(at(2, 1), 0u);
  EXPECT_EQ(at(4, 5), 0u);
  EXPECT_EQ(at(5, 5), src(5, 5));
  EXPECT_EQ(at(2, 0), src(2, 0));
  // The client grew: its picture is black until drawn again.
  plat_headless_set_window_client(id, 0, 0, 10, 7);
  plat_present_fill_black(id, 0, 0, 0, 0);
  PlatHeadlessWindow w = plat_headless_window(id);
  EXPECT_EQ(w.frame_width, 10);
  EXPECT_EQ(w.frame_height, 7);
  EXPECT_EQ(w.frame, std::vector<uint8_t>(10 * 7 * 4, 0));
  // No window: nothing happens.
  plat_present_fill_black(999, 0, 0, 4, 4);
  plat_present_copy(0, s.picture(), 0, 0, 4, 4, 0, 0);
}

}  // namespace
