/*
 * Runs xwd as a child process, reads its whole dump from the pipe, checks the header and copies
 * the three colour bytes of each pixel into tightly packed rows. The other functions cut a
 * rectangle out of a BGRA buffer or a capture into that same packed form, so that the two can be
 * compared byte by byte and the first mismatch named as a pixel.
 */
#include "tests/support/xwd_capture.h"

#include <cstdio>

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

}  // namespace

bool xwd_capture(unsigned long window, XwdPicture* out) {
  char cmd[96];
  std::snprintf(cmd, sizeof cmd, "xwd -silent -id 0x%lx", window);
  FILE* f = popen(cmd, "r");
  if (!f) return false;
  std::vector<uint8_t> file;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
  // The pipe is closed before the size is looked at, so the child is reaped even when its output
  // is too short; 100 bytes are the 25 header words.
  if (pclose(f) != 0 || file.size() < 100) return false;
  // The header's 25 words are big-endian; the window's name and a colour
  // map of 12-byte entries follow it, then the rows.
  const uint32_t header_size = be32(&file[0]), byte_order = be32(&file[28]), bits = be32(&file[44]);
  const uint32_t line = be32(&file[48]), colours = be32(&file[76]);
  const int32_t w = static_cast<int32_t>(be32(&file[16])), h = static_cast<int32_t>(be32(&file[20]));
  // Widened to size_t before the product, so a large colour count cannot wrap in 32 bits.
  const size_t data = header_size + size_t{colours} * 12;
  if (bits != 32 || byte_order != 0 || w < 0 || h < 0 || file.size() < data + size_t{line} * static_cast<size_t>(h))
    return false;
  out->width = w;
  out->height = h;
  out->bgr.clear();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 3; ++c)
        out->bgr.push_back(file[data + size_t{line} * static_cast<size_t>(y) + static_cast<size_t>(x) * 4 + c]);
  return true;
}

std::vector<uint8_t> xwd_colours_of(const uint8_t* bgra, int64_t stride, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      for (int b = 0; b < 3; ++b) out.push_back(bgra[(y + r) * stride + (x + c) * 4 + b]);
  return out;
}

std::vector<uint8_t> xwd_part(const XwdPicture& p, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      for (int b = 0; b < 3; ++b)
        out.push_back(
            p.bgr[(static_cast<size_t>(y + r) * static_cast<size_t>(p.width) + static_cast<size_t>(x + c)) * 3 +
                  static_cast<size_t>(b)]);
  return out;
}

std::string xwd_first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int32_t w) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  // Three bytes make a pixel: with w = 10, byte 37 lies in pixel 12 and is named pixel (2, 1) byte
  // 1.
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel (" + std::to_string(i / 3 % static_cast<size_t>(w)) + ", " +
             std::to_string(i / 3 / static_cast<size_t>(w)) + ") byte " + std::to_string(i % 3);
  return "";
}
