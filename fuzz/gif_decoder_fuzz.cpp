// Fuzz target: one input is a whole GIF file, decoded into a layer, and
// every frame it left in the frame table drawn into the layer. Any outcome
// but a crash, a hang, a leak or an out-of-bounds access is fine: bad input
// must end in a failed decode.
#include "fuzz/image_fuzz_common.h"
#include "layers/gif_decoder.h"

namespace {

int decode_and_draw(ResourceLocation* loc, LayerRecord* record, const char* name) {
  int r = img_decode_gif(loc, record, name);
  if (r == 0)
    for (int i = 1; i < kLayerGifFrameSlots && record->gif_frames[i]; ++i) img_gif_draw_frame(record, i);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imagefuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagefuzz::decode(data, size, decode_and_draw);
  return 0;
}
