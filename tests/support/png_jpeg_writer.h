// Writes PNG and JPEG files for tests, in memory, through libpng and
// libjpeg: any PNG colour type and bit depth with palette, transparency,
// gamma and Adam7 interlacing; JPEG in grey, RGB or CMYK at a chosen
// quality, chroma sampling and scan mode. Also the plain decodes of the two
// libraries that tests compare the engine's pixels with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct PngWriterImage {
  int width = 0, height = 0;
  int colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  int bit_depth = 8;    // 1, 2, 4, 8 or 16, as the colour type allows
  // width * height * channels samples, rows top-down; each below 2 ^ depth.
  std::vector<uint16_t> samples;
  bool interlaced = false;        // Adam7
  std::vector<uint8_t> palette;   // R, G, B triplets (colour type 3)
  std::vector<uint16_t> trns;     // palette alphas (type 3), grey (0) or R, G, B (2)
  std::optional<uint32_t> gamma;  // gAMA in units of 1 / 100000
  int compression_level = 6;
};

// Channels of a PNG colour type.
int png_writer_channels(int colour_type);
std::vector<uint8_t> png_writer_build(const PngWriterImage& image);

struct JpegWriterImage {
  int width = 0, height = 0;
  int components = 3;            // 1 grey, 3 RGB, 4 CMYK
  std::vector<uint8_t> samples;  // width * height * components, rows top-down
  int quality = 90;
  bool subsample_420 = true;  // colour: chroma at half size both ways; false: 4:4:4
  bool progressive = false;
};

std::vector<uint8_t> jpeg_writer_build(const JpegWriterImage& image);

// libjpeg's decode of the bytes with its default settings (RGB for colour
// files, grey for grey ones, CMYK for CMYK ones): the output components and
// the rows (a vector of the right size is filled where it is). False when
// libjpeg reports an error.
bool jpeg_reference_decode(const std::vector<uint8_t>& file, int* width, int* height, int* components,
                           std::vector<uint8_t>* samples);
