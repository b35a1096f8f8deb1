#include "layers/gif_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"

const uint8_t* img_gif_data = nullptr;
int64_t img_gif_position = 0;
int64_t img_gif_size = 0;

namespace {

constexpr int kMaxSide = 8192;
constexpr int kTableEntries = 4096;
constexpr uint16_t kNoCode = 4098;

uint8_t gif_read_byte() {
  if (img_gif_position >= img_gif_size) {
    ++img_gif_position;
    return 0;
  }
  return img_gif_data[img_gif_position++];
}

int gif_read_u16() {
  int lo = gif_read_byte();
  return lo | (gif_read_byte() << 8);
}

// Copies n bytes, the part past the end of the file as zeros.
void gif_read_bytes(uint8_t* out, int64_t n) {
  int64_t have = img_gif_size - img_gif_position;
  if (have < 0) have = 0;
  if (have > n) have = n;
  if (have > 0) std::memcpy(out, img_gif_data + img_gif_position, static_cast<size_t>(have));
  if (n > have) std::memset(out + have, 0, static_cast<size_t>(n - have));
  img_gif_position += n;
}

void gif_read_colour_table(uint8_t flags, uint8_t* table) { gif_read_bytes(table, int64_t{3} << ((flags & 7) + 1)); }

// Skips a chain of data sub-blocks up to and including the zero-size one.
// Past the end of the file every size reads as 0, so the chain ends there.
void gif_skip_sub_blocks() {
  for (;;) {
    uint8_t n = gif_read_byte();
    if (n == 0) return;
    img_gif_position += n;
  }
}

// Gathers the payload of a chain of data sub-blocks into `out` (at least the
// file's size plus 8 bytes, which are left zero behind the payload) and
// skips the chain. Returns the payload's length.
size_t gif_gather_sub_blocks(uint8_t* out) {
  size_t length = 0;
  for (;;) {
    uint8_t n = gif_read_byte();
    if (n == 0 || img_gif_position >= img_gif_size) break;
    int64_t have = img_gif_size - img_gif_position;
    int64_t take = have < n ? have : n;
    std::memcpy(out + length, img_gif_data + img_gif_position, static_cast<size_t>(take));
    length += static_cast<size_t>(take);
    img_gif_position += n;
  }
  std::memset(out + length, 0, 8);
  return length;
}

// LZW decoder state of one image. Besides the prefix and suffix tables each
// entry keeps its string's first character and length, so that a string is
// written straight into the output from its end back to its start; the
// stack takes a string that runs past the end of the image.
struct GifLzwDecoder {
  int code_size;
  int clear_code;
  int end_code;
  int next_code;
  int code_width;
  int code_limit;
  int previous_code;
  int high_entry;  // the highest entry made since the last clear code
  uint16_t prefix[kTableEntries];
  uint8_t suffix[kTableEntries];
  uint8_t first[kTableEntries];
  uint16_t length[kTableEntries];
  uint8_t stack[kTableEntries];
  // The bits: the gathered sub-block payload, read least significant bit
  // first.
  const uint8_t* bits;
  uint64_t bit_count;
  uint64_t bit_position;
};

// Entries are only ever made upwards from clear + 2, so a clear code empties
// those made since the last one: a run of clear codes costs no more than
// the codes themselves.
void lzw_clear(GifLzwDecoder* d) {
  for (int i = d->clear_code + 2; i <= d->high_entry; ++i) d->prefix[i] = kNoCode;
  d->high_entry = d->clear_code + 1;
  d->next_code = d->clear_code + 2;
  d->code_width = d->code_size + 1;
  d->code_limit = 1 << d->code_width;
  d->previous_code = kNoCode;
}

void lzw_setup(GifLzwDecoder* d, int code_size, const uint8_t* bits, size_t byte_count) {
  d->code_size = code_size;
  d->clear_code = 1 << code_size;
  d->end_code = d->clear_code + 1;
  for (int i = 0; i < kTableEntries; ++i) {
    d->prefix[i] = kNoCode;
    d->suffix[i] = static_cast<uint8_t>(i);
    d->first[i] = static_cast<uint8_t>(i);
    d->length[i] = 1;
  }
  d->bits = bits;
  d->bit_count = uint64_t{byte_count} * 8;
  d->bit_position = 0;
  d->high_entry = d->clear_code + 1;
  lzw_clear(d);
}

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Writes the string of `code` into out[0 .. len), last character first.
inline void lzw_write_string(const GifLzwDecoder* d, int code, uint8_t* out, int len) {
  uint8_t* p = out + len - 1;
  while (code > d->clear_code) {
    *p-- = d->suffix[code];
    code = d->prefix[code];
  }
  *p = static_cast<uint8_t>(code);
}

// Decodes the image's indices in the order they are stored (rows of `width`
// pixels one after another) into out[0 .. total). Decoding stops at the end
// code or at the end of the data; the pixels not reached keep their value.
// A code that the table does not hold ends its row.
void lzw_decode(GifLzwDecoder* d, uint8_t* out, uint64_t total, int width) {
  uint64_t pos = 0;
  const int clear = d->clear_code;
  while (pos < total) {
    if (d->bit_position + static_cast<uint64_t>(d->code_width) > d->bit_count) return;
    const uint8_t* at = d->bits + (d->bit_position >> 3);
    int code = static_cast<int>((load_le64(at) >> (d->bit_position & 7)) & static_cast<uint64_t>(d->code_limit - 1));
    d->bit_position += static_cast<uint64_t>(d->code_width);
    ++d->next_code;
    if (d->next_code > d->code_limit && d->code_width < 12) {
      d->code_limit <<= 1;
      ++d->code_width;
    }
    if (code == d->end_code) return;
    if (code == clear) {
      lzw_clear(d);
      continue;
    }
    int len;
    uint8_t head;  // the first character of the string produced
    if (code < clear) {
      out[pos++] = static_cast<uint8_t>(code);
      head = static_cast<uint8_t>(code);
    } else {
      int prev = d->previous_code;
      if (d->prefix[code] == kNoCode) {
        // Only the entry about to be made may be used before it exists: the
        // previous string followed by its own first character.
        if (code != d->next_code - 2 || prev == kNoCode) {
          pos = (pos / static_cast<uint64_t>(width) + 1) * static_cast<uint64_t>(width);
          continue;
        }
        head = d->first[prev];
        len = d->length[prev] + 1;
        if (pos + static_cast<uint64_t>(len) <= total) {
          lzw_write_string(d, prev, out + pos, len - 1);
          out[pos + static_cast<uint64_t>(len) - 1] = head;
        } else {
          lzw_write_string(d, prev, d->stack, len - 1);
          d->stack[len - 1] = head;
          std::memcpy(out + pos, d->stack, static_cast<size_t>(total - pos));
        }
      } else {
        head = d->first[code];
        len = d->length[code];
        if (pos + static_cast<uint64_t>(len) <= total) {
          lzw_write_string(d, code, out + pos, len);
        } else {
          lzw_write_string(d, code, d->stack, len);
          std::memcpy(out + pos, d->stack, static_cast<size_t>(total - pos));
        }
      }
      pos += static_cast<uint64_t>(len);
    }
    int prev = d->previous_code;
    int entry = d->next_code - 2;
    if (prev != kNoCode && entry < kTableEntries && d->length[prev] < kTableEntries - 1) {
      d->high_entry = entry;
      d->prefix[entry] = static_cast<uint16_t>(prev);
      d->suffix[entry] = head;
      d->first[entry] = d->first[prev];
      d->length[entry] = static_cast<uint16_t>(d->length[prev] + 1);
    }
    d->previous_code = code;
  }
}

// Most indices a data payload of `bytes` bytes can produce: a code of w bits
// is below 2^w and its string is never longer than the code, so no bit
// yields more than 4096 / 12 indices.
uint64_t lzw_most_indices(size_t bytes) { return uint64_t{bytes} * 8 * 4096 / 12 + kTableEntries; }

// Decodes one image's data into the frame's index area. Interlaced images
// are decoded in stored order into `scratch` and their rows put in place.
bool gif_decode_image(GifFrame* frame, int code_size, const uint8_t* payload, size_t payload_size, bool interlaced,
                      uint8_t** scratch, size_t* scratch_size) {
  uint64_t total = uint64_t(frame->width) * uint64_t(frame->height);
  uint8_t* indices = gif_frame_indices(frame);
  std::memset(indices, 0, static_cast<size_t>(total));
  if (total == 0) return true;
  auto* d = static_cast<GifLzwDecoder*>(std::malloc(sizeof(GifLzwDecoder)));
  if (!d) return false;
  lzw_setup(d, code_size, payload, payload_size);
  if (!interlaced) {
    lzw_decode(d, indices, total, frame->width);
    std::free(d);
    return true;
  }
  if (*scratch_size < total) {
    std::free(*scratch);
    *scratch = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
    *scratch_size = *scratch ? static_cast<size_t>(total) : 0;
    if (!*scratch) {
      std::free(d);
      return false;
    }
  }
  std::memset(*scratch, 0, static_cast<size_t>(total));
  lzw_decode(d, *scratch, total, frame->width);
  std::free(d);
  const size_t w = static_cast<size_t>(frame->width);
  const uint8_t* src = *scratch;
  const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int row = starts[pass]; row < frame->height; row += steps[pass]) {
      std::memcpy(indices + static_cast<size_t>(row) * w, src, w);
      src += w;
    }
  return true;
}

