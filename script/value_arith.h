// Arithmetic on script values, shared by the evaluator, the assignment and
// every command that computes with script integers or cuts script texts.
//
// Script integers are signed 64-bit and wrap around; nothing here traps or
// relies on undefined behaviour: sums, differences, products and negation
// are done in unsigned arithmetic, INT64_MIN / -1 gives INT64_MIN and
// INT64_MIN % -1 gives 0. A real becomes an integer by truncation toward
// zero; NaN, the infinities and values outside the 64-bit range become
// INT64_MIN.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>

inline int64_t expr_add_wrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t expr_sub_wrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t expr_mul_wrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t expr_neg_wrap(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// Quotient truncated toward zero; the divisor must not be 0.
inline int64_t expr_div_nonzero(int64_t a, int64_t b) { return b == -1 ? expr_neg_wrap(a) : a / b; }
// Remainder with the sign of the dividend; the divisor must not be 0.
inline int64_t expr_mod_nonzero(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

inline int64_t expr_real_to_int(double d) {
  // The range test is false for NaN as well.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return std::numeric_limits<int64_t>::min();
}

// The value of the expression evaluator's binary operator `opcode` on two
// numbers in integer arithmetic (comparisons and logical operators give 1 or 0).
[[gnu::always_inline]] inline int64_t expr_int_binary(uint8_t opcode, int64_t a, int64_t b) {
  switch (opcode) {
    case '+': return expr_add_wrap(a, b);
    case '-': return expr_sub_wrap(a, b);
    case '*': return expr_mul_wrap(a, b);
    case '/': return b == 0 ? 0 : expr_div_nonzero(a, b);
    case '%': return b == 0 ? 0 : expr_mod_nonzero(a, b);
    case '=': return a == b;
    case '!': return a != b;
    case '>': return a > b;
    case '<': return a < b;
    case 'Z': return a >= b;
    case 'S': return a <= b;
    case 'A': return a & b;
    case 'O': return a | b;
    case '^': return a ^ b;
    case '&': return a != 0 && b != 0;
    case '|': return a != 0 || b != 0;
    default: return a;
  }
}

// % and the bitwise operators leave the left operand as it is in real
// arithmetic.
[[gnu::always_inline]] inline bool expr_real_keeps_left(uint8_t opcode) {
  return opcode == '%' || opcode == 'A' || opcode == 'O' || opcode == '^';
}

// The same in real arithmetic (comparisons and logical operators give 1.0
// or 0.0; the operators that keep the left operand give it).
[[gnu::always_inline]] inline double expr_real_binary(uint8_t opcode, double a, double b) {
  switch (opcode) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return b == 0.0 ? 0.0 : a / b;
    case '=': return a == b ? 1.0 : 0.0;
    case '!': return a != b ? 1.0 : 0.0;
    case '>': return a > b ? 1.0 : 0.0;
    case '<': return a < b ? 1.0 : 0.0;
    case 'Z': return a >= b ? 1.0 : 0.0;
    case 'S': return a <= b ? 1.0 : 0.0;
    case '&': return a != 0.0 && b != 0.0 ? 1.0 : 0.0;
    case '|': return a != 0.0 || b != 0.0 ? 1.0 : 0.0;
    default: return a;
  }
}

// Texts of numbers, always in the C locale's form: an integer in signed
// decimal, a real with six decimals ("%f"). `out` holds at least 32 bytes
// for an integer and 330 for a real; the length is returned, the text is
// terminated.
constexpr size_t kExprRealTextSize = 330;
size_t expr_format_int(char* out, int64_t value);
size_t expr_format_real(char* out, double value);

// Reads a decimal number as the scripts' text-to-number conversion does: a
// leading sign and digits, read as a 64-bit integer that saturates at the
// limits, or, when the text holds a '.', as a double. Reading stops at the
// first character that does not belong to the number.
struct ExprNumber {
  bool is_real;
  int64_t int_value;
  double real_value;
};
ExprNumber expr_read_decimal(const char* text, size_t length);

// The scripts' text-to-number conversion of a whole text: "0x" followed by
// 1 to 16 hexadecimal digits (reading stops at the first other character) is
// an integer; any other text must consist of digits, '.' and '-' only and is
// read by expr_read_decimal.
enum class ExprTextNumber { ok, bad_hex, not_decimal };
ExprTextNumber expr_text_to_number(const char* text, size_t length, ExprNumber* out);

// Length of the longest prefix of `text` (`length` bytes) of at most `limit`
// bytes that ends on a Shift-JIS character boundary: where a text value or a
// field is too short for a text, the text is cut there.
size_t expr_cut_long_text(const char* text, size_t length, size_t limit);
inline size_t expr_cut_on_character(const char* text, size_t length, size_t limit) {
  return length <= limit ? length : expr_cut_long_text(text, length, limit);
}
