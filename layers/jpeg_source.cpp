#include "layers/jpeg_source.h"

#include <cstdlib>

namespace {

// Two bytes that end any JPEG stream.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void quiet_message(j_common_ptr) {}

void quiet_emit(j_common_ptr, int) {}

}  // namespace

jpeg_error_mgr* img_jpeg_error_setup(ImgJpegErrorManager* err) {
  jpeg_error_mgr* pub = jpeg_std_error(&err->pub);
  pub->error_exit = img_jpeg_error_exit;
  // Warnings about damaged data are not printed; the caller sees the damage
  // in the pixels or as an error.
  pub->output_message = quiet_message;
  pub->emit_message = quiet_emit;
  return pub;
}

void img_jpeg_error_exit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ImgJpegErrorManager*>(cinfo->err)->jump, 1); }

ImgJpegSource* img_jpeg_source_new() {
  auto* src = static_cast<ImgJpegSource*>(std::calloc(1, sizeof(ImgJpegSource)));
  if (!src) return nullptr;
  src->pub.init_source = img_jpeg_init_source;
  src->pub.fill_input_buffer = img_jpeg_fill_input;
  src->pub.skip_input_data = img_jpeg_skip_input;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = img_jpeg_term_source;
  return src;
}

void img_jpeg_source_set(ImgJpegSource* src, const uint8_t* data, int32_t size) {
  src->img_jpeg_source_data = data;
  src->img_jpeg_source_size = size < 0 ? 0 : size;
  src->data_supplied = 0;
  src->pub.next_input_byte = data;
  src->pub.bytes_in_buffer = 0;
}

void img_jpeg_init_source(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<ImgJpegSource*>(cinfo->src);
  src->pub.next_input_byte = src->img_jpeg_source_data;
  src->pub.bytes_in_buffer = 0;
  src->data_supplied = 0;
}

boolean img_jpeg_fill_input(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<ImgJpegSource*>(cinfo->src);
  if (!src->data_supplied && src->img_jpeg_source_size > 0) {
    src->data_supplied = 1;
    src->pub.next_input_byte = src->img_jpeg_source_data;
    src->pub.bytes_in_buffer = static_cast<size_t>(src->img_jpeg_source_size);
    return TRUE;
  }
  // The data is used up: handing it over again would make libjpeg read the
  // file's start as the rest of the image. An end marker ends it instead.
  src->data_supplied = 1;
  WARNMS(cinfo, JWRN_JPEG_EOF);
  src->pub.next_input_byte = kEndOfImage;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}

void img_jpeg_skip_input(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<ImgJpegSource*>(cinfo->src);
  if (count <= 0) return;
  while (static_cast<unsigned long>(count) > src->pub.bytes_in_buffer) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    if (src->data_supplied) {
      // At the end of the data: the next fill ends the image.
      src->pub.next_input_byte += src->pub.bytes_in_buffer;
      src->pub.bytes_in_buffer = 0;
      return;
    }
    img_jpeg_fill_input(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void img_jpeg_term_source(j_decompress_ptr) {}
