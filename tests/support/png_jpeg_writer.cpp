/*
 * Encodes test images to PNG and JPEG in memory and decodes JPEG for comparison, with libpng and
 * libjpeg doing the format work. Both libraries report fatal errors by a long jump, so each
 * function sets its jump point before the calls that may fail, and there frees the library's
 * objects and returns an empty vector or false. PNG output grows a vector through a write
 * callback, while JPEG output collects in a buffer that libjpeg allocates and this code frees.
 */
#include "tests/support/png_jpeg_writer.h"

#include <png.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

// libpng hands over the file in pieces of its own choosing; the io pointer is the output vector
// given to png_set_write_fn.
void png_append(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// A null flush function would select libpng's default, which treats the io pointer as a FILE, so
// an empty one is passed.
void png_no_flush(png_structp) {}

void png_quiet_warning(png_structp, png_const_charp) {}

// The bytes of one packed row: samples of `depth` bits, big-endian.
std::vector<uint8_t> pack_row(const uint16_t* samples, size_t count, int depth) {
  std::vector<uint8_t> row;
  if (depth == 16) {
    for (size_t i = 0; i < count; ++i) {
      row.push_back(static_cast<uint8_t>(samples[i] >> 8));
      row.push_back(static_cast<uint8_t>(samples[i] & 0xFF));
    }
    return row;
  }
  if (depth == 8) {
    for (size_t i = 0; i < count; ++i) row.push_back(static_cast<uint8_t>(samples[i]));
    return row;
  }
  // Rounds up to whole bytes; the unused low bits of the last byte stay 0.
  row.assign((count * static_cast<size_t>(depth) + 7) / 8, 0);
  for (size_t i = 0; i < count; ++i) {
    size_t bit = i * static_cast<size_t>(depth);
    // The first sample takes the highest bits. At depth 2 the samples 1, 2, 3 get the shifts 6, 4,
    // 2 and give 0x40 | 0x20 | 0x0C = 0x6C.
    int shift = 8 - depth - static_cast<int>(bit % 8);
    row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | ((samples[i] & ((1 << depth) - 1)) << shift));
  }
  return row;
}

// `pub` must stay the first member: libjpeg knows only the address of `pub`, and jpeg_jump_out
// casts it back to the whole struct to find `jump`.
struct JpegErrorJump {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control goes back to the setjmp of the
// function that called the library.
void jpeg_jump_out(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr) {}

}  // namespace

int png_writer_channels(int colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

std::vector<uint8_t> png_writer_build(const PngWriterImage& image) {
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> rows;
  const size_t per_row = static_cast<size_t>(image.width) * static_cast<size_t>(png_writer_channels(image.colour_type));
  // Row y starts at sample per_row * y, so `samples` must hold per_row * height values; nothing
  // here checks its size.
  for (int y = 0; y < image.height; ++y)
    rows.push_back(pack_row(image.samples.data() + per_row * static_cast<size_t>(y), per_row, image.bit_depth));
  std::vector<png_bytep> pointers;
  // The pointers lead into the row vectors, so `rows` must not change until the last row is
  // written.
  for (auto& r : rows) pointers.push_back(r.data());

  std::vector<png_color> palette;
  // An incomplete triplet at the end of the palette is dropped: 8 bytes give 2 colours.
  for (size_t i = 0; i + 2 < image.palette.size(); i += 3)
    palette.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
  std::vector<png_byte> alphas;
  for (uint16_t a : image.trns) alphas.push_back(static_cast<png_byte>(a));
  png_color_16 trns_colour{};
  if (image.colour_type == 0 && !image.trns.empty()) trns_colour.gray = image.trns[0];
  if (image.colour_type == 2 && image.trns.size() == 3) {
    trns_colour.red = image.trns[0];
    trns_colour.green = image.trns[1];
    trns_colour.blue = image.trns[2];
  }

  // Everything with a destructor exists before the jump point.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
  png_infop info = png_create_info_struct(png);
  // libpng errors from here on land in this branch, and whatever was already appended to `out` is
  // given up for an empty result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_append, png_no_flush);
  png_set_compression_level(png, image.compression_level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.bit_depth, image.colour_type, image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // For a palette image tRNS is a list of alphas, one per palette entry from the first on; for
  // grey and RGB it is the one colour that counts as transparent.
  if (!image.trns.empty()) {
    if (image.colour_type == 3)
      png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    else
      png_set_tRNS(png, info, nullptr, 0, &trns_colour);
  }
  // The value is already in the units of the chunk, so 45455 stands for a gamma of 1 / 2.2.
  if (image.gamma) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(*image.gamma));
  png_write_info(png, info);
  // With interlacing libpng asks for 7 passes and wants all full rows in each of them; it picks
  // the pixels of the pass itself.
  int passes = image.interlaced ? png_set_interlace_handling(png) : 1;
  for (int p = 0; p < passes; ++p)
    for (auto* row : pointers) png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> jpeg_writer_build(const JpegWriterImage& image) {
  jpeg_compress_struct cinfo;
  JpegErrorJump err;
  // The error handler has to be in place before jpeg_create_compress, which can already report an
  // error.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_jump_out;
  err.pub.output_message = jpeg_quiet;
  // Starting from null and 0 makes jpeg_mem_dest allocate the buffer itself; it belongs to this
  // function, so both ways out free it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = image.components;
  // The input colour space must be set before jpeg_set_defaults, which derives the file's colour
  // space and components from it.
  cinfo.in_color_space = image.components == 1 ? JCS_GRAYSCALE : image.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, image.quality, TRUE);
  if (image.components == 3) {
    // Comes after jpeg_set_defaults, which would overwrite the factors. Luma at 2 x 2 against
    // chroma at 1 x 1 halves the chroma both ways; all at 1 is 4:4:4.
    int h = image.subsample_420 ? 2 : 1;
    cinfo.comp_info[0].h_samp_factor = h;
    cinfo.comp_info[0].v_samp_factor = h;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (image.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * static_cast<size_t>(image.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes rows as non-const pointers but only reads them when compressing. next_scanline
    // is advanced by the library.
    JSAMPROW row = const_cast<JSAMPROW>(image.samples.data() + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // `buffer` and `size` are final only after jpeg_finish_compress, and destroying the compressor
  // does not free the buffer.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

bool jpeg_reference_decode(const std::vector<uint8_t>& file, int* width, int* height, int* components,
                           std::vector<uint8_t>* samples) {
  jpeg_decompress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_jump_out;
  err.pub.output_message = jpeg_quiet;
  // Only fatal errors come here. Damage that libjpeg treats as a warning is passed over silently
  // and the decode still returns true.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  *components = cinfo.output_components;
  // The output size and component count are valid only once jpeg_start_decompress has run.
  const size_t stride = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
  samples->resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = samples->data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}
