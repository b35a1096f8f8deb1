// Fuzz target: one input is a whole Ogg Vorbis file, opened, seeked and
// refilled through the decoder callbacks over the file image. Any outcome but
// a crash, a hang, a leak or an out-of-bounds access is fine: bad input must
// end in the sound thread's error code.
#include "fuzz/sound_fuzz_common.h"

// libvorbisfile loses a few bytes of its own when it gives up opening some
// damaged files; the decoders this engine opens are checked by the tests.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  soundfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  soundfuzz::stream(data, size, snd_kind_ogg);
  return 0;
}
