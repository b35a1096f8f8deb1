/*
 * Saves a layer's B, G, R, A pixels as image files. The public writers follow one path: check for
 * pixels, create the file, encode, close, and let a failed close fail the save. The JPEG and PNG
 * encoders keep their library state in a zeroed heap block, because both libraries report errors
 * by a long jump; the public writer frees that block after the encoder has returned. The BMP
 * writer needs no library and builds its rows and header by hand.
 */
#include "layers/image_writers.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/process_state.h"
#include "layers/jpeg_source.h"
#include "layers/layer_record.h"
#include "platform/host_fs.h"

namespace {

constexpr int kCannotCreate = -1;
constexpr int kLibraryError = -2;
constexpr int kRefused = -3;

// Opens the path for writing bytes unchanged; on failure the box and null.
FILE* create_file(const char* path) {
  int fd = plat_fs_create_write(path ? path : "");
  FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    // When fdopen fails, the descriptor is still open and has no stream to close it.
    plat_file_close(fd);
    msg_box_fmt(nullptr, "File Create Error.", {});
  }
  return f;
}

// Checked first by each writer, so the code below can cast width and height to unsigned types.
bool has_pixels(const LayerRecord* r) { return r && r->pixels && r->width > 0 && r->height > 0; }

// What the JPEG writer keeps across a libjpeg error, on the heap.
struct JpegWrite {
  jpeg_compress_struct cinfo;
  ImgJpegErrorManager err;
};

// Every libjpeg call of a write happens here; nothing with a destructor is
// alive in this frame, since a libjpeg error jumps back into it.
int jpeg_write(JpegWrite* w, FILE* file, const LayerRecord* r, int quality) {
  w->cinfo.err = img_jpeg_error_setup(&w->err);
  // Must be set before the first libjpeg call that can fail. The jump may come before cinfo has a
  // memory manager; the zeroed block then makes the destroy call do nothing.
  if (setjmp(w->err.jump)) {
    jpeg_destroy_compress(&w->cinfo);
    return kLibraryError;
  }
  jpeg_create_compress(&w->cinfo);
  jpeg_stdio_dest(&w->cinfo, file);
  w->cinfo.image_width = static_cast<JDIMENSION>(r->width);
  w->cinfo.image_height = static_cast<JDIMENSION>(r->height);
  w->cinfo.input_components = 3;
  w->cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set above, and resets the quality, so jpeg_set_quality comes
  // after.
  jpeg_set_defaults(&w->cinfo);
  jpeg_set_quality(&w->cinfo, quality, TRUE);
  jpeg_start_compress(&w->cinfo, TRUE);
  // The row comes from libjpeg's image pool, which its destruction frees.
  JSAMPARRAY row = w->cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&w->cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(r->width) * 3, 1);
  const size_t stride = static_cast<size_t>(r->width) * 4;
  for (int32_t y = 0; y < r->height; ++y) {
    const uint8_t* src = r->pixels + stride * static_cast<size_t>(y);
    uint8_t* dst = row[0];
    // Swaps blue and red and skips alpha: bytes 10, 20, 30, 255 become 30, 20, 10.
    for (int32_t x = 0; x < r->width; ++x, src += 4, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
    jpeg_write_scanlines(&w->cinfo, row, 1);
  }
  jpeg_finish_compress(&w->cinfo);
  jpeg_destroy_compress(&w->cinfo);
  return 0;
}

// Both pointers live outside png_write's frame, so they are intact after a jump and can be
// destroyed.
struct PngWrite {
  png_structp png;
  png_infop info;
};

