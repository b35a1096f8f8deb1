// The engine's inflate: its result classes on a table of streams, with
// zlib's result on the same stream beside it, and its use from several
// threads at once.
#include "core/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/zlib_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compressed(const Bytes& raw, int level = 6) {
  Bytes out(compressBound(raw.size()));
  uLongf length = out.size();
  EXPECT_EQ(compress2(out.data(), &length, raw.data(), raw.size(), level), Z_OK);
  out.resize(length);
  return out;
}

// Rows of four-byte pixels with a gradient and some noise.
Bytes image_like(size_t pixels, uint32_t seed) {
  Bytes v(pixels * 4);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < pixels; ++i) {
    x = x * 1103515245u + 12345u;
    v[4 * i] = static_cast<uint8_t>(i % 64 * 3 + (x >> 29));
    v[4 * i + 1] = static_cast<uint8_t>(i / 64 * 5);
    v[4 * i + 2] = static_cast<uint8_t>(200 - i % 64);
    v[4 * i + 3] = 255;
  }
  return v;
}

Bytes hex(const char* text) {
  Bytes v;
  std::istringstream in(text);
  unsigned b = 0;
  while (in >> std::hex >> b) v.push_back(static_cast<uint8_t>(b));
  return v;
}

Bytes edited(Bytes b, size_t at, uint8_t mask) {
  b[at] ^= mask;
  return b;
}

Bytes cut(const Bytes& b, size_t length) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(length)); }

struct Row {
  const char* what;
  Bytes stream;
  size_t expected;
  InflateResult zlib, ours;
  Bytes output;  // what an "ok" of ours must hold; empty: the raw payload (nothing for no room)
};

