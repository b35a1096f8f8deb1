// A window's picture as the X server holds it, read with `xwd` (x11-apps):
// the colour bytes of each pixel, for tests under a display.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct XwdPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;  // B, G, R of each pixel, rows top-down
};

// Captures X window `window` (a 24-bit TrueColor window); false when xwd
// cannot run or its output is not of that kind.
bool xwd_capture(unsigned long window, XwdPicture* out);
// The colour bytes of a part of a BGRA picture: w x h pixels from (x, y),
// rows `stride` bytes apart.
std::vector<uint8_t> xwd_colours_of(const uint8_t* bgra, int64_t stride, int32_t x, int32_t y, int32_t w, int32_t h);
// The same part of a capture.
std::vector<uint8_t> xwd_part(const XwdPicture& picture, int32_t x, int32_t y, int32_t w, int32_t h);
// The first pixel where two colour-byte pictures of width w differ, as
// text; "" when they are equal.
std::string xwd_first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t w);
