// Bounds-checked little-endian reading of a file image.
//
// Every compiled-program loader walks its file through one of these: a read
// that would pass the end of the image fails (and leaves the cursor where
// it was), so a damaged or truncated file is refused instead of overread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return pos_; }
  size_t size() const { return bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }
  const uint8_t* here() const { return bytes_.data() + pos_; }

  // Moves to an absolute position (at most the size).
  bool seek(size_t position) {
    if (position > bytes_.size()) return false;
    pos_ = position;
    return true;
  }
  bool skip(size_t count) {
    if (count > remaining()) return false;
    pos_ += count;
    return true;
  }
  bool u8(uint8_t* out) { return little_endian(out, 1); }
  bool u16(uint16_t* out) { return little_endian(out, 2); }
  bool u32(uint32_t* out) { return little_endian(out, 4); }
  bool i32(int32_t* out) {
    uint32_t v;
    if (!u32(&v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool i64(int64_t* out) {
    uint64_t v;
    if (!little_endian(&v, 8)) return false;
    *out = static_cast<int64_t>(v);
    return true;
  }
  bool f64(double* out) {
    uint64_t v;
    if (!little_endian(&v, 8)) return false;
    std::memcpy(out, &v, sizeof v);
    return true;
  }
  // `count` bytes at the cursor, which moves past them.
  bool bytes(size_t count, const uint8_t** out) {
    if (count > remaining()) return false;
    *out = here();
    pos_ += count;
    return true;
  }
  // A NUL-terminated text at the cursor; the cursor moves past the
  // terminator. Fails when no terminator lies inside the image.
  bool cstr(const char** out) {
    const void* nul = std::memchr(here(), 0, remaining());
    if (nul == nullptr) return false;
    *out = reinterpret_cast<const char*>(here());
    pos_ = static_cast<const uint8_t*>(nul) - bytes_.data() + 1;
    return true;
  }

 private:
  template <typename T>
  bool little_endian(T* out, size_t width) {
    if (width > remaining()) return false;
    uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) v |= static_cast<uint64_t>(bytes_[pos_ + k]) << (8 * k);
    *out = static_cast<T>(v);
    pos_ += width;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Little-endian fields of an image already known to be long enough.
inline uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t read_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void write_le32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
inline void write_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