// libpng's errors and warnings are not printed; an error jumps back to the
// write.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// Every libpng call of a write happens here, as above.
int png_write(PngWrite* w, FILE* file, LayerRecord* r, int level) {
  w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (!w->png) return kLibraryError;
  w->info = png_create_info_struct(w->png);
  if (!w->info) {
    png_destroy_write_struct(&w->png, nullptr);
    return kLibraryError;
  }
  if (setjmp(png_jmpbuf(w->png))) {
    png_destroy_write_struct(&w->png, &w->info);
    return kLibraryError;
  }
  png_init_io(w->png, file);
  png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(w->png, level);
  png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(r->width), static_cast<png_uint_32>(r->height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_gAMA(w->png, w->info, 1.0 / 2.2);
  // Writes the chunks that precede the pixels, so the header and gamma must be set by now. The B,
  // G, R order concerns the rows only.
  png_write_info(w->png, w->info);
  png_set_bgr(w->png);
  const size_t stride = static_cast<size_t>(r->width) * 4;
  if (r->alpha == 0) {
    const size_t count = stride * static_cast<size_t>(r->height);
    // Changes the layer itself, not a copy, and leaves its alpha flag at 0. For 2 x 1 pixels count
    // is 8, and bytes 3 and 7 are set.
    for (size_t i = 3; i < count; i += 4) r->pixels[i] = 255;
  }
  for (int32_t y = 0; y < r->height; ++y) png_write_row(w->png, r->pixels + stride * static_cast<size_t>(y));
  png_write_end(w->png, nullptr);
  png_destroy_write_struct(&w->png, &w->info);
  return 0;
}

void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Low byte first on any host: 0x12345678 is stored as 78 56 34 12.
void put_u32(uint8_t* p, uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

}  // namespace

int img_write_jpeg(const LayerRecord* record, const char* path, int quality) {
  if (!has_pixels(record)) return kRefused;
  FILE* file = create_file(path);
  if (!file) return kCannotCreate;
  auto* w = static_cast<JpegWrite*>(std::calloc(1, sizeof(JpegWrite)));
  // Without memory for the block the file has already been created; it is closed empty.
  int result = w ? jpeg_write(w, file, record, quality) : kLibraryError;
  std::free(w);
  // The close writes what is still buffered: its failure fails the file.
  if (std::fclose(file) != 0 && result == 0) result = kLibraryError;
  return result;
}

int img_write_png(LayerRecord* record, const char* path, int level) {
  if (!has_pixels(record)) return kRefused;
  FILE* file = create_file(path);
  if (!file) return kCannotCreate;
  auto* w = static_cast<PngWrite*>(std::calloc(1, sizeof(PngWrite)));
  int result = w ? png_write(w, file, record, level) : kLibraryError;
  std::free(w);
  if (std::fclose(file) != 0 && result == 0) result = kLibraryError;
  // The file is complete at this point; 1 only reports the quit request.
  if (result == 0 && quit_requested.load()) result = 1;
  return result;
}

int img_write_bmp(const LayerRecord* record, const char* path) {
  if (!has_pixels(record)) return kRefused;
  FILE* file = create_file(path);
  if (!file) return kCannotCreate;
  const size_t width = static_cast<size_t>(record->width), height = static_cast<size_t>(record->height);
  // Rounds up to a multiple of 4: a width of 5 gives 15 + 3 = 18, cut to 16, so one padding byte.
  const size_t row_size = (width * 3 + 3) & ~size_t{3};
  const size_t image_size = row_size * height;
  // Zeroed memory supplies the padding bytes, which the copy loop never writes.
  auto* rows = static_cast<uint8_t*>(std::calloc(image_size, 1));
  if (!rows) {
    std::fclose(file);
    return kRefused;
  }
  for (size_t r = 0; r < height; ++r) {
    // With a height of 3, output row 0 takes source row 2.
    const uint8_t* src = record->pixels + (height - 1 - r) * width * 4;
    uint8_t* dst = rows + r * row_size;
    for (size_t x = 0; x < width; ++x, src += 4, dst += 3) std::memcpy(dst, src, 3);
  }
  uint8_t header[54] = {'B', 'M'};
  put_u32(header + 2, static_cast<uint32_t>(54 + image_size));
  // The pixels start after a 14-byte file header and a 40-byte info header.
  put_u32(header + 10, 54);
  put_u32(header + 14, 40);
  put_u32(header + 18, static_cast<uint32_t>(width));
  // A positive height tells readers that the rows run bottom-up.
  put_u32(header + 22, static_cast<uint32_t>(height));
  put_u16(header + 26, 1);
  put_u16(header + 28, 24);
  // A failed write or close is a failed file, not a saved one.
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
            std::fwrite(rows, 1, image_size, file) == image_size;
  std::free(rows);
  if (std::fclose(file) != 0) ok = false;
  return ok ? 0 : kCannotCreate;
}
