// Image files loaded into a layer by the engine's decoders, each next to a
// peer doing the same decode into a plain buffer, timed in turns within each
// iteration so that both see the same state of the machine:
//   PNG, 1920 x 1080 photo-like RGB and RGBA: libpng with the same
//     transformations (B, G, R order, a filler byte for RGB);
//   JPEG, 1920 x 1080, quality 90, 4:2:0: libjpeg-turbo's RGB output;
//   GIF, 640 x 480, 60 frames: a straightforward LZW decoder (prefix and
//     suffix tables, a stack) walking the same file.
// The time is the engine's; x_peer is the ratio of the two totals.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/gif_decoder.h"
#include "layers/layer_record.h"
#include "layers/png_jpeg_decoders.h"
#include "tests/support/gif_writer.h"
#include "tests/support/png_jpeg_writer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kGifWidth = 640, kGifHeight = 480, kGifFrames = 60;

// A smooth picture with fine grain, as photographs have: a few slow waves
// per channel plus a little noise.
uint8_t photo_sample(int x, int y, int c, uint32_t* noise) {
  *noise = *noise * 1664525u + 1013904223u;
  double v = 128 + 60 * std::sin(x * (0.004 + 0.002 * c) + y * 0.003) +
             40 * std::cos(y * (0.011 - 0.003 * c) - x * 0.002) + static_cast<int>((*noise >> 24) % 13) - 6;
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

std::vector<uint8_t> photo_png(bool alpha) {
  PngWriterImage im;
  im.width = kWidth;
  im.height = kHeight;
  im.colour_type = alpha ? 6 : 2;
  uint32_t noise = 1;
  const int ch = alpha ? 4 : 3;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < ch; ++c)
        im.samples.push_back(c == 3 ? static_cast<uint16_t>((x + y) & 0xFF) : photo_sample(x, y, c, &noise));
  return png_writer_build(im);
}

std::vector<uint8_t> photo_jpeg() {
  JpegWriterImage im;
  im.width = kWidth;
  im.height = kHeight;
  im.quality = 90;
  uint32_t noise = 2;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) im.samples.push_back(photo_sample(x, y, c, &noise));
  return jpeg_writer_build(im);
}

// 60 frames of a moving picture in 256 colours, dithered by its grain.
std::vector<uint8_t> animation_gif() {
  std::vector<uint8_t> table;
  for (int i = 0; i < 256; ++i) {
    table.push_back(static_cast<uint8_t>(i));
    table.push_back(static_cast<uint8_t>((i * 3) & 0xFF));
    table.push_back(static_cast<uint8_t>(255 - i));
  }
  GifWriter w(kGifWidth, kGifHeight, table);
  w.looping(0);
  uint32_t noise = 3;
  for (int f = 0; f < kGifFrames; ++f) {
    w.graphic_control(1, false, 4, 0);
    GifWriterImage im;
    im.width = kGifWidth;
    im.height = kGifHeight;
    for (int y = 0; y < kGifHeight; ++y)
      for (int x = 0; x < kGifWidth; ++x) im.indices.push_back(photo_sample(x + 5 * f, y + 3 * f, 0, &noise));
    w.image(im);
  }
  return w.finish();
}

// ---- peers ----

void quiet_png(png_structp, png_const_charp) {}

struct PngMemory {
  const uint8_t* data;
  size_t size, position;
};

void png_memory_read(png_structp png, png_bytep out, size_t count) {
  auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
  if (count > m->size - m->position) png_error(png, "short");
  std::memcpy(out, m->data + m->position, count);
  m->position += count;
}

