// Windows bitmaps: a 14-byte file header ("BM", file size, two reserved
// words, pixel data offset) and a 40-byte information header (width,
// height, planes, bit count, compression, image size, resolutions, colours
// used, colours important), bottom-up rows padded to four bytes, 1, 4, 8,
// 24 or 32 bits per pixel; paletted depths uncompressed only.
#include <cstring>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "layers/layer_record.h"

namespace {

constexpr int32_t kMsgNotBmp = 100070;
constexpr int32_t kMsgBadOffset = 100080;
constexpr int32_t kMsgCompressed = 100090;
constexpr int32_t kMsgBadSize = 100091;
constexpr int32_t kMsgTopDown = 100092;
constexpr uint64_t kHeadersSize = 54;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Bytes of one file row, 0 for a bit count that is not decoded.
uint64_t row_bytes(uint32_t bits, uint64_t width) {
  switch (bits) {
    case 1: return (width + 31) / 32 * 4;
    case 4: return (width + 7) / 8 * 4;
    case 8: return (width + 3) & ~uint64_t{3};
    case 24: return (width * 3 + 3) & ~uint64_t{3};
    case 32: return width * 4;
    default: return 0;
  }
}

int refuse(ResourceLocation* loc, int32_t number, const char* name, bool positioned = true) {
  loc->data.reset();
  if (positioned)
    msg_raise_at_fmt(number, 1, {name});
  else
    msg_raise_fmt(number, 1, {name});
  return 1;
}

}  // namespace

int img_decode_bmp(ResourceLocation* loc, LayerRecord* r, const char* name) {
  const uint8_t* f = loc->data.get();
  const uint64_t size = loc->size > 0 ? static_cast<uint64_t>(loc->size) : 0;
  if (size < 2 || f[0] != 'B' || f[1] != 'M') return refuse(loc, kMsgNotBmp, name);
  // Headers cut short count as a bad data offset: nothing behind them can be read.
  if (size < kHeadersSize) return refuse(loc, kMsgBadOffset, name);
  const uint64_t offset = img_le32(f + 10);
  if (offset <= 10) return refuse(loc, kMsgBadOffset, name);
  const uint32_t header_size = img_le32(f + 14);
  const int32_t width = static_cast<int32_t>(img_le32(f + 18));
  const int32_t height = static_cast<int32_t>(img_le32(f + 22));
  const uint32_t bits = get16(f + 28);
  const uint32_t compression = img_le32(f + 30);
  const uint32_t colours_used = img_le32(f + 46);
  if (width > kLayerMaxWidth || height > kLayerMaxWidth) return refuse(loc, kMsgBadSize, name);
  if (height < 0) return refuse(loc, kMsgTopDown, name);
  // Sides below 1 are refused like those above 8192, so no size wraps.
  if (width < 1 || height < 1) return refuse(loc, kMsgBadSize, name);

  // Colour tables exist only up to 8 bits; they are read into a zeroed
  // table of 256 entries, from behind the information header whatever its
  // size, and must lie inside the file.
  uint32_t table[256] = {};
  if (bits >= 1 && bits <= 8) {
    const uint32_t most = 1u << bits;
    const uint32_t count = colours_used == 0 || colours_used > most ? most : colours_used;
    const uint64_t at = 14 + uint64_t{header_size < 40 ? 40 : header_size};
    if (at + uint64_t{count} * 4 > size) return refuse(loc, kMsgBadOffset, name);
    for (uint32_t i = 0; i < count; ++i) table[i] = img_le32(f + at + 4 * i) | 0xFF000000u;
  }
  if ((bits == 4 || bits == 8) && compression != 0) return refuse(loc, kMsgCompressed, name, false);
  const uint64_t stride = row_bytes(bits, static_cast<uint64_t>(width));
  if (offset + stride * static_cast<uint64_t>(height) > size) return refuse(loc, kMsgBadOffset, name);

  if (!img_set_image_size(r, width, height, name)) {
    loc->data.reset();
    return 1;
  }
  uint8_t* pixels = r->pixels;
  if (bits == 32) r->alpha = 1;
  // A bit count that is not decoded leaves a cleared image.
  if (stride == 0) std::memset(pixels, 0, static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
  for (int32_t row = 0; stride != 0 && row < height; ++row) {
    const uint8_t* in = f + offset + stride * static_cast<uint64_t>(row);
    uint8_t* out = pixels + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 4;
    switch (bits) {
      case 1:
        for (int32_t x = 0; x < width; ++x) std::memcpy(out + 4 * x, &table[(in[x >> 3] >> (7 - (x & 7))) & 1], 4);
        break;
      case 4:
        for (int32_t x = 0; x < width; ++x)
          std::memcpy(out + 4 * x, &table[x & 1 ? in[x >> 1] & 15 : in[x >> 1] >> 4], 4);
        break;
      case 8:
        for (int32_t x = 0; x < width; ++x) std::memcpy(out + 4 * x, &table[in[x]], 4);
        break;
      case 24:
        for (int32_t x = 0; x < width; ++x) {
          out[4 * x] = in[3 * x];
          out[4 * x + 1] = in[3 * x + 1];
          out[4 * x + 2] = in[3 * x + 2];
          out[4 * x + 3] = 255;
        }
        break;
      default: std::memcpy(out, in, static_cast<size_t>(width) * 4); break;
    }
  }
  loc->data.reset();
  return 0;
}