TEST(Inflate, ResultClassesBesideZlibs) {
  const Bytes raw = image_like(1024, 3);
  const Bytes z = compressed(raw);
  const size_t n = raw.size();
  Bytes trailing = z;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  const Row rows[] = {
      {"intact", z, n, inflate_ok, inflate_ok, {}},
      {"stored blocks", compressed(raw, 0), n, inflate_ok, inflate_ok, {}},
      {"fastest level", compressed(raw, 1), n, inflate_ok, inflate_ok, {}},
      {"best level", compressed(raw, 9), n, inflate_ok, inflate_ok, {}},
      {"bytes after the stream's end", trailing, n, inflate_ok, inflate_ok, {}},
      {"empty payload into no room", compressed({}), 0, inflate_ok, inflate_ok, {}},
      {"one flipped byte", edited(z, z.size() / 2, 0x10), n, inflate_bad_data, inflate_bad_data, {}},
      {"wrong Adler-32", edited(z, z.size() - 1, 0x01), n, inflate_bad_data, inflate_bad_data, {}},
      {"not a zlib header", edited(z, 0, 0x70), n, inflate_bad_data, inflate_bad_data, {}},
      {"cut in the middle", cut(z, z.size() / 2), n, inflate_bad_data, inflate_bad_data, {}},
      {"too long for the buffer", z, n - 1, inflate_no_room, inflate_no_room, {}},
      {"ends before the buffer is full", z, n + 1, inflate_ended_early, inflate_ended_early, {}},

      // Where the two differ. zlib stops as soon as its buffer is full and
      // cannot tell a stream cut there; ours reads on and finds the missing
      // Adler-32 or the damage behind.
      {"Adler-32 cut off, buffer full", cut(z, z.size() - 4), n, inflate_no_room, inflate_bad_data, {}},
      {"cut right after the buffer fills", hex("78 01 63 60 a0 31"), 1, inflate_no_room, inflate_bad_data, {}},
      // Ours checks that a match or a stored block fits the room before it
      // checks the match's distance and code, or the input left; and it
      // reads a stream cut short on as zero bits until the room is full.
      {"stored block longer than the input left",
       hex("78 01 01 18 00 e7 ff 00 00 00 00"),
       17,
       inflate_bad_data,
       inflate_no_room,
       {}},
      {"distance too far back where the room ends",
       hex("78 5e 83 00 00 00 00 01"),
       5,
       inflate_bad_data,
       inflate_no_room,
       {}},
      {"distance code 30 or 31 where the room ends",
       hex("78 9c 63 60 18 7d 00 00 00 94 00 01"),
       148,
       inflate_bad_data,
       inflate_no_room,
       {}},
      {"no end-of-block code",
       hex("78 da 0d c5 b1 01 00 00 08 83 30 28 df ff ac 4b b2 58 8a fc 98 35 7a 3a 02 2f 00 2e"),
       26,
       inflate_bad_data,
       inflate_no_room,
       {}},
      {"cut stream read on as zero bits",
       hex("78 da ed c1 01 01 00 00 00 80 90 fe af ee 08 0a 00 00 06 0a 16 00"),
       3582,
       inflate_bad_data,
       inflate_no_room,
       {}},
      // Two forms zlib refuses and ours takes: a run of code lengths that
      // reaches past the last code (the extra lengths are dropped), and the
      // unused codeword of a distance code of one symbol (read as that
      // symbol). The output still matches the stream's Adler-32.
      {"code-length run past the last code",
       hex("78 5e 15 84 87 0d 00 00 0c 82 44 fe ff b9 36 cc 28 14 6d 67 62 60 fd 47 0f 03 5a 00 32"), 31,
       inflate_bad_data, inflate_ok,
       hex("00 03 03 01 01 02 01 03 03 02 02 03 02 02 00 00 03 00 01 01 03 00 01 00 01 01 03 01 03 01 02")},
      {"second codeword of a one-symbol distance code",
       hex("78 5e 15 c5 b1 0d 00 00 0c 83 b0 00 ff ff 5c 55 8b 55 a8 40 bf 2d 4c 3a 02 8c 00 31"), 25, inflate_bad_data,
       inflate_ok, hex("02 02 02 01 01 03 03 03 01 01 02 02 03 03 03 01 00 00 03 01 02 03 02 01 03")},
      // zlib's one-call inflate tries an empty buffer with one byte of its
      // own: a one-byte payload passes, a longer one reads as bad data.
      {"one-byte payload into no room", compressed({0x65}), 0, inflate_ok, inflate_no_room, {}},
      {"longer payload into no room", z, 0, inflate_bad_data, inflate_no_room, {}},
  };
  for (const Row& r : rows) {
    const std::string what = r.what;
    Bytes theirs(r.expected + 1), ours(r.expected + 1, 0xEE);
    EXPECT_EQ(zlib_reference_inflate(theirs.data(), r.expected, r.stream.data(), r.stream.size()), r.zlib)
        << what << ": zlib";
    const InflateResult got = util_inflate(ours.data(), r.expected, r.stream.data(), r.stream.size());
    EXPECT_EQ(got, r.ours) << what << ": " << inflate_result_name(got);
    if (got == inflate_ok) {
      const Bytes& want = r.output.empty() && r.expected ? raw : r.output;
      EXPECT_EQ(Bytes(ours.begin(), ours.begin() + static_cast<ptrdiff_t>(r.expected)), want) << what;
      EXPECT_EQ(ours[r.expected], 0xEE) << what << ": nothing written past the room";
    }
  }
}

// Each thread inflates with a decompressor of its own, so threads that
// inflate at the same time (the QCG workers, the sound thread) never share
// one.
TEST(Inflate, ThreadsInflateAtTheSameTime) {
  std::vector<Bytes> raws, streams;
  for (uint32_t k = 0; k < 4; ++k) {
    raws.push_back(image_like(4096 + 512 * k, k));
    streams.push_back(compressed(raws.back(), 1 + static_cast<int>(k)));
  }
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const size_t k = (t + static_cast<size_t>(i)) % 4;
        Bytes out(raws[k].size());
        if (util_inflate(out.data(), out.size(), streams[k].data(), streams[k].size()) != inflate_ok || out != raws[k])
          ++wrong[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
