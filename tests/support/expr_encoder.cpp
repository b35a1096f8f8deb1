#include "tests/support/expr_encoder.h"

#include <cstring>
#include <limits>

#include "core/utilities.h"
#include "tests/support/expr_crosscheck.h"

namespace {

void put_le(std::vector<uint8_t>& out, uint64_t v, int width) {
  for (int k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

}  // namespace

ExprCode::~ExprCode() {
  if (!code_.empty()) expr_corpus_note(code_);
}

ExprCode& ExprCode::instruction(uint8_t opcode, std::string_view payload) {
  code_.push_back(opcode);
  put_le(code_, payload.size(), 2);
  code_.insert(code_.end(), payload.begin(), payload.end());
  return *this;
}

ExprCode& ExprCode::i8(int8_t v) {
  char p[1] = {static_cast<char>(v)};
  return instruction('B', std::string_view(p, 1));
}

ExprCode& ExprCode::i16(int16_t v) {
  std::vector<uint8_t> p;
  put_le(p, static_cast<uint16_t>(v), 2);
  return instruction('W', std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

ExprCode& ExprCode::i32(int32_t v) {
  std::vector<uint8_t> p;
  put_le(p, static_cast<uint32_t>(v), 4);
  return instruction('I', std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

ExprCode& ExprCode::i64(int64_t v) {
  std::vector<uint8_t> p;
  put_le(p, static_cast<uint64_t>(v), 8);
  return instruction('L', std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

ExprCode& ExprCode::integer(int64_t v) {
  if (v >= std::numeric_limits<int8_t>::min() && v <= std::numeric_limits<int8_t>::max())
    return i8(static_cast<int8_t>(v));
  if (v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max())
    return i16(static_cast<int16_t>(v));
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return i32(static_cast<int32_t>(v));
  return i64(v);
}

ExprCode& ExprCode::real(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::vector<uint8_t> p;
  put_le(p, bits, 8);
  return instruction('F', std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

ExprCode& ExprCode::text(std::string_view value) {
  // Escape, and note which single-byte characters occur (never trail bytes).
  std::string body;
  bool used[256] = {};
  const char* p = value.data();
  const char* end = p + value.size();
  while (p < end) {
    size_t n = sjis_char_length(p, end);
    if (n == 0) n = 1;
    // A NUL inside the text would make the walker stop: copy it as one byte.
    if (n == 1) {
      unsigned char c = static_cast<unsigned char>(*p);
      used[c] = true;
      if (c == '\\') {
        body += "\\\\";
      } else if (c == '\n') {
        body += "\\n";
      } else if (c == '\t') {
        body += "\\t";
      } else {
        body += static_cast<char>(c);
      }
    } else {
      body.append(p, n);
    }
    p += n;
  }
  // The usual quotes first, then any other single byte the text lacks that
  // is neither a backslash nor a lead byte.
  char delimiter = '"';
  bool found = false;
  for (char candidate : std::string_view("\"'`|#~^")) {
    if (!used[static_cast<unsigned char>(candidate)]) {
      delimiter = candidate;
      found = true;
      break;
    }
  }
  for (int c = 1; !found && c < 256; ++c) {
    if (!used[c] && c != '\\' && !sjis_lead_bytes[c]) {
      delimiter = static_cast<char>(c);
      found = true;
    }
  }
  return text_literal(body, delimiter);
}

ExprCode& ExprCode::text_literal(std::string_view between, char delimiter) {
  std::string payload;
  payload += delimiter;
  payload.append(between);
  payload += delimiter;
  return instruction('M', payload);
}

ExprCode& ExprCode::variable_instruction(char opcode, uint16_t number, char sigil) {
  char p[3] = {sigil, static_cast<char>(number & 0xFF), static_cast<char>(number >> 8)};
  return instruction(static_cast<uint8_t>(opcode), std::string_view(p, 3));
}

ExprCode& ExprCode::var(uint16_t number, char sigil) { return variable_instruction('H', number, sigil); }
ExprCode& ExprCode::ref(uint16_t number, char sigil) { return variable_instruction('v', number, sigil); }
ExprCode& ExprCode::open_index(uint16_t number, char sigil) { return variable_instruction('V', number, sigil); }
ExprCode& ExprCode::close_index() { return op(')'); }

ExprCode& ExprCode::element(uint16_t number, std::initializer_list<ExprCode> indices) {
  open_index(number);
  for (const ExprCode& index : indices) append(index);
  return close_index();
}

ExprCode& ExprCode::op(char opcode) { return instruction(static_cast<uint8_t>(opcode), {}); }

ExprCode& ExprCode::bytes(std::initializer_list<uint8_t> raw) {
  code_.insert(code_.end(), raw.begin(), raw.end());
  return *this;
}

ExprCode& ExprCode::append(const ExprCode& other) {
  code_.insert(code_.end(), other.code_.begin(), other.code_.end());
  return *this;
}

ExprCode expr_integer(int64_t v) { return ExprCode().integer(v); }
ExprCode expr_real(double v) { return ExprCode().real(v); }
ExprCode expr_text(std::string_view value) { return ExprCode().text(value); }
ExprCode expr_var(uint16_t number) { return ExprCode().var(number); }
ExprCode expr_ref(uint16_t number) { return ExprCode().ref(number); }