// Graphic control values, in effect for every image that follows.
struct GifControl {
  int32_t disposal = 0;
  int32_t transparency = 0;
  int32_t delay = 0;
  int32_t transparent_index = 0;
  int32_t loop_count = 1;
};

// An extension introduced by 0x21: the label, then a chain of sub-blocks,
// skipped as a whole. The graphic control block's values and the count of a
// looping application block (an 11-byte identifier, then a 3-byte sub-block
// with id 1) are taken on the way.
void gif_read_extension(GifControl* control) {
  uint8_t label = gif_read_byte();
  uint8_t n = gif_read_byte();
  if (n == 0) return;
  uint8_t block[255];
  gif_read_bytes(block, n);
  if (label == 0xF9 && n >= 4) {
    control->disposal = (block[0] >> 2) & 7;
    control->transparency = block[0] & 1;
    control->delay = block[1] | (block[2] << 8);
    control->transparent_index = block[3];
  } else if (label == 0xFF && n == 11) {
    uint8_t m = gif_read_byte();
    if (m == 0) return;
    gif_read_bytes(block, m);
    if (m == 3 && block[0] == 1) control->loop_count = block[1] | (block[2] << 8);
  }
  gif_skip_sub_blocks();
}

void free_on_exit(uint8_t* gathered, uint8_t* scratch) {
  std::free(gathered);
  std::free(scratch);
}

}  // namespace

