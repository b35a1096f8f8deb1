#include "core/inflate.h"

#include <libdeflate.h>

#include <memory>

namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Made on a thread's first inflate and kept until the thread ends, so that
// no inflate allocates.
thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> thread_decompressor;

}  // namespace

// libdeflate in place of zlib's uncompress: the same bytes from the same
// streams, two to three times faster. Its bad data (a wrong Adler-32
// included) is zlib's data error, too little room zlib's buffer error.
InflateResult util_inflate(uint8_t* out, size_t expected, const uint8_t* in, size_t in_size) {
  if (!thread_decompressor) thread_decompressor.reset(libdeflate_alloc_decompressor());
  if (!thread_decompressor) return inflate_failed;
  uint8_t none = 0;
  size_t written = 0;
  switch (libdeflate_zlib_decompress(thread_decompressor.get(), in_size ? in : &none, in_size, out ? out : &none,
                                     out ? expected : 0, &written)) {
    case LIBDEFLATE_SUCCESS: return written == expected ? inflate_ok : inflate_ended_early;
    case LIBDEFLATE_BAD_DATA: return inflate_bad_data;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return inflate_no_room;
    default: return inflate_failed;
  }
}
