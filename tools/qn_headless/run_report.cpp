/*
 * Turns a finished RunReport into one JSON object and computes the SHA-256 digests such reports
 * carry. qnh_report_json walks the report in a fixed order and builds the text by concatenation:
 * small helpers return finished JSON fragments, and the list builders join them without checking
 * or escaping anything. Text therefore has to pass through quoted, and CP932 text through
 * plat_sjis_to_utf8 before that. The hashing half stands apart: qnh_sha256_hex pads the input and
 * feeds 64-byte blocks to sha256_block, which carries the state from block to block. Nothing here
 * keeps state between calls.
 */
#include "tools/qn_headless/run_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text_encoding.h"

namespace {

// ---------------------------------------------------------------------------
// SHA-256

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must stay within 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one block into h in place, so blocks must come in message order with the same h. p must
// have 64 readable bytes; it needs no alignment, since words are assembled byte by byte.
void sha256_block(uint32_t h[8], const uint8_t* p) {
  uint32_t w[64];
  // Words are big-endian whatever the host's byte order. The widening to uint32_t comes before the
  // shift because a plain byte promotes to signed int, where a value of 0x80 or more shifted by 24
  // would reach the sign bit.
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t{p[4 * i]} << 24) | (uint32_t{p[4 * i + 1]} << 16) | (uint32_t{p[4 * i + 2]} << 8) | p[4 * i + 3];
  // Each further word is built from those 2, 7, 15 and 16 places back, so the array has to be
  // filled in ascending order.
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // The eighth working variable is called k because h is already the state array.
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    // The (e & f) ^ (~e & g) part picks, bit by bit, f where e is 1 and g where it is 0.
    uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables shift down from the last to the first, so each is read before it is
    // overwritten; e must take the old d before d receives c.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the incoming state, not stored over it; this chains the blocks. Sums
  // wrap modulo 2^32, as unsigned arithmetic does.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

// ---------------------------------------------------------------------------
// JSON text

std::string hex_of(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taken as unsigned char: with a signed char, a byte such as 0xE3 would be negative and index
  // before the digits. Here it gives "e3".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Length of the valid UTF-8 sequence at s[i], 0 when the bytes there are not one.
size_t utf8_length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length: 0xE3 >> 4 is 14, so 3 bytes. A continuation byte
  // such as 0x81 matches no case and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // The size test must precede the loop below, which reads up to s[i + n - 1]; a sequence cut off
  // by the end of the text counts as invalid.
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// A JSON string of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_length(s, i);
    // Only one byte is skipped, so scanning resumes at the very next one. For E3 81 22 the first
    // two bytes each become U+FFFD, and the quote after them is still seen and escaped.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    char c = s[i];
    if (n > 1) {
      out.append(s.substr(i, n));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
    i += n;
  }
  return out + "\"";
}

// A CP932 text as two members: "<name>" in UTF-8 and "<name>_cp932" in hex.
std::string sjis_members(const char* name, const std::string& sjis) {
  // Returns two members without braces, to be placed inside an object the caller opens and closes.
  // The hex keeps the exact bytes, whatever the conversion to UTF-8 makes of them.
  return quoted(name) + ": " + quoted(plat_sjis_to_utf8(sjis)) + ", " + quoted(std::string(name) + "_cp932") + ": " +
         quoted(hex_of(sjis));
}

// A uint32_t converts equally well to all three parameter types, making the call ambiguous, so
// callers widen such values to uint64_t first.
std::string number(uint64_t v) { return std::to_string(v); }
std::string number(int64_t v) { return std::to_string(v); }
std::string number(int v) { return std::to_string(v); }

// A real as the shortest text that reads back as the same double; null when
// it is not finite (the bit pattern beside it keeps the value).
std::string real(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  // 17 significant digits always bring a double back, so the loop leaves a usable text even
  // without the break. 0.1 stops at 15 digits as "0.1"; 0.1 + 0.2 needs all 17,
  // "0.30000000000000004".
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// Comes with its own quotes, ready for inline_list. 1.0 gives "0x3ff0000000000000"; the pattern
// also tells apart NaNs and infinities, which real reduces to null.
std::string bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  char buf[24];
  std::snprintf(buf, sizeof buf, "\"0x%016llx\"", static_cast<unsigned long long>(b));
  return buf;
}

// `one` must return finished JSON for an item. `indent` is that of the line holding the opening
// bracket: items go two spaces deeper and the closing bracket lines up with it.
template <class T, class F>
std::string list(const std::vector<T>& items, F one, const char* indent) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) {
    out += indent;
    out += "  ";
    out += one(items[i]);
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  return out + indent + "]";
}

// One-line form, for plain values; an empty vector gives "[]".
template <class T, class F>
std::string inline_list(const std::vector<T>& items, F one) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += one(items[i]);
  }
  return out + "]";
}

std::string picture_json(const RunPicture& p) {
  return std::string("{\"width\": ") + number(p.width) + ", \"height\": " + number(p.height) +
         ", \"sha256\": " + quoted(p.sha256) +
         ", \"file\": " + (p.file.empty() ? std::string("null") : quoted(p.file)) + "}";
}