bool png_peer(const std::vector<uint8_t>& file, uint8_t* out) {
  PngMemory m{file.data(), file.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_png);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &m, png_memory_read);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  png_set_bgr(png);
  if (type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 255, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  for (png_uint_32 r = 0; r < h; ++r) png_read_row(png, out + stride * r, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The textbook GIF decoder: walks the blocks, and decodes each image's
// codes through prefix and suffix tables and a stack, row by row of the
// output. Enough of the format for the files above.
struct ReferenceGif {
  const uint8_t* p;
  const uint8_t* end;
  uint8_t byte() { return p < end ? *p++ : 0; }
  int u16() {
    int lo = byte();
    return lo | byte() << 8;
  }
  void skip_blocks() {
    while (uint8_t n = byte()) p += n;
  }
};

int reference_gif(const std::vector<uint8_t>& file, uint8_t* out) {
  ReferenceGif g{file.data() + 6, file.data() + file.size()};
  g.u16();
  g.u16();
  uint8_t flags = g.byte();
  g.byte();
  g.byte();
  if (flags & 0x80) g.p += 3 << ((flags & 7) + 1);
  int frames = 0;
  static uint16_t prefix[4096];
  static uint8_t suffix[4096], stack[4097];
  for (;;) {
    uint8_t b = g.byte();
    if (b == 0x3B || b == 0) break;
    if (b == 0x21) {
      g.byte();
      g.skip_blocks();
      continue;
    }
    g.u16();
    g.u16();
    int w = g.u16(), h = g.u16();
    uint8_t f = g.byte();
    if (f & 0x80) g.p += 3 << ((f & 7) + 1);
    const int code_size = g.byte(), clear = 1 << code_size;
    uint32_t bits = 0;
    int nbits = 0, block_left = 0;
    bool ended = false;  // the zero-size sub-block was read
    int width = code_size + 1, next = clear + 2, prev = -1;
    uint8_t first = 0;
    int depth = 0;
    uint8_t* o = out;
    uint8_t* const o_end = out + size_t(w) * size_t(h);
    while (o < o_end) {
      while (nbits < width) {
        if (block_left == 0) {
          block_left = g.byte();
          if (block_left == 0) {
            ended = true;
            break;
          }
        }
        bits |= uint32_t{g.byte()} << nbits;
        nbits += 8;
        --block_left;
      }
      if (nbits < width) break;
      int code = static_cast<int>(bits & ((1u << width) - 1));
      bits >>= width;
      nbits -= width;
      if (code == clear) {
        width = code_size + 1;
        next = clear + 2;
        prev = -1;
        continue;
      }
      if (code == clear + 1) break;
      if (prev < 0) {
        *o++ = static_cast<uint8_t>(code);
        first = static_cast<uint8_t>(code);
        prev = code;
        continue;
      }
      int in = code;
      if (code >= next) {
        stack[depth++] = first;
        code = prev;
      }
      while (code >= clear) {
        stack[depth++] = suffix[code];
        code = prefix[code];
      }
      first = static_cast<uint8_t>(code);
      stack[depth++] = first;
      if (next < 4096) {
        prefix[next] = static_cast<uint16_t>(prev);
        suffix[next] = first;
        ++next;
        if (next == 1 << width && width < 12) ++width;
      }
      prev = in;
      while (depth > 0 && o < o_end) *o++ = stack[--depth];
      depth = 0;
    }
    if (!ended) {
      g.p += block_left;
      g.skip_blocks();
    }
    out = o_end;
    ++frames;
  }
  return frames;
}

// ---- benchmarks ----

using Clock = std::chrono::steady_clock;

// Times `engine` and `peer` in turns; `prepare` runs untimed before the
// engine's turn.
void in_turns(benchmark::State& state, const std::function<void()>& prepare, const std::function<bool()>& engine,
              const std::function<bool()>& peer) {
  double engine_total = 0, peer_total = 0;
  for (auto _ : state) {
    prepare();
    auto t0 = Clock::now();
    bool ok = engine();
    auto t1 = Clock::now();
    ok = peer() && ok;
    auto t2 = Clock::now();
    if (!ok) state.SkipWithError("decode failed");
    double e = std::chrono::duration<double>(t1 - t0).count();
    engine_total += e;
    peer_total += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(e);
  }
  state.counters["peer_ms"] = benchmark::Counter(peer_total * 1e3 / static_cast<double>(state.iterations()));
  state.counters["x_peer"] = benchmark::Counter(engine_total / peer_total);
}

// The file as a reader hands it over: a heap copy the decoder frees.
ResourceLocation location_of(const std::vector<uint8_t>& file) {
  ResourceLocation loc;
  auto* copy = static_cast<uint8_t*>(std::malloc(file.size()));
  std::memcpy(copy, file.data(), file.size());
  loc.data.reset(copy);
  loc.size = static_cast<int32_t>(file.size());
  loc.source = res_source_disk;
  return loc;
}

struct Layer {
  LayerRecord* r = new LayerRecord();
  Layer() { r->ref_count = 1; }
  ~Layer() { layer_release_record(r); }
};

void BM_Png(benchmark::State& state) {
  static const std::vector<uint8_t> files[2] = {photo_png(false), photo_png(true)};
  const std::vector<uint8_t>& file = files[state.range(0)];
  Layer layer;
  std::vector<uint8_t> plain(size_t{kWidth} * kHeight * 4);
  ResourceLocation loc;
  in_turns(
      state, [&] { loc = location_of(file); }, [&] { return img_decode_png(&loc, layer.r, "bench.png") == 0; },
      [&] { return png_peer(file, plain.data()); });
  state.SetLabel(state.range(0) ? "RGBA" : "RGB");
}

void BM_Jpeg(benchmark::State& state) {
  static const std::vector<uint8_t> file = photo_jpeg();
  Layer layer;
  std::vector<uint8_t> plain(size_t{kWidth} * kHeight * 3);
  ResourceLocation loc;
  int w = 0, h = 0, components = 0;
  in_turns(
      state, [&] { loc = location_of(file); }, [&] { return img_decode_jpeg(&loc, layer.r, "bench.jpg") == 0; },
      [&] { return jpeg_reference_decode(file, &w, &h, &components, &plain); });
}

void BM_Gif(benchmark::State& state) {
  static const std::vector<uint8_t> file = animation_gif();
  Layer layer;
  std::vector<uint8_t> plain(size_t{kGifWidth} * kGifHeight * kGifFrames);
  ResourceLocation loc;
  // Both decoders must agree on every frame before they are timed.
  loc = location_of(file);
  if (img_decode_gif(&loc, layer.r, "bench.gif") != 0 || reference_gif(file, plain.data()) != kGifFrames) {
    state.SkipWithError("decode failed");
    return;
  }
  for (int f = 0; f < kGifFrames; ++f)
    if (std::memcmp(gif_frame_indices(layer.r->gif_frames[f]), &plain[size_t(f) * kGifWidth * kGifHeight],
                    size_t{kGifWidth} * kGifHeight) != 0) {
      state.SkipWithError("decoders differ");
      return;
    }
  in_turns(
      state, [&] { loc = location_of(file); }, [&] { return img_decode_gif(&loc, layer.r, "bench.gif") == 0; },
      [&] { return reference_gif(file, plain.data()) == kGifFrames; });
}

BENCHMARK(BM_Png)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
