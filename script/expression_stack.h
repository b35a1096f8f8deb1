// The value stack of the expression evaluator and the operations on it,
// shared by the two forms that run an expression: the byte-code evaluator
// (expression_eval.cpp, which decodes every instruction as it goes) and the
// compiled form (expression_compiled.cpp, decoded once when a script is
// linked). Both call the same pushes, stores and operator bodies, so an
// operator computes the same value, keeps the same string marks and raises
// the same message whichever form runs it.
//
// Internal to the evaluator: nothing outside script/expression_*.cpp
// includes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/messages.h"
#include "script/expression_eval.h"
#include "script/value_arith.h"
#include "script/variables.h"

constexpr int32_t kExprMsgBadCode = 900030;        // opcode without a routine, or code that cannot be run
constexpr int32_t kExprMsgNoVariable = 108010;     // variable number without a record
constexpr int32_t kExprMsgIndexRange = 107010;     // index outside its dimension
constexpr int32_t kExprMsgTextNotNumber = 160010;  // a text where a number is needed
constexpr int32_t kExprMsgNotDecimal = 108210;     // text to number on a text that is not a number

// Length of the text in each string slot, so that no step measures a text.
extern uint16_t expr_string_lengths[kExprStringSlots + 1];

// Raises an evaluator message (severity 1, positioned): the non-zero result
// that stops the evaluation.
int expr_fail(int32_t number);

[[gnu::always_inline]] inline void expr_set_int(ExprStackEntry& e, int64_t v) {
  e.int_value = v;
  e.real_value = static_cast<double>(v);
  e.text_slot = 0;
}

[[gnu::always_inline]] inline void expr_set_real(ExprStackEntry& e, double d) {
  e.real_value = d;
  e.int_value = expr_real_to_int(d);
  e.text_slot = 0;
}

// Numeric result of an operator; the string mark of the position stays.
[[gnu::always_inline]] inline void expr_store_int(ExprStackEntry& e, int64_t v) {
  e.int_value = v;
  e.real_value = static_cast<double>(v);
}

[[gnu::always_inline]] inline void expr_store_real(ExprStackEntry& e, double d) {
  e.real_value = d;
  e.int_value = expr_real_to_int(d);
}

[[gnu::always_inline]] inline void expr_store_truth(ExprStackEntry& e, bool truth) { expr_store_int(e, truth ? 1 : 0); }

// A number read from an integer literal, in the arithmetic of its place.
[[gnu::always_inline]] inline void expr_set_literal_int(ExprStackEntry& e, int64_t v, bool integer) {
  if (integer) {
    expr_set_int(e, v);
  } else {
    expr_set_real(e, static_cast<double>(v));
  }
}

// A real literal: truncated toward zero in integer arithmetic.
[[gnu::always_inline]] inline void expr_set_literal_real(ExprStackEntry& e, double d, bool integer) {
  if (integer) {
    expr_set_int(e, expr_real_to_int(d));
  } else {
    expr_set_real(e, d);
  }
}

// The next string slot's buffer, allocated on first use; null after a
// message when none is left. The slot that exists already is taken here,
// the others by expr_take_new_slot.
char* expr_take_new_slot(uint16_t* slot_out);
inline char* expr_take_slot(uint16_t* slot_out) {
  const uint16_t slot = expr_string_next;
  if (slot > kExprStringSlots || expr_string_slots[slot] == nullptr) return expr_take_new_slot(slot_out);
  ++expr_string_next;
  *slot_out = slot;
  return expr_string_slots[slot];
}

// Decodes the payload of a text literal (M: delimiter, text, delimiter)
// into `out` (4096 bytes): the text's length, cut on a character boundary to
// what a value holds. `closed` tells whether the closing delimiter was found.
size_t expr_decode_text_literal(const uint8_t* payload, size_t payload_length, char* out, bool* closed);

// Makes position `position` the text held in `slot`.
inline void expr_mark_text(uint16_t position, uint16_t slot, size_t length) {
  ExprStackEntry& e = expr_stack[position];
  expr_string_lengths[slot] = static_cast<uint16_t>(length);
  e.int_value = 0;
  e.real_value = 0.0;
  e.text_slot = slot;
}

// Pushes element `element` of variable `n` (record `v`, null for a system
// variable the program declares no record for) at position `position` by
// the variable's type, in the arithmetic `integer`: 0, or 1 after a message.
int expr_push_element(ScriptVariable* v, int32_t n, int64_t element, uint16_t position, bool integer);

// Element 0 of variable n at `position`, as H pushes it once the variable is
// known to exist (or to be a system variable).
inline int expr_push_variable(ScriptVariable* v, int32_t n, uint16_t position, bool integer) {
  // The common case first: a script's own integer variable.
  if (v != nullptr && v->type == kVarInt && n >= kVarFirstScriptVariable && v->element_count > 0) {
    expr_set_literal_int(expr_stack[position], v->int_elements[0], integer);
    return 0;
  }
  return expr_push_element(v, n, 0, position, integer);
}

