// Fuzz target: the engine's inflate against zlib's on the same stream.
//
// An input is three bytes giving the expected size (little-endian, taken
// modulo 1 MiB) and then a zlib stream. Both inflate it into a buffer of
// that size. Where both succeed their bytes must be equal. Otherwise their
// result classes must be equal, or differ in one of the known ways:
// - one finds bad data where the other runs out of room: the two check a
//   match's room and its distance or code in different orders, the engine's
//   reads a cut stream on as zero bits until its room is full, and zlib
//   stops at a full buffer without seeing a cut or damage right behind it;
// - zlib refuses a run of code lengths past the last code, or the unused
//   codeword of a one-symbol distance code, which the engine's accepts (the
//   output still has to match the stream's Adler-32);
// - into no room at all, zlib's one-call inflate tries one byte of its own
//   (so a one-byte stream passes and a longer one is bad data), where the
//   engine's finds no room.
// Anything else is a finding.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/inflate.h"
#include "tests/support/zlib_reference.h"

namespace {

// zlib's message for a stream it refuses, inflated into `room` bytes.
bool zlib_refuses_with(const uint8_t* in, size_t in_size, std::vector<uint8_t>* room, const char* message) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = room->data();
  z.avail_out = static_cast<uInt>(room->size() - 1);
  inflate(&z, Z_FINISH);
  const bool same = z.msg != nullptr && std::strcmp(z.msg, message) == 0;
  inflateEnd(&z);
  return same;
}

bool known_difference(InflateResult ours, InflateResult zlib, size_t expected, const uint8_t* in, size_t in_size,
                      std::vector<uint8_t>* room) {
  const bool ours_fails = ours == inflate_bad_data || ours == inflate_no_room;
  const bool zlib_fails = zlib == inflate_bad_data || zlib == inflate_no_room;
  if (ours_fails && zlib_fails) return true;
  if (expected == 0 && ours == inflate_no_room) return zlib == inflate_ok;
  if (zlib == inflate_bad_data && (ours == inflate_ok || ours == inflate_ended_early))
    return zlib_refuses_with(in, in_size, room, "invalid bit length repeat") ||
           zlib_refuses_with(in, in_size, room, "invalid distance code");
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t expected = (data[0] | data[1] << 8 | data[2] << 16) & 0xFFFFF;
  const uint8_t* stream = data + 3;
  const size_t stream_size = size - 3;
  std::vector<uint8_t> ours(expected + 1), theirs(expected + 1);
  const InflateResult a = util_inflate(ours.data(), expected, stream, stream_size);
  const InflateResult b = zlib_reference_inflate(theirs.data(), expected, stream, stream_size);
  if (a == b) {
    if (a == inflate_ok && std::memcmp(ours.data(), theirs.data(), expected) != 0) std::abort();
    return 0;
  }
  if (!known_difference(a, b, expected, stream, stream_size, &theirs)) std::abort();
  return 0;
}
