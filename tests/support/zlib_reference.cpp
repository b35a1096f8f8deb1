/*
 * Runs zlib's uncompress and folds its return codes into the engine's InflateResult, with a text
 * name for each result.
 */
#include "tests/support/zlib_reference.h"

#include <zlib.h>

InflateResult zlib_reference_inflate(uint8_t* out, size_t expected, const uint8_t* in, size_t in_size) {
  // In and out: uncompress takes the room in `out` from it and leaves the number of bytes written,
  // which tells a full stream from a short one.
  uLongf produced = static_cast<uLongf>(expected);
  switch (uncompress(out, &produced, in, static_cast<uLong>(in_size))) {
    case Z_OK: return produced == expected ? inflate_ok : inflate_ended_early;
    case Z_DATA_ERROR: return inflate_bad_data;
    case Z_BUF_ERROR: return inflate_no_room;
    default: return inflate_failed;
  }
}

const char* inflate_result_name(InflateResult r) {
  switch (r) {
    case inflate_ok: return "ok";
    case inflate_bad_data: return "bad data";
    case inflate_no_room: return "no room";
    case inflate_ended_early: return "ended early";
    case inflate_failed: return "failed";
  }
  return "?";
}
