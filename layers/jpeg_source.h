// What every libjpeg user of the engine shares: the error manager whose exit
// jumps back to the caller, and the memory source that feeds a decompressor
// from bytes in memory (a file image, or a frame inside a frame archive).
//
// libjpeg reports errors through the error exit, which never returns: it
// jumps to the jump buffer behind the error manager, which the caller set
// with setjmp before calling libjpeg. Between that setjmp and the libjpeg
// calls no object with a destructor may be alive, and locals changed there
// and read after the jump must live in memory that the jump cannot lose
// (the decoder's own blocks).
#pragma once
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdint>

// libjpeg's standard error manager followed by the jump buffer.
struct ImgJpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The standard error routines with the error exit replaced by
// img_jpeg_error_exit and warnings and traces kept quiet. Returns &err->pub.
jpeg_error_mgr* img_jpeg_error_setup(ImgJpegErrorManager* err);
// Jumps back to the jump buffer behind the error manager with the value 1.
void img_jpeg_error_exit(j_common_ptr cinfo);

// The memory source: libjpeg's source manager first, then the bytes it
// hands over. One per decompressor, so that decoders never share it.
struct ImgJpegSource {
  jpeg_source_mgr pub;
  const uint8_t* img_jpeg_source_data;  // the JPEG bytes being decoded
  int32_t img_jpeg_source_size;         // their length
  uint8_t data_supplied;                // the bytes were handed over once
};

// A source on the heap with the routines below installed and no data;
// null when memory runs out. Release it with std::free.
ImgJpegSource* img_jpeg_source_new();
// Points the source at new bytes, to be read from their start.
void img_jpeg_source_set(ImgJpegSource* src, const uint8_t* data, int32_t size);

// Source routines: init hands over nothing yet; fill hands over the whole
// data the first time and an end-of-image marker after that, so that data
// cut short ends the image instead of being read again from its start;
// skip advances within the data, never past its end; term does nothing.
void img_jpeg_init_source(j_decompress_ptr cinfo);
boolean img_jpeg_fill_input(j_decompress_ptr cinfo);
void img_jpeg_skip_input(j_decompress_ptr cinfo, long count);
void img_jpeg_term_source(j_decompress_ptr cinfo);
