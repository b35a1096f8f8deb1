/*
 * Draws into a window's picture of 4-byte pixels by copying, stretching or blanking a rectangle.
 * Each operation first clips its offsets along both axes, then touches only the rows and columns
 * that remain, and returns the rectangle it changed, empty when nothing was left. Offsets are
 * 64-bit, so adding and negating 32-bit positions cannot overflow.
 */
#include "platform/common/client_image.h"

#include <algorithm>
#include <cstring>

namespace {

// The interval [from, to) of offsets u that keep every a + u inside [0, n).
struct Span {
  int64_t from, to;
};
// From a + u >= 0 follows u >= -a, and from a + u < n follows u < n - a. A width of 100 placed at
// -20 in an image 50 wide leaves [20, 70). A result with to <= from is empty.
Span clip(Span s, int64_t a, int64_t n) { return Span{std::max(s.from, -a), std::min(s.to, n - a)}; }

PlatRect rect_of(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x1 <= x0 || y1 <= y0) return PlatRect{};
  return PlatRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                  static_cast<int32_t>(y1)};
}

// y is 64-bit and comes first, so the whole product is computed in 64 bits; it must be a row
// inside the image.
uint8_t* row_of(PlatClientImage& image, int64_t y) { return image.pixels.data() + y * image.width * 4; }

bool readable(const PlatPicture& p) { return p.pixels != nullptr && p.width > 0 && p.height > 0 && p.stride > 0; }

}  // namespace

void plat_image_fit(PlatClientImage& image, int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the pixels.
  if (image.width == width && image.height == height) return;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
}

PlatRect plat_image_copy(PlatClientImage& image, const PlatPicture& source, int32_t sx, int32_t sy, int32_t width,
                         int32_t height, int32_t dx, int32_t dy) {
  if (!readable(source)) return PlatRect{};
  // The same offset u counts in source and image, so clipping it against both keeps the pixels
  // aligned. A negative width gives an empty span.
  Span u = clip(clip(Span{0, width}, sx, source.width), dx, image.width);
  Span v = clip(clip(Span{0, height}, sy, source.height), dy, image.height);
  if (u.to <= u.from || v.to <= v.from) return PlatRect{};
  const size_t bytes = static_cast<size_t>(u.to - u.from) * 4;
  for (int64_t j = v.from; j < v.to; ++j)
    std::memcpy(row_of(image, dy + j) + (dx + u.from) * 4, source.pixels + (sy + j) * source.stride + (sx + u.from) * 4,
                bytes);
  return rect_of(dx + u.from, dy + v.from, dx + u.to, dy + v.to);
}

PlatRect plat_image_stretch(PlatClientImage& image, const PlatPicture& source, int32_t dx, int32_t dy, int32_t width,
                            int32_t height) {
  if (!readable(source) || width < 1 || height < 1) return PlatRect{};
  // Only the image side is clipped; the sampling below still uses the full width and height, so a
  // partly hidden picture keeps its scale.
  Span u = clip(Span{0, width}, dx, image.width);
  Span v = clip(Span{0, height}, dy, image.height);
  if (u.to <= u.from || v.to <= v.from) return PlatRect{};
  // Destination d of D shows source floor((2d + 1) * S / (2D)), which is
  // always below S.
  std::vector<int32_t> columns(static_cast<size_t>(u.to - u.from));
  for (int64_t d = u.from; d < u.to; ++d)
    columns[static_cast<size_t>(d - u.from)] = static_cast<int32_t>((2 * d + 1) * source.width / (2 * int64_t{width}));
  for (int64_t e = v.from; e < v.to; ++e) {
    // Samples at the middle of each destination row: 2 source rows stretched to 4 give 0, 0, 1, 1.
    const int64_t sr = (2 * e + 1) * source.height / (2 * int64_t{height});
    const uint8_t* src = source.pixels + sr * source.stride;
    uint8_t* out = row_of(image, dy + e) + (dx + u.from) * 4;
    for (int32_t c : columns) {
      std::memcpy(out, src + int64_t{c} * 4, 4);
      out += 4;
    }
  }
  return rect_of(dx + u.from, dy + v.from, dx + u.to, dy + v.to);
}

// Sets all four bytes of each pixel to zero, the same value a newly sized image holds.
PlatRect plat_image_fill(PlatClientImage& image, int32_t x, int32_t y, int32_t width, int32_t height) {
  Span u = clip(Span{0, width}, x, image.width);
  Span v = clip(Span{0, height}, y, image.height);
  if (u.to <= u.from || v.to <= v.from) return PlatRect{};
  for (int64_t j = v.from; j < v.to; ++j)
    std::memset(row_of(image, y + j) + (x + u.from) * 4, 0, static_cast<size_t>(u.to - u.from) * 4);
  return rect_of(x + u.from, y + v.from, x + u.to, y + v.to);
}
