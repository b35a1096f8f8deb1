// zlib's one-call inflate, with its results put into the classes of the
// engine's inflate, so that tests and fuzz targets can hold the two side by
// side on the same streams.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/inflate.h"

// uncompress of in[0 .. in_size) into out[0 .. expected): Z_OK with all
// `expected` bytes is inflate_ok, Z_OK with fewer inflate_ended_early,
// Z_DATA_ERROR inflate_bad_data, Z_BUF_ERROR inflate_no_room, anything else
// inflate_failed.
InflateResult zlib_reference_inflate(uint8_t* out, size_t expected, const uint8_t* in, size_t in_size);

// The name of a class, for messages ("ok", "bad data", "no room", "ended early", "failed").
const char* inflate_result_name(InflateResult r);