std::string variable_json(const RunVariable& v) {
  // Indexed by the value of RunVarKind, so the order here must follow the enum's.
  static const char* kKinds[] = {"int", "real", "text"};
  std::string out = "{\"request\": " + quoted(v.request.text) +
                    ", \"kind\": " + quoted(kKinds[static_cast<int>(v.request.kind)]) +
                    ", \"number\": " + number(v.request.number) + ", \"type\": " + quoted(v.type);
  // A failed request ends here: it has "error" and no "dims", "first" or values, so a reader
  // should test for "error" first.
  if (!v.error.empty()) return out + ", \"error\": " + quoted(v.error) + "}";
  out += ", \"dims\": " + inline_list(v.dims, [](int32_t d) { return number(d); });
  out += ", \"first\": " + number(v.first);
  // The requested kind, not v.type, decides which vector is written. real and bits go in by name,
  // but number is overloaded and needs a lambda to settle which version is meant.
  switch (v.request.kind) {
    case RunVarKind::integer: out += ", \"values\": " + inline_list(v.ints, [](int64_t x) { return number(x); }); break;
    case RunVarKind::real:
      out += ", \"values\": " + inline_list(v.reals, real);
      out += ", \"bits\": " + inline_list(v.reals, bits);
      break;
    case RunVarKind::text:
      out += ", \"values\": " + inline_list(v.texts, [](const std::string& t) { return quoted(plat_sjis_to_utf8(t)); });
      out += ", \"hex\": " + inline_list(v.texts, [](const std::string& t) { return quoted(hex_of(t)); });
      break;
  }
  return out + "}";
}

}  // namespace

std::string qnh_sha256_hex(const void* data, size_t size) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Full blocks are hashed straight from the caller's memory; only the remainder is copied. For
  // 120 bytes, whole is 64 and rest is 56.
  size_t whole = size / 64 * 64;
  for (size_t i = 0; i < whole; i += 64) sha256_block(h, p + i);
  uint8_t tail[128] = {};
  size_t rest = size - whole;
  // With no remainder the copy is skipped, so empty input may come with a null pointer.
  if (rest) std::memcpy(tail, p + whole, rest);
  tail[rest] = 0x80;
  // The padding needs 9 bytes after the remainder: the 0x80 mark and the 8-byte length. A
  // remainder of 55 still fits one block; 56 makes 65 and takes a second.
  size_t tail_size = rest + 9 <= 64 ? 64 : 128;
  uint64_t bit_length = static_cast<uint64_t>(size) * 8;
  // The length in bits goes big-endian into the last 8 bytes, lowest byte last; the bytes between
  // it and the mark stay zero from the initialiser.
  for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<uint8_t>(bit_length >> (8 * i));
  for (size_t i = 0; i < tail_size; i += 64) sha256_block(h, tail + i);
  std::string digest(32, '\0');
  // Takes each state word from its highest byte down: byte 5 is h[1] >> 16.
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<char>(h[i / 4] >> (24 - 8 * (i % 4)));
  return hex_of(digest);
}

std::string qnh_report_json(const RunReport& r) {
  std::string j = "{\n";
  // Writes the comma as well, so exactly one call, the final one, must pass last = true; a member
  // added after it would break the JSON.
  auto member = [&](const char* name, const std::string& value, bool last = false) {
    j += "  " + quoted(name) + ": " + value + (last ? "\n" : ",\n");
  };
  member("frames_asked", number(r.frames_asked));
  member("frames_run", number(r.frames_run));
  member("end", quoted(r.end));
  member("exit_code", number(r.exit_code));
  member("virtual_ms", number(uint64_t{r.virtual_ms}));
  member("workers", number(r.workers));
  member("messages", list(
                         r.messages,
                         [](const RunMessage& m) {
                           return std::string("{\"frame\": ") + number(m.frame) + ", \"number\": " + number(m.number) +
                                  ", \"severity\": " + number(int{m.severity}) + ", " +
                                  sjis_members("text", m.text_sjis) + "}";
                         },
                         "  "));
  member("messages_lost", number(r.messages_lost));
  member("message_windows", list(
                                r.message_windows,
                                [](const RunMessageWindow& w) {
                                  return std::string("{") + sjis_members("caption", w.caption_sjis) + ", " +
                                         sjis_members("text", w.text_sjis) + "}";
                                },
                                "  "));
  member("boxes", list(
                      r.boxes,
                      [](const RunBox& b) {
                        return std::string("{\"frame\": ") + number(b.frame) + ", " +
                               sjis_members("caption", b.caption_sjis) + ", " + sjis_members("text", b.text_sjis) +
                               ", \"style\": " + number(b.style) + ", \"answer\": " + number(b.answer) + "}";
                      },
                      "  "));
  member("variables", list(r.variables, variable_json, "  "));
  // A window without a picture still gets its entry, with "picture" null.
  member("windows", list(
                        r.windows,
                        [](const RunWindow& w) {
                          return std::string("{\"index\": ") + number(w.index) + ", " +
                                 sjis_members("title", w.title_sjis) + ", \"presents\": " + number(w.presents) +
                                 ", \"picture\": " + (w.has_picture ? picture_json(w.picture) : "null") + "}";
                        },
                        "  "));
  member("frames_out", list(
                           r.frame_files,
                           [](const RunFrameFile& f) {
                             return std::string("{\"frame\": ") + number(f.frame) +
                                    ", \"window\": " + number(f.window) + ", \"picture\": " + picture_json(f.picture) +
                                    "}";
                           },
                           "  "));
  member("save_folder", quoted(r.save_folder));
  member("save_files", list(
                           r.save_files,
                           [](const RunSaveFile& f) {
                             return std::string("{\"name\": ") + quoted(f.name) + ", \"size\": " + number(f.size) +
                                    ", \"sha256\": " + quoted(f.sha256) + "}";
                           },
                           "  "));
  // Without an audio device the member is still written, as null, so the key is present in every
  // report.
  const RunAudio& a = r.audio;
  member("audio",
         a.present ? std::string("{\"rate\": ") + number(uint64_t{a.rate}) + ", \"frames\": " + number(a.frames) +
                         ", \"sha256\": " + quoted(a.sha256) +
                         ", \"file\": " + (a.file.empty() ? std::string("null") : quoted(a.file)) + "}"
                   : std::string("null"),
         true);
  return j + "}\n";
}
