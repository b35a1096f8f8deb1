// Encoder of compiled expressions, for tests and the compiled-program writer.
//
// An expression is written in evaluation (reverse Polish) order, one call per
// instruction:
//
//   ExprCode().var(1000).integer(3).op('*')            // v1000 * 3
//   ExprCode().element(1000, {ExprCode().integer(2), ExprCode().integer(1)})
//       .integer(3).op('+')                            // a[2,1] + 3
//   ExprCode().text("abc").text("def").op('+')         // "abc" + "def"
//
// Each instruction is one opcode byte, an unsigned 16-bit little-endian
// payload length and the payload.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Every expression an ExprCode holds when it is destroyed is noted in the
// program's expression corpus (tests/support/expr_crosscheck.h).
class ExprCode {
 public:
  ExprCode() = default;
  ExprCode(const ExprCode&) = default;
  ExprCode(ExprCode&&) = default;
  ExprCode& operator=(const ExprCode&) = default;
  ExprCode& operator=(ExprCode&&) = default;
  ~ExprCode();

  // Integer literals: B (8-bit), W (16-bit), I (32-bit), L (64-bit).
  ExprCode& i8(int8_t v);
  ExprCode& i16(int16_t v);
  ExprCode& i32(int32_t v);
  ExprCode& i64(int64_t v);
  // The shortest of the four that holds v.
  ExprCode& integer(int64_t v);
  // F: a 64-bit real.
  ExprCode& real(double v);
  // M: a text literal. Backslash, line feed and tab are written as the
  // escapes \\, \n and \t, and the delimiter is one that the text does not
  // contain (the text is taken as Shift-JIS, so trail bytes never count).
  ExprCode& text(std::string_view value);
  // M with the payload's bytes exactly as given between two delimiters.
  ExprCode& text_literal(std::string_view between, char delimiter = '"');
  // H: element 0 of a variable. v: a reference to it.
  ExprCode& var(uint16_t number, char sigil = '`');
  ExprCode& ref(uint16_t number, char sigil = '`');
  // V ... ): an index list; element() writes the whole list.
  ExprCode& open_index(uint16_t number, char sigil = '`');
  ExprCode& close_index();
  ExprCode& element(uint16_t number, std::initializer_list<ExprCode> indices);
  // An instruction without payload: + - * / % = ! > < Z S A O ^ & | , R s i
  ExprCode& op(char opcode);
  // Any instruction with the given payload (its length is written for it).
  ExprCode& instruction(uint8_t opcode, std::string_view payload);
  // Raw bytes, for malformed code.
  ExprCode& bytes(std::initializer_list<uint8_t> raw);
  // The instructions of another expression.
  ExprCode& append(const ExprCode& other);

  const std::vector<uint8_t>& code() const { return code_; }
  const uint8_t* data() const { return code_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(code_.size()); }

 private:
  ExprCode& variable_instruction(char opcode, uint16_t number, char sigil);
  std::vector<uint8_t> code_;
};

// One-instruction shorthands.
ExprCode expr_integer(int64_t v);
ExprCode expr_real(double v);
ExprCode expr_text(std::string_view value);
ExprCode expr_var(uint16_t number);
ExprCode expr_ref(uint16_t number);
