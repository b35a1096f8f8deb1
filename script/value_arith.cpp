/*
 * Turns script integers and reals into text, reads numbers back, and finds where a text can be cut
 * between characters. Text input enters through expr_text_to_number, which reads hexadecimal
 * itself and passes decimal text on to expr_read_decimal. Nothing is shared between calls: results
 * go to the caller's buffer or structure.
 */
#include "script/value_arith.h"

#include <charconv>
#include <cstring>

#include "core/utilities.h"

size_t expr_format_int(char* out, int64_t value) {
  // Cannot fail: INT64_MIN, the longest value, takes 20 characters, and byte 32 stays free for the
  // terminator.
  auto result = std::to_chars(out, out + 31, value);
  *result.ptr = '\0';
  return static_cast<size_t>(result.ptr - out);
}

size_t expr_format_real(char* out, double value) {
  // to_chars is independent of the process locale and rounds exactly as
  // "%f" does; NaN and the infinities come out as "nan", "inf", "-inf".
  auto result = std::to_chars(out, out + kExprRealTextSize - 1, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) {
    out[0] = '\0';
    return 0;
  }
  *result.ptr = '\0';
  return static_cast<size_t>(result.ptr - out);
}

ExprNumber expr_read_decimal(const char* text, size_t length) {
  ExprNumber number{false, 0, 0.0};
  const char* end = text + length;
  // A '.' anywhere makes the result real, even beyond where reading stops: "12-3.5" gives 12.0,
  // "12-3" the integer 12.
  if (std::memchr(text, '.', length) != nullptr) {
    number.is_real = true;
    auto result = std::from_chars(text, end, number.real_value, std::chars_format::fixed);
    // from_chars leaves the value unset here, so it is chosen by hand.
    if (result.ec == std::errc::result_out_of_range) {
      // Out of range either way: a non-zero digit before the point makes the
      // number too large (an infinity), none makes it too small (zero).
      bool whole = false;
      for (const char* p = text; p < result.ptr && *p != '.'; ++p) whole = whole || (*p >= '1' && *p <= '9');
      const double magnitude = whole ? std::numeric_limits<double>::infinity() : 0.0;
      number.real_value = (length > 0 && text[0] == '-') ? -magnitude : magnitude;
    } else if (result.ec != std::errc()) {
      number.real_value = 0.0;
    }
    return number;
  }
  const char* p = text;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  // Accumulate as a negative value so that INT64_MIN itself fits.
  int64_t value = 0;
  bool saturated = false;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    // Tests before multiplying, so the step cannot overflow: after 922337203685477580 a digit 8
    // still fits (INT64_MIN), a 9 saturates.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (saturated) {
    number.int_value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else if (negative) {
    number.int_value = value;
  } else {
    // INT64_MIN has no positive counterpart, so "9223372036854775808" becomes INT64_MAX.
    number.int_value = value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -value;
  }
  return number;
}

ExprTextNumber expr_text_to_number(const char* text, size_t length, ExprNumber* out) {
  *out = ExprNumber{false, 0, 0.0};
  if (length >= 2 && text[0] == '0' && text[1] == 'x') {
    uint64_t value = 0;
    size_t digits = 0;
    for (size_t k = 2; k < length; ++k) {
      char c = text[k];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) break;
      // Leading zeros count too. Sixteen digits fill all 64 bits, so "0xffffffffffffffff" gives
      // -1.
      if (++digits > 16) return ExprTextNumber::bad_hex;
      value = value << 4 | static_cast<uint64_t>(digit);
    }
    if (digits == 0) return ExprTextNumber::bad_hex;
    out->int_value = static_cast<int64_t>(value);
    return ExprTextNumber::ok;
  }
  // Only the character set is checked, not the order: "1-2" passes and reads as 1, and an empty
  // text gives integer 0.
  for (size_t k = 0; k < length; ++k) {
    char c = text[k];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return ExprTextNumber::not_decimal;
  }
  *out = expr_read_decimal(text, length);
  return ExprTextNumber::ok;
}

size_t expr_cut_long_text(const char* text, size_t length, size_t limit) {
  const char* p = text;
  const char* end = text + length;
  size_t used = 0;
  while (p < end) {
    size_t n = sjis_char_length(p, end);
    // A character that would cross the limit is left out whole: two double-byte characters with
    // limit 3 give 2.
    if (used + n > limit) break;
    used += n;
    p += n;
  }
  return used;
}
