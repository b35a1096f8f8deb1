/*
 * Parses JSON by recursive descent: value looks at the first character and hands over to the
 * matching reader, calling itself for members and items. Text, position and first error live in
 * the parser, and every reader leaves the position behind what it consumed. The entry point
 * accepts one document with white space around it. Lookups that find nothing return a shared null
 * value, so they can be chained without a check at each step.
 */
#include "tests/support/json_reader.h"

#include <cstdlib>

namespace {

const JsonValue& null_value() {
  // One constant object for the whole run, so the returned reference stays valid.
  static const JsonValue none;
  return none;
}

struct Parser {
  std::string_view t;
  size_t p = 0;
  std::string error;

  bool fail(const std::string& what) {
    // The first message stays, since it names the place nearest the cause. The false result lets a
    // reader report and leave in one statement.
    if (error.empty()) error = what + " at offset " + std::to_string(p);
    return false;
  }
  void space() {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
  }
  bool literal(std::string_view word) {
    // At the end of the text substr gives a shorter view, which simply does not match.
    if (t.substr(p, word.size()) != word) return fail("bad literal");
    p += word.size();
    return true;
  }
  // Writes one code point as one to four bytes: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
  static void put_utf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool hex4(uint32_t* out) {
    if (p + 4 > t.size()) return fail("short \\u escape");
    uint32_t v = 0;
    // Exactly four digits, the highest first, so 20AC builds up as 2, 0x20, 0x20A, 0x20AC.
    for (int k = 0; k < 4; ++k) {
      char c = t[p++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return fail("bad \\u escape");
    }
    *out = v;
    return true;
  }
  bool string(std::string* out) {
    ++p;  // the opening quote
    while (p < t.size() && t[p] != '"') {
      char c = t[p++];
      // The cast matters where char is signed: bytes from 0x80 on would be negative and refused,
      // though they belong to UTF-8 text, which is copied as it is.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (p >= t.size()) return fail("unfinished escape");
      char e = t[p++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t c1 = 0;
          if (!hex4(&c1)) return false;
          // Code points above 0xFFFF come as two escapes: D83D and DE00 give 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          if (c1 >= 0xD800 && c1 < 0xDC00 && t.substr(p, 2) == "\\u") {
            p += 2;
            uint32_t c2 = 0;
            if (!hex4(&c2)) return false;
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          }
          put_utf8(out, c1);
          break;
        }
        default: return fail("bad escape");
      }
    }
    if (p >= t.size()) return fail("unfinished string");
    ++p;
    return true;
  }
  bool number(JsonValue* v) {
    size_t start = p;
    if (p < t.size() && t[p] == '-') ++p;
    bool integral = true;
    // Gathers every character that can occur in a number and leaves the judgement to the
    // conversion. A point or exponent makes it real, so 1e3 is stored as a double and 1000 as an
    // integer.
    while (p < t.size() &&
           ((t[p] >= '0' && t[p] <= '9') || t[p] == '.' || t[p] == 'e' || t[p] == 'E' || t[p] == '+' || t[p] == '-')) {
      if (t[p] == '.' || t[p] == 'e' || t[p] == 'E') integral = false;
      ++p;
    }
    std::string text(t.substr(start, p - start));
    char* end = nullptr;
    if (integral) {
      v->kind = JsonValue::integer;
      v->i = std::strtoll(text.c_str(), &end, 10);
    } else {
      v->kind = JsonValue::real;
      v->d = std::strtod(text.c_str(), &end);
    }
    // The conversion must use up the whole run, which refuses 1.2.3, 1-2 and a lone minus sign.
    if (text.empty() || end != text.c_str() + text.size()) return fail("bad number");
    return true;
  }
  bool value(JsonValue* v, int depth) {
    // Bounds the recursion, and with it the stack: the document is depth 0, and a value at depth
    // 65 is refused.
    if (depth > 64) return fail("nested too deeply");
    space();
    if (p >= t.size()) return fail("value expected");
    char c = t[p];
    if (c == '{') {
      v->kind = JsonValue::object;
      ++p;
      space();
      if (p < t.size() && t[p] == '}') {
        ++p;
        return true;
      }
      for (;;) {
        // After a comma a name is required, so {"a":1,} fails here.
        space();
        if (p >= t.size() || t[p] != '"') return fail("member name expected");
        std::string name;
        if (!string(&name)) return false;
        space();
        if (p >= t.size() || t[p] != ':') return fail("':' expected");
        ++p;
        JsonValue member;
        if (!value(&member, depth + 1)) return false;
        // Members keep their order, and a repeated name is stored again.
        v->members.push_back(JsonMember{std::move(name), std::move(member)});
        space();
        if (p < t.size() && t[p] == ',') {
          ++p;
          continue;
        }
        if (p < t.size() && t[p] == '}') {
          ++p;
          return true;
        }
        return fail("',' or '}' expected");
      }
    }
    if (c == '[') {
      v->kind = JsonValue::array;
      ++p;
      space();
      if (p < t.size() && t[p] == ']') {
        ++p;
        return true;
      }
      for (;;) {
        JsonValue item;
        // After a comma another item is required: in [1,] the closing bracket is read as a number
        // and fails.
        if (!value(&item, depth + 1)) return false;
        v->items.push_back(std::move(item));
        space();
        if (p < t.size() && t[p] == ',') {
          ++p;
          continue;
        }
        if (p < t.size() && t[p] == ']') {
          ++p;
          return true;
        }
        return fail("',' or ']' expected");
      }
    }
    if (c == '"') {
      v->kind = JsonValue::string;
      return string(&v->s);
    }
    if (c == 't' || c == 'f') {
      v->kind = JsonValue::boolean;
      v->b = c == 't';
      return literal(v->b ? "true" : "false");
    }
    // Sets no kind, so v keeps the one it was created with.
    if (c == 'n') return literal("null");
    // Whatever is left is tried as a number, so a stray character is reported as a bad number.
    return number(v);
  }
};

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view name) const {
  if (kind == object)
    for (const JsonMember& m : members)
      if (m.name == name) return m.value;
  return null_value();
}

const JsonValue& JsonValue::operator[](size_t index) const {
  if (kind == array && index < items.size()) return items[index];
  return null_value();
}

bool json_parse(std::string_view text, JsonValue* out, std::string* error) {
  Parser parser;
  parser.t = text;
  // Parsed into a local value, so out stays untouched when the text is refused.
  JsonValue v;
  if (!parser.value(&v, 0)) {
    *error = parser.error;
    return false;
  }
  // White space may follow the document, but anything else is an error.
  parser.space();
  if (parser.p != text.size()) {
    *error = "text after the document at offset " + std::to_string(parser.p);
    return false;
  }
  *out = std::move(v);
  return true;
}
