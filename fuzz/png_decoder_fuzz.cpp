// Fuzz target: one input is a whole PNG file, decoded into a layer. Any
// outcome but a crash, a hang, a leak or an out-of-bounds access is fine:
// bad input must end in a numbered message.
#include "fuzz/image_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imagefuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagefuzz::decode(data, size, img_decode_png);
  return 0;
}
