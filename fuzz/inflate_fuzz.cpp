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
//
// Neither library is instrumented, so the target gives the fuzzer a signal
// of its own through extra counters: the pair of classes, zlib's reason for
// a refusal, the first block's type and the size band of the stream, so
// that inputs reaching a new one are kept.
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/inflate.h"
#include "tests/support/zlib_reference.h"

__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t inflate_fuzz_counters[512];

namespace {

// zlib's refusals; 0 is none, the last entry any other.
const char* const zlib_reasons[] = {
    "",
    "incorrect header check",
    "unknown compression method",
    "invalid window size",
    "invalid block type",
    "invalid stored block lengths",
    "too many length or distance symbols",
    "invalid code lengths set",
    "invalid bit length repeat",
    "invalid code -- missing end-of-block",
    "invalid literal/lengths set",
    "invalid distances set",
    "invalid literal/length code",
    "invalid distance code",
    "invalid distance too far back",
    "incorrect data check",
    "?",
};
constexpr int reason_count = sizeof zlib_reasons / sizeof zlib_reasons[0];

// The index in zlib_reasons of zlib's message for the stream, inflated into
// `room` (expected + 1 bytes, the last one unused).
int zlib_reason(const uint8_t* in, size_t in_size, std::vector<uint8_t>* room) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return reason_count - 1;
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = room->data();
  z.avail_out = static_cast<uInt>(room->size() - 1);
  inflate(&z, Z_FINISH);
  int reason = 0;
  if (z.msg != nullptr) {
    reason = reason_count - 1;
    for (int k = 1; k < reason_count - 1; ++k)
      if (std::strcmp(z.msg, zlib_reasons[k]) == 0) reason = k;
  }
  inflateEnd(&z);
  return reason;
}

bool known_difference(InflateResult ours, InflateResult zlib, size_t expected, int reason) {
  const bool ours_fails = ours == inflate_bad_data || ours == inflate_no_room;
  const bool zlib_fails = zlib == inflate_bad_data || zlib == inflate_no_room;
  if (ours_fails && zlib_fails) return true;
  if (expected == 0 && ours == inflate_no_room) return zlib == inflate_ok;
  if (zlib == inflate_bad_data && (ours == inflate_ok || ours == inflate_ended_early))
    return reason == 8 || reason == 13;  // the bit length repeat, the distance code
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
  if (a == inflate_ok && b == inflate_ok && std::memcmp(ours.data(), theirs.data(), expected) != 0) std::abort();
  const int reason = zlib_reason(stream, stream_size, &theirs);
  if (a != b && !known_difference(a, b, expected, reason)) std::abort();

  inflate_fuzz_counters[a * 5 + b] = 1;
  inflate_fuzz_counters[32 + reason * 5 + a] = 1;
  const int block_type = stream_size > 2 ? (stream[2] >> 1) & 3 : 3;
  inflate_fuzz_counters[160 + block_type * 32 + std::bit_width(stream_size)] = 1;
  inflate_fuzz_counters[320 + std::bit_width(expected) * 5 + a] = 1;
  return 0;
}