int img_gif_parse(const uint8_t* data, size_t size, GifFrame** table, GifScreen* screen, const char* name) {
  img_gif_data = data;
  img_gif_size = static_cast<int64_t>(size);
  img_gif_position = 6;  // the signature is not checked
  uint8_t colours[768] = {};
  screen->width = gif_read_u16();
  screen->height = gif_read_u16();
  uint8_t flags = gif_read_byte();
  gif_read_byte();  // background colour index
  gif_read_byte();  // aspect
  if (flags & 0x80) gif_read_colour_table(flags, colours);
  // A screen without pixels cannot be a layer.
  if (screen->width > kMaxSide || screen->height > kMaxSide || screen->width < 1 || screen->height < 1) {
    msg_raise_at_fmt(100091, 1, {name ? name : ""});
    return 1;
  }
  GifControl control;
  int n = 0;
  int64_t indices_used = 0;
  // Each image's data payload is gathered here; it is never longer than the
  // file.
  auto* gathered = static_cast<uint8_t*>(std::malloc(size + 8));
  uint8_t* scratch = nullptr;
  size_t scratch_size = 0;
  if (!gathered) return -1;
  for (;;) {
    uint8_t introducer = gif_read_byte();
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      gif_read_extension(&control);
      continue;
    }
    if (introducer != 0x2C) {
      free_on_exit(gathered, scratch);
      return -1;
    }
    int left = gif_read_u16(), top = gif_read_u16();
    int width = gif_read_u16(), height = gif_read_u16();
    uint8_t image_flags = gif_read_byte();
    if (image_flags & 0x80) gif_read_colour_table(image_flags, colours);
    // Frame sides are held to the limit of every image side.
    if (width > kMaxSide || height > kMaxSide) {
      free_on_exit(gathered, scratch);
      msg_raise_at_fmt(100091, 1, {name ? name : ""});
      return 1;
    }
    int code_size = gif_read_byte();
    size_t payload = gif_gather_sub_blocks(gathered);
    // Images after the table's last entry are skipped.
    if (n >= kLayerGifFrameSlots) continue;
    // Code sizes of 12 and more would take codes past the 4096-entry tables.
    if (code_size < 1 || code_size > 11) {
      free_on_exit(gathered, scratch);
      return -1;
    }
    int64_t count = int64_t{width} * height;
    // A frame larger than its data could ever fill, or past the budget of
    // one file, is refused before anything is allocated for it.
    indices_used += count;
    if (static_cast<uint64_t>(count) > lzw_most_indices(payload) || indices_used > gif_index_budget) {
      free_on_exit(gathered, scratch);
      return -1;
    }
    auto* frame = static_cast<GifFrame*>(std::realloc(table[n], static_cast<size_t>(count) + 1040));
    if (!frame) {
      free_on_exit(gathered, scratch);
      return -1;
    }
    table[n] = frame;
    std::memset(frame, 0, sizeof(GifFrame));
    frame->left = left;
    frame->top = top;
    frame->width = width;
    frame->height = height;
    frame->disposal = control.disposal;
    frame->transparency = control.transparency;
    frame->delay = control.delay;
    frame->transparent_index = control.transparent_index;
    frame->loop_count = control.loop_count;
    std::memcpy(frame->colours, colours, sizeof colours);
    if (!gif_decode_image(frame, code_size, gathered, payload, (image_flags & 0x40) != 0, &scratch, &scratch_size)) {
      free_on_exit(gathered, scratch);
      return -1;
    }
    ++n;
  }
  free_on_exit(gathered, scratch);
  screen->frame_count = n;
  screen->transparency = control.transparency;
  return 0;
}

