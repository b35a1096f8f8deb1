#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "layers/layer_record.h"
#include "layers/png_jpeg_decoders.h"

namespace {

constexpr png_uint_32 kMaxSide = 8192;
// No deflate stream inflates to more than 1032 times its length.
constexpr uint64_t kMostInflation = 1032;

enum PngOutcome { png_done = 0, png_failed = 1, png_too_large = 2 };

// What the decode keeps across a libpng error: it lives on the heap, so the
// jump back loses none of it.
struct PngDecode {
  ImgPngSource source;
  png_structp png;
  png_infop info;
};

// libpng's errors and warnings are not printed; an error jumps back to the
// decode.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// Every libpng call of a decode happens here. Nothing with a destructor is
// alive in this frame, since a libpng error jumps back into it.
int png_decode(PngDecode* d, LayerRecord* record, const char* name) {
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (!d->png) return png_failed;
  d->info = png_create_info_struct(d->png);
  if (!d->info) {
    png_destroy_read_struct(&d->png, nullptr, nullptr);
    return png_failed;
  }
  if (setjmp(png_jmpbuf(d->png))) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    return png_failed;
  }
  png_set_read_fn(d->png, &d->source, img_png_read_data);
  png_read_info(d->png, d->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0;
  png_get_IHDR(d->png, d->info, &width, &height, &depth, &colour_type, nullptr, nullptr, nullptr);
  if (width > kMaxSide || height > kMaxSide) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    return png_too_large;
  }
  // Image data the file is too short to hold would only end in libpng's
  // error at the rows: refused before the pixels are allocated.
  const uint64_t file_rows = uint64_t{height} * png_get_rowbytes(d->png, d->info);
  if (file_rows > (static_cast<uint64_t>(d->source.img_png_source_size) + 64) * kMostInflation) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    return png_failed;
  }
  const bool has_trns = png_get_valid(d->png, d->info, PNG_INFO_tRNS) != 0;
  if (colour_type == PNG_COLOR_TYPE_PALETTE || (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) || has_trns)
    png_set_expand(d->png);
  if (depth == 16) png_set_strip_16(d->png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d->png);
  png_set_bgr(d->png);
  const bool own_alpha = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
  if (!own_alpha) png_set_filler(d->png, 255, PNG_FILLER_AFTER);
  if (png_get_valid(d->png, d->info, PNG_INFO_gAMA)) {
    double file_gamma = 0;
    png_get_gAMA(d->png, d->info, &file_gamma);
    png_set_gamma(d->png, static_cast<double>(2.2f), file_gamma);
  }
  // libpng wants the interlace handling asked for before it works out the
  // transformed rows.
  const int passes = png_set_interlace_handling(d->png);
  png_read_update_info(d->png, d->info);
  if (png_get_rowbytes(d->png, d->info) != size_t{width} * 4) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    return png_failed;
  }
  if (!img_set_image_size(record, static_cast<int32_t>(width), static_cast<int32_t>(height), name)) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    return png_failed;
  }
  uint8_t* pixels = record->pixels;
  record->alpha = own_alpha ? 1 : 0;
  const size_t stride = size_t{width} * 4;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 r = 0; r < height; ++r) png_read_row(d->png, pixels + stride * r, nullptr);
  png_destroy_read_struct(&d->png, &d->info, nullptr);
  return png_done;
}

}  // namespace

void img_png_read_data(png_structp png, png_bytep destination, size_t count) {
  auto* s = static_cast<ImgPngSource*>(png_get_io_ptr(png));
  if (count > static_cast<uint64_t>(s->img_png_source_size - s->img_png_read_position)) png_error(png, "past the end");
  std::memcpy(destination, s->img_png_source + s->img_png_read_position, count);
  s->img_png_read_position += static_cast<int64_t>(count);
}

int img_decode_png(ResourceLocation* location, LayerRecord* record, const char* name) {
  ResBuffer file = std::move(location->data);
  auto* d = static_cast<PngDecode*>(std::calloc(1, sizeof(PngDecode)));
  int outcome = png_failed;
  if (d) {
    d->source.img_png_source = file.get();
    d->source.img_png_source_size = location->size < 0 ? 0 : location->size;
    outcome = png_decode(d, record, name);
    std::free(d);
  }
  file.reset();
  if (outcome == png_done) return 0;
  if (outcome == png_too_large)
    msg_raise_at_fmt(100091, 1, {name ? name : ""});
  else
    msg_raise(100200, 1);
  return -1;
}
