// PNG and JPEG decoding: libpng and libjpeg decode a file image in memory
// straight into a layer's B, G, R, A pixels.
#pragma once
#include <png.h>

#include <cstdint>

struct LayerRecord;
struct ResourceLocation;

// The PNG file image being decoded and the bytes of it consumed so far;
// libpng reaches it through its io pointer.
struct ImgPngSource {
  const uint8_t* img_png_source;
  int64_t img_png_source_size;
  int64_t img_png_read_position;
};

// libpng's read callback: copies the next `count` bytes of the source and
// advances; a read past the end is a libpng error.
void img_png_read_data(png_structp png, png_bytep destination, size_t count);

// 0 on success; non-zero on failure after message 100200 (a libpng error, no
// memory, or image data the file is too short to hold) or 100091 (a side
// above 8192). The alpha flag becomes 1 for files with an alpha channel of
// their own (grey or RGB with alpha); a transparency chunk gives alpha values
// but keeps the flag 0.
int img_decode_png(ResourceLocation* location, LayerRecord* record, const char* name);

// 0 on success; -2 when libjpeg reported an error (or the file has more scans
// than any real file, or its scans together do the work of more than
// img_jpeg_max_passes decodes of every coefficient of the image, where real
// files need about three); -3 when the image is too large (after 100091),
// its data too short for its size, or memory ran out. The loader raises
// 100210 for every failure. The alpha flag is left as it is.
constexpr int img_jpeg_max_scans = 1000;
constexpr int img_jpeg_max_passes = 16;
int img_decode_jpeg(ResourceLocation* location, LayerRecord* record, const char* name);
