// Image writers: a layer's pixels saved as a JPEG (libjpeg), a PNG (libpng)
// or an uncompressed 24-bit BMP file.
//
// Each writer creates the file that the path (a name the engine's way,
// relative to the game folder) designates, emptying one that exists. When
// it cannot be created the box "File Create Error." is shown and -1 is
// returned. A file that fails while being written is closed and left on
// disk. A layer without pixels is refused with -3 before any file is made.
#pragma once

struct LayerRecord;

// Quality 1..100, baseline tables, the alpha channel dropped. 0; -1; -2 when
// libjpeg reports an error or the file cannot be completed.
int img_write_jpeg(const LayerRecord* record, const char* path, int quality);
// 8-bit RGBA with all five row filters, compression level 0..9 and a gAMA
// of 1 / 2.2. A layer whose alpha flag is 0 first gets an alpha of 255 in
// every pixel of its own. 0, or 1 when quit_requested is set by the end; -1;
// -2 when libpng reports an error or the file cannot be completed.
int img_write_png(LayerRecord* record, const char* path, int level);
// The 54 bytes of headers, then the rows bottom-up, each B, G, R per pixel
// padded with zeros to a multiple of 4 bytes. 0; -1 (also when a write or
// the close fails); -3 without memory for the rows.
int img_write_bmp(const LayerRecord* record, const char* path);