int img_decode_gif(ResourceLocation* location, LayerRecord* record, const char* name) {
  ResBuffer file = std::move(location->data);
  const size_t size = static_cast<size_t>(location->size < 0 ? 0 : location->size);
  if (!record->gif_frames) {
    record->gif_frames = static_cast<GifFrame**>(std::calloc(kLayerGifFrameSlots, sizeof(GifFrame*)));
    if (!record->gif_frames) return -1;
  }
  GifScreen screen;
  if (img_gif_parse(file.get(), size, record->gif_frames, &screen, name) != 0) return -1;
  if (!img_set_image_size(record, screen.width, screen.height, name)) return -1;
  uint8_t* pixels = record->pixels;
  // The layer is cleared first: the first frame may cover only part of it.
  std::memset(pixels, 0, static_cast<size_t>(screen.width) * 4 * static_cast<size_t>(screen.height));
  if (screen.transparency == 1) record->alpha = 1;
  if (screen.frame_count > 0) img_gif_draw_frame(record, 0);
  return 0;
}

void img_gif_draw_frame(LayerRecord* record, int index) {
  if (!record->gif_frames || !record->pixels || index < 0 || index >= kLayerGifFrameSlots) return;
  const GifFrame* f = record->gif_frames[index];
  if (!f) return;
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = f->colours + 3 * i;
    bool clear = f->transparency && i == f->transparent_index;
    palette[i] = uint32_t{c[2]} | uint32_t{c[1]} << 8 | uint32_t{c[0]} << 16 | (clear ? 0u : 0xFF000000u);
  }
  // The part of the frame inside the layer.
  const int64_t x0 = f->left < 0 ? -int64_t{f->left} : 0;
  const int64_t y0 = f->top < 0 ? -int64_t{f->top} : 0;
  const int64_t x1 = std::min<int64_t>(f->width, int64_t{record->width} - f->left);
  const int64_t y1 = std::min<int64_t>(f->height, int64_t{record->height} - f->top);
  if (x0 >= x1 || y0 >= y1) return;
  const uint8_t* indices = gif_frame_indices(f);
  for (int64_t i = y0; i < y1; ++i) {
    const uint8_t* src = indices + i * f->width;
    uint8_t* dst = record->pixels + ((f->top + i) * record->width + f->left) * 4;
    for (int64_t j = x0; j < x1; ++j) {
      uint32_t p = palette[src[j]];
      std::memcpy(dst + j * 4, &p, 4);
    }
  }
}
