// Fuzz target: one input is a whole WAV file, read, converted when it is not
// PCM, and streamed. Any outcome but a crash, a hang, a leak or an
// out-of-bounds access is fine: bad input must end in the sound thread's
// error code.
#include "fuzz/sound_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  soundfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  soundfuzz::stream(data, size, snd_kind_wav);
  return 0;
}
