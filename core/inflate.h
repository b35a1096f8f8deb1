// One-call inflate of a zlib stream into a buffer of known size. Every
// reader of zlib data in the engine goes through it (pack members, the two
// parts of a QCG image, save records), so that the result classes below are
// the only ones any caller sees.
#pragma once
#include <cstddef>
#include <cstdint>

enum InflateResult : int32_t {
  inflate_ok = 0,           // the stream ended after exactly `expected` bytes
  inflate_bad_data = 1,     // corrupt: header, codes, distances, a cut, or a wrong Adler-32
  inflate_no_room = 2,      // the stream holds more than `expected` bytes
  inflate_ended_early = 3,  // the stream ended before `expected` bytes were written
  inflate_failed = 4,       // anything else (no decompressor could be made)
};

// Inflates the zlib stream in[0 .. in_size) into out[0 .. expected). On any
// result but inflate_ok the contents of `out` are unspecified. Bytes after
// the stream's end are ignored. Safe on any thread: each thread keeps one
// decompressor of its own for every call it makes.
InflateResult util_inflate(uint8_t* out, size_t expected, const uint8_t* in, size_t in_size);
