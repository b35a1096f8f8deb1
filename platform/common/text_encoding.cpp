#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Length of the UTF-8 sequence that starts at `p` (at least 1, at most what
// is left): a lead byte and the continuation bytes that follow it.
size_t utf8_sequence_length(const char* p, size_t left) {
  size_t n = 1;
  while (n < left && n < 4 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Converts with iconv, replacing each character that does not convert by
// `replacement` (already in the target encoding) and going on after it. A
// character is one byte of CP932 input or one whole UTF-8 sequence.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool utf8_input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[512];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (an incomplete character at the end): skip it.
      out.append(replacement);
      size_t skip = utf8_input ? utf8_sequence_length(src, left) : 1;
      src += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<size_t>(dst - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string plat_sjis_to_utf8(std::string_view sjis) { return convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD", false); }

std::string plat_utf8_to_sjis(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, "?", true); }

bool plat_utf8_to_sjis_exact(std::string_view utf8, std::string* out) {
  std::string sjis = plat_utf8_to_sjis(utf8);
  if (plat_sjis_to_utf8(sjis) != utf8) return false;
  *out = std::move(sjis);
  return true;
}
