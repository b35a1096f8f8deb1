// The GIF decoder: every image of a GIF file (GIF87a/GIF89a) becomes a frame
// of the layer's GIF frame table, and the first frame is drawn into the
// layer, which takes the size of the file's logical screen.
//
// The decoder is the engine's own: a byte reader over the file image, a block
// parser and the LZW decompression of the format (codes of up to 12 bits, a
// table of 4096 entries).
#pragma once
#include <cstddef>
#include <cstdint>

#include "layers/layer_record.h"

struct ResourceLocation;

// One decoded image: a heap block of width * height + 1040 bytes, this
// 1024-byte header followed by the colour indices, rows top-down.
struct GifFrame {
  int32_t left;  // position in the logical screen
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t disposal;           // of the last graphic control extension
  int32_t transparency;       // its transparency flag
  int32_t delay;              // its delay, in hundredths of a second
  int32_t transparent_index;  // its transparent colour index
  int32_t loop_count;         // of the last looping block; 1 when none was read
  uint8_t reserved1[28];
  uint8_t colours[768];  // the colour table in effect: 256 entries of R, G, B
  uint8_t reserved2[192];
};
static_assert(sizeof(GifFrame) == 1024);

inline uint8_t* gif_frame_indices(GifFrame* f) { return reinterpret_cast<uint8_t*>(f) + sizeof(GifFrame); }
inline const uint8_t* gif_frame_indices(const GifFrame* f) {
  return reinterpret_cast<const uint8_t*>(f) + sizeof(GifFrame);
}

// A record's frame table has kLayerGifFrameSlots entries; frame n of the
// last loaded file is entry n. The table (calloc) and every frame (malloc)
// belong to the record.
// The frames of one file hold at most this many colour indices together.
constexpr int64_t gif_index_budget = int64_t{1} << 30;

// The file reader: the file image, the next byte's offset and the file size.
// A byte at or past the end reads as 0.
extern const uint8_t* img_gif_data;
extern int64_t img_gif_position;
extern int64_t img_gif_size;

// What the block parser found besides the frames.
struct GifScreen {
  int32_t width = 0;  // logical screen
  int32_t height = 0;
  int32_t frame_count = 0;   // frames written into the table
  int32_t transparency = 0;  // the transparency flag in effect at the end
};

// Parses the file image into `table` (kLayerGifFrameSlots entries; entries
// that are overwritten are reallocated). 0 on success; 1 after message
// 100091 (a side above 8192, or a screen side below 1); -1 when the file is
// not one the decoder reads (a bad block, a code size outside 1..11, a frame
// its data cannot fill, the index budget exceeded, no memory).
int img_gif_parse(const uint8_t* data, size_t size, GifFrame** table, GifScreen* screen, const char* name);

// Decodes the located file into the record: 0 on success, non-zero on
// failure (the loader then raises 100215).
int img_decode_gif(ResourceLocation* location, LayerRecord* record, const char* name);
// Draws frame `index` of the record's frame table into its pixels, clipped
// to the layer; nothing when the entry is empty.
void img_gif_draw_frame(LayerRecord* record, int index);
