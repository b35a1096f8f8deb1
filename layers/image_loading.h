// Image loading: a script's image name resolved through the resource store,
// decoded by the decoder of its file kind into the layer's record as 32-bit
// B, G, R, A pixels, and every successful load finished the same way.
//
// Decoders take the located file with its bytes already read (loc->data,
// loc->size), the layer record and the resolved name for messages, and
// return 0 on success or non-zero on failure after a numbered message or a
// box. Each decoder frees the file image when it is done with it. A decoder
// sets the record's size only together with a pixel buffer of that size
// (layer_alloc_pixels with the resolved name). Used on the thread that runs
// the scripts.
#pragma once
#include <cstdint>

struct LayerRecord;
struct ResourceLocation;

// The transparent fill pixel (B, G, R, A) = (0x80, 0x80, 0x80, 0), as a
// little-endian word.
constexpr uint32_t kTransparentFillPixel = 0x00808080u;

// Millisecond clock of the last completed image load.
extern uint32_t img_last_load_time;

// Loads the named image into the record: 0, or -1 after a message. An empty
// name, or one found nowhere, gives a 1 x 1 layer holding the transparent
// fill pixel.
int img_load_into_layer(LayerRecord* record, const char* image_name);
// Sets every pixel whose alpha byte is 0 to the transparent fill pixel.
void img_fill_transparent(LayerRecord* record);
// Stores the current millisecond clock into img_last_load_time.
void img_stamp_load_time();

// Decoders by file kind (resource_lookup.h codes).
int img_decode_bmp(ResourceLocation* loc, LayerRecord* record, const char* name);   // 1
int img_decode_png(ResourceLocation* loc, LayerRecord* record, const char* name);   // 2: png_jpeg_decoders.h
int img_decode_jpeg(ResourceLocation* loc, LayerRecord* record, const char* name);  // 3: png_jpeg_decoders.h
int img_decode_gif(ResourceLocation* loc, LayerRecord* record, const char* name);   // 4: gif_decoder.h
int img_decode_psd(ResourceLocation* loc, LayerRecord* record, const char* name);   // 7: always refused
int img_decode_qcg(ResourceLocation* loc, LayerRecord* record, const char* name);   // 8

// Gives the record a width x height pixel buffer (its old one resized, by
// layer_alloc_pixels with the resolved name) and that size, together. False
// after the allocation's message; the record is then unchanged.
bool img_set_image_size(LayerRecord* record, int32_t width, int32_t height, const char* name);
// The little-endian 32-bit value at p.
inline uint32_t img_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
