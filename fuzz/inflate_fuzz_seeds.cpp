// Writes the seed corpus of inflate_fuzz into the folder named by its
// argument: zlib streams of text, runs, image-like and random bytes at the
// stored, fastest, default and best levels, each behind its exact size, and
// a few with a size one too small or too large, a flipped byte, a cut, or a
// wrong Adler-32.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "fuzz/seed_corpus.h"

namespace {

std::vector<uint8_t> content(int kind, size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 2463534242u + static_cast<uint32_t>(kind);
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    switch (kind) {
      case 0: v[i] = static_cast<uint8_t>("the quick brown fox "[i % 20]); break;
      case 1: v[i] = static_cast<uint8_t>(i / 300); break;
      case 2: v[i] = static_cast<uint8_t>((i % 4 == 3) ? 255 : (i / 4 % 64) + (x & 3)); break;
      default: v[i] = static_cast<uint8_t>(x); break;
    }
  }
  return v;
}

std::vector<uint8_t> seed(size_t expected, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> s = {static_cast<uint8_t>(expected), static_cast<uint8_t>(expected >> 8),
                            static_cast<uint8_t>(expected >> 16)};
  s.insert(s.end(), stream.begin(), stream.end());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (int kind = 0; kind < 4; ++kind) {
    for (int level : {0, 1, 6, 9}) {
      const size_t n = kind == 3 ? 700 : 3000;
      const std::vector<uint8_t> raw = content(kind, n);
      std::vector<uint8_t> stream(compressBound(n));
      uLongf length = stream.size();
      if (compress2(stream.data(), &length, raw.data(), n, level) != Z_OK) return 1;
      stream.resize(length);
      seeds.push_back(seed(n, stream));
      if (level != 6) continue;
      seeds.push_back(seed(n - 1, stream));
      seeds.push_back(seed(n + 1, stream));
      std::vector<uint8_t> flipped = stream;
      flipped[flipped.size() / 2] ^= 0x10;
      seeds.push_back(seed(n, flipped));
      seeds.push_back(seed(n, std::vector<uint8_t>(stream.begin(), stream.end() - 7)));
      std::vector<uint8_t> adler = stream;
      adler.back() ^= 1;
      seeds.push_back(seed(n, adler));
    }
  }
  std::vector<uint8_t> empty(16);
  uLongf length = empty.size();
  if (compress2(empty.data(), &length, nullptr, 0, 6) != Z_OK) return 1;
  empty.resize(length);
  seeds.push_back(seed(0, empty));
  return seed_corpus_save(argc, argv, seeds, ".z");
}