// A number without a record is refused unless it is a system variable.
inline int expr_check_exists(int32_t n) {
  if (var_record(n) == nullptr && n >= kVarFirstScriptVariable) return expr_fail(kExprMsgNoVariable);
  return 0;
}

// Closes an index list of variable n whose indices are the `count` values
// from position `first` on, and pushes the element at `first` - 1 (steps 1
// to 6 of the close; the caller has checked the count and, in declaration
// mode at depth 0, stops after the indices are collected). `integer` is the
// arithmetic after the close. 0, or 1 after a message.
int expr_collect_indices(int first, int count);
int expr_push_indexed(int32_t n, int first, int count, bool integer);

// ---- operator bodies ----

// Binary operators on the stack: `l` is the left operand, which takes the
// result, `r` the right one. `integer` selects integer or real arithmetic.
// Numbers go through the two routines above (the string marks stay as they
// are: - * / % > < Z S A O ^ & | use only the numeric slots of a text).
[[gnu::always_inline]] inline void expr_numeric_values(uint8_t opcode, ExprStackEntry& l, const ExprStackEntry& r,
                                                       bool integer) {
  if (integer) {
    expr_store_int(l, expr_int_binary(opcode, l.int_value, r.int_value));
  } else if (!expr_real_keeps_left(opcode)) {
    expr_store_real(l, expr_real_binary(opcode, l.real_value, r.real_value));
  }
}

// + : two numbers add; two texts concatenate into the left text's buffer
// (cut to what a value holds); a text and a number raise 160010.
[[gnu::always_inline]] inline int expr_add_values(ExprStackEntry& l, const ExprStackEntry& r, bool integer) {
  if (l.text_slot != 0 || r.text_slot != 0) {
    if (l.text_slot == 0 || r.text_slot == 0) return expr_fail(kExprMsgTextNotNumber);
    size_t left = expr_string_lengths[l.text_slot];
    size_t right = expr_string_lengths[r.text_slot];
    const char* rtext = expr_string_slots[r.text_slot];
    size_t take = expr_cut_on_character(rtext, right, kExprTextMax - left);
    char* out = expr_string_slots[l.text_slot];
    std::memmove(out + left, rtext, take);
    out[left + take] = '\0';
    expr_string_lengths[l.text_slot] = static_cast<uint16_t>(left + take);
    return 0;
  }
  expr_numeric_values('+', l, r, integer);
  return 0;
}

// = and ! : two texts compare byte by byte (the result is a number); a text
// and a number raise 160010.
[[gnu::always_inline]] inline int expr_equal_values(ExprStackEntry& l, const ExprStackEntry& r, bool integer,
                                                    bool want_equal) {
  if (l.text_slot != 0 || r.text_slot != 0) {
    if (l.text_slot == 0 || r.text_slot == 0) return expr_fail(kExprMsgTextNotNumber);
    size_t left = expr_string_lengths[l.text_slot];
    bool equal = left == expr_string_lengths[r.text_slot] &&
                 std::memcmp(expr_string_slots[l.text_slot], expr_string_slots[r.text_slot], left) == 0;
    l.text_slot = 0;
    expr_store_truth(l, equal == want_equal);
    return 0;
  }
  expr_numeric_values(want_equal ? '=' : '!', l, r, integer);
  return 0;
}

// Any binary operator by opcode: 0, or 1 after a message.
[[gnu::always_inline]] inline int expr_binary_values(uint8_t opcode, ExprStackEntry& l, const ExprStackEntry& r,
                                                     bool integer) {
  switch (opcode) {
    case '+': return expr_add_values(l, r, integer);
    case '=': return expr_equal_values(l, r, integer, true);
    case '!': return expr_equal_values(l, r, integer, false);
    default: expr_numeric_values(opcode, l, r, integer); return 0;
  }
}

// R: negates the top value.
inline void expr_negate_value(ExprStackEntry& e, bool integer) {
  if (integer) {
    expr_store_int(e, expr_neg_wrap(e.int_value));
  } else {
    expr_store_real(e, -e.real_value);
  }
}

// s and i on the value at `position`: 0, or 1 when the evaluation stops.
int expr_to_text_value(uint16_t position, bool integer);
int expr_to_number_value(uint16_t position, bool integer);

// True for the opcodes of the binary operators.
inline bool expr_is_binary_opcode(uint8_t opcode) {
  switch (opcode) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '=':
    case '!':
    case '>':
    case '<':
    case 'Z':
    case 'S':
    case 'A':
    case 'O':
    case '^':
    case '&':
    case '|': return true;
    default: return false;
  }
}
