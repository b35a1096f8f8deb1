/*
 * Evaluates expressions held as stack byte code and hands back an integer, a real or a text. An
 * entry routine, picked by value-type index, sets expr_mode and calls expr_run; the loop in run
 * checks each instruction's length, publishes its payload in globals and calls the table routine
 * for its opcode byte, which works on expr_stack. Text values live in numbered slots that the next
 * evaluation reuses. A nonzero return from an opcode routine ends the run with expr_last_result at
 * -1. All of this state is global, so one evaluation must finish before another starts.
 */
#include "script/expression_eval.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/process_state.h"
#include "core/utilities.h"
#include "script/expression_stack.h"
#include "script/system_variables.h"
#include "script/value_arith.h"
#include "script/variables.h"

ExprStackEntry expr_stack[kExprStackSize];
// Slot 0 is never handed out, because a text_slot of 0 marks a stack entry as a number; hence the
// extra element here and in expr_string_lengths.
char* expr_string_slots[kExprStringSlots + 1];
uint16_t expr_string_next = 1;

// An odd mode means integer arithmetic. Modes from kExprModeTextInt up also copy a text result to
// expr_out_buffer.
uint8_t expr_mode = kExprModeInt;
uint16_t expr_top = 0;
uint8_t expr_index_depth = 0;
ExprIndexLevel expr_index_levels[kExprIndexLevels];
// While this is set, a variable outside any index list is only recorded, not read, so it need not
// exist yet.
uint8_t expr_declaring = 0;
uint8_t expr_index_count = 0;
int64_t expr_index_values[kExprMaxIndices];
// Side results for callers that need to know which variable and element were named, not just the
// value. run does not reset these two, so they mean something only if the expression named a
// variable.
int32_t expr_last_variable = 0;
int64_t expr_last_element = 0;
uint8_t expr_reference_seen = 0;
uint8_t expr_variable_seen = 0;
char* expr_out_buffer = nullptr;
int32_t expr_out_length = 0;
int expr_last_result = 0;

// Operand bytes of the instruction being executed, set by run just before it calls the opcode
// routine.
const uint8_t* expr_payload = nullptr;
uint16_t expr_payload_length = 0;

uint16_t expr_string_lengths[kExprStringSlots + 1];
// Tells which opcode table is installed. The compiled forms test it, since they must not bypass
// the folding table.
bool expr_normal_opcodes = true;

// Raises the message and returns 1, so that a routine can report and stop the evaluation in one
// return statement.
int expr_fail(int32_t number) {
  msg_raise_at(number, 1);
  return 1;
}

char* expr_take_new_slot(uint16_t* slot_out) {
  if (expr_string_next > kExprStringSlots) {
    expr_fail(kExprMsgBadCode);
    return nullptr;
  }
  uint16_t slot = expr_string_next;
  // Buffers are allocated on first use and kept for later evaluations; run only sets
  // expr_string_next back to 1.
  if (expr_string_slots[slot] == nullptr) {
    expr_string_slots[slot] = static_cast<char*>(std::malloc(kExprTextSize));
    if (expr_string_slots[slot] == nullptr) {
      msg_raise_at(100010, 1);
      quit_requested.store(1);
      return nullptr;
    }
  }
  // Advanced only after the buffer is known to exist, so a failed allocation does not use up a
  // slot number.
  ++expr_string_next;
  *slot_out = slot;
  return expr_string_slots[slot];
}

// Writes the value of one element at the given position without touching expr_top, which is the
// caller's to move. An element out of range is no error here: it reads as 0, 0.0 or the empty text
// according to the variable's type.
int expr_push_element(ScriptVariable* v, int32_t n, int64_t element, uint16_t position, bool integer) {
  ExprStackEntry& e = expr_stack[position];
  if (v == nullptr) {
    // A system variable that the program declares no record for reads 0.
    expr_set_int(e, 0);
    return 0;
  }
  bool system = n < kVarFirstScriptVariable;
  bool in_range = element >= 0 && element < v->element_count;
  switch (v->type) {
    case kVarInt: {
      int64_t value = 0;
      if (in_range) value = system ? var_sysvar_int(n, element) : v->int_elements[element];
      expr_set_literal_int(e, value, integer);
      return 0;
    }
    case kVarReal: {
      double value = 0.0;
      if (in_range) value = system ? var_sysvar_real(n, element) : v->real_elements[element];
      expr_set_literal_real(e, value, integer);
      return 0;
    }
    case kVarString: {
      uint16_t slot;
      char* buffer = expr_take_slot(&slot);
      if (buffer == nullptr) return 1;
      size_t length = 0;
      if (in_range) {
        if (system) {
          var_sysvar_string(n, element, buffer);
          // Bounds the strlen that follows, whatever the system variable wrote.
          buffer[kExprTextMax] = '\0';
          length = std::strlen(buffer);
        } else {
          const std::string& text = v->text_elements[element];
          length = expr_cut_on_character(text.data(), text.size(), kExprTextMax);
          std::memcpy(buffer, text.data(), length);
          buffer[length] = '\0';
        }
      } else {
        buffer[0] = '\0';
      }
      expr_mark_text(position, slot, length);
      return 0;
    }
    default:
      // A variable that was never declared pushes the integer 0.
      expr_set_int(e, 0);
      return 0;
  }
}

// Copies the indices from the stack to expr_index_values when their list closes. Waiting until
// then matters for nested lists: an inner list overwrites the array, while the outer indices are
// still on the stack. The count is set only once every index has proved to be a number.
int expr_collect_indices(int first, int count) {
  for (int k = 0; k < count; ++k) {
    const ExprStackEntry& e = expr_stack[first + k];
    if (e.text_slot != 0) return expr_fail(kExprMsgTextNotNumber);
    expr_index_values[k] = e.int_value;
  }
  expr_index_count = static_cast<uint8_t>(count);
  return 0;
}

// Relies on expr_collect_indices having just filled expr_index_values. The result goes to first -
// 1, the placeholder pushed when the list was opened.
int expr_push_indexed(int32_t n, int first, int count, bool integer) {
  ScriptVariable* v = var_record(n);
  int64_t element = 0;
  if (v != nullptr) {
    for (int k = 0; k < count; ++k) {
      if (expr_index_values[k] < 0 || expr_index_values[k] >= v->dimension_sizes[k])
        return expr_fail(kExprMsgIndexRange);
    }
    // Row-major over the variable's dimensions, the last index fastest;
    // indices the list leaves out count as 0.
    int64_t multiplier = 1;
    // For dimensions 3 by 4 and indices 1, 2 the loop adds 2 * 1, then 1 * 4, giving element 6.
    // With the single index 1 the last dimension counts as 0 and the element is 4.
    for (int j = v->dimension_count - 1; j >= 0; --j) {
      int64_t index = j < count ? expr_index_values[j] : 0;
      element += index * multiplier;
      multiplier *= v->dimension_sizes[j];
    }
  }
  expr_last_element = element;
  return expr_push_element(v, n, element, static_cast<uint16_t>(first - 1), integer);
}

int expr_to_text_value(uint16_t position, bool integer) {
  ExprStackEntry& e = expr_stack[position];
  if (e.text_slot != 0) return 0;  // already a text
  uint16_t slot;
  char* out = expr_take_slot(&slot);
  if (out == nullptr) return 1;
  size_t length;
  if (integer) {
    length = expr_format_int(out, e.int_value);
  } else {
    // A real can format to more characters than a text value may hold, so it is written to a local
    // buffer and cut while being copied to the slot.
    char text[kExprRealTextSize];
    length = expr_format_real(text, e.real_value);
    length = length > static_cast<size_t>(kExprTextMax) ? kExprTextMax : length;
    std::memcpy(out, text, length);
    out[length] = '\0';
  }
  expr_mark_text(position, slot, length);
  return 0;
}

// Replaces a text by its number in place. The text may hold an integer or a real whatever the
// current arithmetic is, so the parsed value is converted to the kind that arithmetic uses.
int expr_to_number_value(uint16_t position, bool integer) {
  ExprStackEntry& e = expr_stack[position];
  if (e.text_slot == 0) return 0;  // already a number
  const char* text = expr_string_slots[e.text_slot];
  size_t length = expr_string_lengths[e.text_slot];
  ExprNumber number;
  switch (expr_text_to_number(text, length, &number)) {
    case ExprTextNumber::ok: break;
    case ExprTextNumber::bad_hex: return 1;  // the evaluation stops without a message
    case ExprTextNumber::not_decimal: return expr_fail(kExprMsgNotDecimal);
  }
  if (integer) {
    expr_set_int(e, number.is_real ? expr_real_to_int(number.real_value) : number.int_value);
  } else {
    expr_set_real(e, number.is_real ? number.real_value : static_cast<double>(number.int_value));
  }
  return 0;
}

// Decodes a literal whose first byte is its own delimiter, so payload_length must be at least 1.
// Bytes after the closing delimiter are ignored, and without one closed stays false. For the
// payload "a\n" in double quotes the result is the letter a and a line feed, length 2.
size_t expr_decode_text_literal(const uint8_t* payload, size_t payload_length, char* out, bool* closed) {
  const char* p = reinterpret_cast<const char*>(payload);
  const char* end = p + payload_length;
  const char delimiter = *p++;
  size_t length = 0;
  *closed = false;
  while (p < end) {
    char c = *p;
    // Only a lead byte can start a two-byte character.
    size_t n = sjis_lead_bytes[static_cast<uint8_t>(c)] ? sjis_char_length(p, end) : 1;
    if (n == 1 && c == delimiter) {
      *closed = true;
      break;
    }
    if (n == 1 && c == '\\') {
      if (p + 1 >= end) break;  // a backslash with nothing after it: no closing delimiter
      char next = p[1];
      if (next == '\\' || next == 'n' || next == 't') {
        char value = next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
        // A full buffer does not end the scan: the closing delimiter still has to be found for
        // closed to become true.
        if (length < static_cast<size_t>(kExprTextMax)) out[length++] = value;
        p += 2;
      } else {
        ++p;  // the backslash is dropped and the next character read normally
      }
      continue;
    }
    // Texts longer than a value holds are cut on a character boundary.
    if (length + n <= static_cast<size_t>(kExprTextMax)) {
      out[length] = c;
      if (n == 2) out[length + 1] = p[1];
      length += n;
    }
    p += n;
  }
  out[length] = '\0';
  return length;
}

namespace {

inline int fail(int32_t number) { return expr_fail(number); }
constexpr int32_t kMsgBadCode = kExprMsgBadCode;
constexpr int32_t kMsgNoVariable = kExprMsgNoVariable;

// Integer arithmetic in the integer modes and inside every index list.
inline bool integer_arithmetic() { return (expr_mode & 1) != 0 || expr_index_depth != 0; }

// Numbers in the code are stored low byte first: the bytes 0x2C 0x01 read as 300.
inline uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Room for one more position.
inline int need_room() { return expr_top < kExprStackSize ? 0 : fail(kMsgBadCode); }
// At least n positions in use.
inline int need_operands(int n) { return expr_top >= n ? 0 : fail(kMsgBadCode); }

int push_int(int64_t v) {
  if (need_room()) return 1;
  expr_set_int(expr_stack[expr_top++], v);
  return 0;
}

// The variable operand of H, V and v: the number after the sigil byte.
inline int read_variable_operand(int32_t* n) {
  // Three bytes are the sigil and the two-byte number.
  if (expr_payload_length < 3) return fail(kMsgBadCode);
  *n = read_u16(expr_payload + 1);
  return 0;
}

// ---- opcodes ----

int op_text_literal() {
  if (expr_payload_length < 1) return fail(kMsgBadCode);
  if (need_room()) return 1;
  uint16_t slot;
  char* out = expr_take_slot(&slot);
  if (out == nullptr) return 1;
  bool closed = false;
  size_t length = expr_decode_text_literal(expr_payload, expr_payload_length, out, &closed);
  if (!closed) return fail(kMsgBadCode);
  // The entry is marked before expr_top moves, so a literal that fails to decode never counts as a
  // pushed value.
  expr_mark_text(expr_top, slot, length);
  ++expr_top;
  return 0;
}

int op_variable() {
  int32_t n = 0;
  if (read_variable_operand(&n)) return 1;
  expr_last_variable = n;
  expr_last_element = 0;
  // In declaration mode an outermost variable pushes nothing, but one inside an index list is
  // still read, because the indices need real values.
  if (expr_declaring && expr_index_depth == 0) return 0;
  ScriptVariable* v = var_record(n);
  if (v == nullptr && n >= kVarFirstScriptVariable) return fail(kMsgNoVariable);
  if (need_room()) return 1;
  if (expr_push_variable(v, n, expr_top, integer_arithmetic())) return 1;
  ++expr_top;
  return 0;
}

// Starts an index list. The level remembers the stack height and the variable, since the indices
// may themselves name variables and open further lists.
int op_index_open() {
  int32_t n = 0;
  if (read_variable_operand(&n)) return 1;
  expr_last_variable = n;
  expr_last_element = 0;
  if (!(expr_declaring && expr_index_depth == 0) && expr_check_exists(n)) return 1;
  if (expr_index_depth >= kExprIndexLevels) return fail(kMsgBadCode);
  if (need_room()) return 1;
  ExprIndexLevel& level = expr_index_levels[expr_index_depth];
  level.saved_top = expr_top;
  level.variable = n;
  expr_set_int(expr_stack[expr_top++], 0);  // placeholder
  // From here until the list closes, integer_arithmetic is true even in the real modes.
  ++expr_index_depth;
  return 0;
}

// Ends the innermost list and leaves the element's value where the placeholder was. If the list
// opened on an empty stack, saved_top is 0, two indices sit at positions 1 and 2, expr_top is 3
// and count comes to 2; afterwards the value is at 0 and expr_top is 1.
int op_index_close() {
  if (expr_index_depth == 0) return fail(kMsgBadCode);
  // Lowered before the element is pushed, so that its value follows the arithmetic of the
  // surrounding expression, not that of the list.
  --expr_index_depth;
  const ExprIndexLevel& level = expr_index_levels[expr_index_depth];
  int first = level.saved_top + 1;
  int count = expr_top - first;
  // The count is negative when an operator inside the list consumed the placeholder.
  if (count < 0 || count > kExprMaxIndices) return fail(kMsgBadCode);
  if (expr_collect_indices(first, count)) return 1;
  // Set again because variables inside the list have overwritten it.
  expr_last_variable = level.variable;
  // A declaration needs only the variable and the collected indices, so no element is looked up.
  if (expr_declaring && expr_index_depth == 0) return 0;
  if (expr_push_indexed(level.variable, first, count, integer_arithmetic())) return 1;
  expr_top = level.saved_top + 1;
  return 0;
}

// Names a variable without reading it. The 0 it pushes is a placeholder; callers use
// expr_reference_seen and expr_last_variable instead.
int op_reference() {
  int32_t n = 0;
  if (read_variable_operand(&n)) return 1;
  expr_last_variable = n;
  expr_last_element = 0;
  if (expr_check_exists(n)) return 1;
  expr_reference_seen = 1;
  return push_int(0);
}

template <typename T>
T read_literal() {
  T value;
  // Copied bytewise because a payload can start at any address in the code, aligned or not.
  std::memcpy(&value, expr_payload, sizeof value);  // little-endian host
  return value;
}

template <typename T>
int op_int_literal() {
  if (expr_payload_length < sizeof(T)) return fail(kMsgBadCode);
  if (need_room()) return 1;
  // The cast widens with the sign: a one-byte literal 0xFF becomes -1.
  expr_set_literal_int(expr_stack[expr_top++], static_cast<int64_t>(read_literal<T>()), integer_arithmetic());
  return 0;
}

int op_real_literal() {
  if (expr_payload_length < sizeof(double)) return fail(kMsgBadCode);
  if (need_room()) return 1;
  expr_set_literal_real(expr_stack[expr_top++], read_literal<double>(), integer_arithmetic());
  return 0;
}

int op_negate() {
  if (need_operands(1)) return 1;
  expr_negate_value(expr_stack[expr_top - 1], integer_arithmetic());
  return 0;
}

int op_to_text() {
  if (need_operands(1)) return 1;
  return expr_to_text_value(static_cast<uint16_t>(expr_top - 1), integer_arithmetic());
}

int op_to_number() {
  if (need_operands(1)) return 1;
  return expr_to_number_value(static_cast<uint16_t>(expr_top - 1), integer_arithmetic());
}

// Binary operators: left at top-2, right at top-1; the result replaces the
// left operand.
template <uint8_t Opcode>
int op_binary() {
  if (need_operands(2)) return 1;
  ExprStackEntry& l = expr_stack[expr_top - 2];
  const ExprStackEntry& r = expr_stack[expr_top - 1];
  if (expr_binary_values(Opcode, l, r, integer_arithmetic())) return 1;
  --expr_top;
  return 0;
}

// A comma needs no work: each index is already a separate stack position, and the closing opcode
// counts them.
int op_nothing() { return 0; }

// Bytes without an opcode keep expr_op_unknown, so the run loop can call the table for any byte.
// The two tables differ only in H, V and v, the opcodes that name a variable.
void fill_opcodes(ExprOpcode* table, bool normal) {
  for (int k = 0; k < 256; ++k) table[k] = expr_op_unknown;
  table[static_cast<uint8_t>('M')] = op_text_literal;
  table[static_cast<uint8_t>('H')] = normal ? op_variable : expr_op_variable_seen;
  table[static_cast<uint8_t>('V')] = normal ? op_index_open : expr_op_variable_seen;
  table[static_cast<uint8_t>('v')] = normal ? op_reference : expr_op_variable_seen;
  table[static_cast<uint8_t>(')')] = op_index_close;
  table[static_cast<uint8_t>('B')] = op_int_literal<int8_t>;
  table[static_cast<uint8_t>('W')] = op_int_literal<int16_t>;
  table[static_cast<uint8_t>('I')] = op_int_literal<int32_t>;
  table[static_cast<uint8_t>('L')] = op_int_literal<int64_t>;
  table[static_cast<uint8_t>('F')] = op_real_literal;
  table[static_cast<uint8_t>('R')] = op_negate;
  table[static_cast<uint8_t>('s')] = op_to_text;
  table[static_cast<uint8_t>('i')] = op_to_number;
  table[static_cast<uint8_t>('+')] = op_binary<'+'>;
  table[static_cast<uint8_t>('-')] = op_binary<'-'>;
  table[static_cast<uint8_t>('*')] = op_binary<'*'>;
  table[static_cast<uint8_t>('/')] = op_binary<'/'>;
  table[static_cast<uint8_t>('%')] = op_binary<'%'>;
  table[static_cast<uint8_t>('=')] = op_binary<'='>;
  table[static_cast<uint8_t>('!')] = op_binary<'!'>;
  table[static_cast<uint8_t>('>')] = op_binary<'>'>;
  table[static_cast<uint8_t>('<')] = op_binary<'<'>;
  table[static_cast<uint8_t>('Z')] = op_binary<'Z'>;
  table[static_cast<uint8_t>('S')] = op_binary<'S'>;
  table[static_cast<uint8_t>('A')] = op_binary<'A'>;
  table[static_cast<uint8_t>('O')] = op_binary<'O'>;
  table[static_cast<uint8_t>('^')] = op_binary<'^'>;
  table[static_cast<uint8_t>('&')] = op_binary<'&'>;
  table[static_cast<uint8_t>('|')] = op_binary<'|'>;
  table[static_cast<uint8_t>(',')] = op_nothing;
}

// ---- entries ----

// Value-type indices outside 1..4 come from damaged code: refuse them with
// the evaluator's internal message instead of calling a missing routine.
int64_t bad_int_entry(const uint8_t*, uint32_t) {
  // Marks the failure for callers that check expr_last_result, as no run takes place to set it.
  expr_last_result = -1;
  fail(kMsgBadCode);
  return 0;
}
double bad_real_entry(const uint8_t*, uint32_t) {
  expr_last_result = -1;
  fail(kMsgBadCode);
  return 0.0;
}
int32_t bad_string_entry(char*, const uint8_t*, uint32_t) {
  expr_last_result = -1;
  fail(kMsgBadCode);
  return 0;
}

// Fills the tables during static initialisation, so evaluation works without a setup call. Code in
// other source files must not evaluate from its own static initialisers, as the order between
// files is not fixed.
struct StaticInit {
  StaticInit() {
    fill_opcodes(expr_opcode_table, true);
    expr_install_entries();
  }
};

}  // namespace

ExprOpcode expr_opcode_table[256];
ExprIntEntry expr_int_entries[256];
ExprRealEntry expr_real_entries[256];
ExprRealEntry expr_real_forced_entries[256];
ExprStringEntry expr_string_entries[256];

namespace {
StaticInit static_init;
}

int expr_op_unknown() { return fail(kMsgBadCode); }

// Notes that the expression is not constant and stops the run at once, without a message.
int expr_op_variable_seen() {
  expr_variable_seen = 1;
  return 1;
}

void expr_install_opcodes(bool normal) {
  fill_opcodes(expr_opcode_table, normal);
  expr_normal_opcodes = normal;
}

// Every index gets a routine, so a value-type byte from a script can select an entry without a
// range check.
void expr_install_entries() {
  for (int k = 0; k < 256; ++k) {
    expr_int_entries[k] = bad_int_entry;
    expr_real_entries[k] = bad_real_entry;
    expr_real_forced_entries[k] = bad_real_entry;
    expr_string_entries[k] = bad_string_entry;
  }
  expr_int_entries[1] = expr_eval_int;
  expr_int_entries[2] = expr_eval_real_trunc;
  expr_int_entries[3] = expr_eval_int;
  expr_int_entries[4] = expr_eval_real_trunc;
  expr_real_entries[1] = expr_eval_int_as_real;
  expr_real_entries[2] = expr_eval_real;
  expr_real_entries[3] = expr_eval_int_as_real;
  expr_real_entries[4] = expr_eval_real;
  // Even the integer value types compute in reals here, unlike in expr_real_entries, where they
  // compute in integers and convert the result.
  for (int k = 1; k <= 4; ++k) expr_real_forced_entries[k] = expr_eval_real;
  expr_string_entries[1] = expr_eval_string;
  expr_string_entries[2] = expr_eval_string;
  expr_string_entries[3] = expr_eval_string;
  expr_string_entries[4] = expr_eval_string_real;
}

namespace {

// Returns 0, or -1 when an instruction is malformed or its routine fails. expr_mode must be set
// beforehand. Null or empty code succeeds with the number 0.
int run(const uint8_t* code, uint32_t length) {
  expr_string_next = 1;
  expr_top = 0;
  expr_index_depth = 0;
  expr_index_count = 0;
  // Callers that look at the first index without checking the count then find 0, not one from an
  // earlier expression.
  expr_index_values[0] = 0;
  expr_reference_seen = 0;
  // Position 0 starts as the number 0, so an expression that leaves nothing
  // there yields 0 rather than an earlier result.
  expr_set_int(expr_stack[0], 0);
  if (code == nullptr) length = 0;
  const uint8_t* p = code;
  const uint8_t* end = code + length;
  while (p < end) {
    // Every instruction header and payload must lie inside the expression.
    if (end - p < 3) {
      fail(kMsgBadCode);
      return -1;
    }
    uint16_t payload_length = read_u16(p + 1);
    if (payload_length > end - p - 3) {
      fail(kMsgBadCode);
      return -1;
    }
    uint8_t opcode = p[0];
    expr_payload = p + 3;
    expr_payload_length = payload_length;
    p += 3 + payload_length;
    if (expr_opcode_table[opcode]() != 0) return -1;
  }
  // Only a text in position 0 is copied out. A numeric result leaves the buffer untouched and
  // expr_out_length at 0.
  if (expr_mode >= kExprModeTextInt && expr_stack[0].text_slot != 0 && expr_out_buffer != nullptr) {
    uint16_t slot = expr_stack[0].text_slot;
    size_t n = expr_string_lengths[slot];
    std::memcpy(expr_out_buffer, expr_string_slots[slot], n);
    expr_out_buffer[n] = '\0';
    expr_out_length = static_cast<int32_t>(n);
  }
  return 0;
}

}  // namespace

int expr_run(const uint8_t* code, uint32_t length) {
  expr_last_result = run(code, length);
  return expr_last_result;
}

int64_t expr_eval_int(const uint8_t* code, uint32_t length) {
  expr_mode = kExprModeInt;
  expr_run(code, length);
  // After a failure this is just what position 0 held when the run stopped; expr_last_result tells
  // the two cases apart. The same goes for the other numeric entries.
  return expr_stack[0].int_value;
}

int64_t expr_eval_real_trunc(const uint8_t* code, uint32_t length) {
  expr_mode = kExprModeReal;
  expr_run(code, length);
  // The whole expression is computed in reals and converted once at the end, so intermediate
  // results keep their fractions.
  return expr_real_to_int(expr_stack[0].real_value);
}

double expr_eval_int_as_real(const uint8_t* code, uint32_t length) {
  expr_mode = kExprModeInt;
  expr_run(code, length);
  return static_cast<double>(expr_stack[0].int_value);
}

double expr_eval_real(const uint8_t* code, uint32_t length) {
  expr_mode = kExprModeReal;
  expr_run(code, length);
  return expr_stack[0].real_value;
}

namespace {

// Returns the text's length, or 0 after a failure or for a numeric result. A buffer that is given
// must have room for the longest text value and its terminator.
int32_t eval_string(uint8_t mode, char* buffer, const uint8_t* code, uint32_t length) {
  if (length == 0 || code == nullptr) {
    if (buffer) buffer[0] = '\0';
    expr_reference_seen = 0;  // an evaluation like any other
    expr_last_result = 0;
    return 0;
  }
  expr_mode = mode;
  expr_out_buffer = buffer;
  expr_out_length = 0;
  int result = expr_run(code, length);
  // Cleared so that a later run in a text mode cannot write to a buffer its caller no longer owns.
  expr_out_buffer = nullptr;
  return result == 0 ? expr_out_length : 0;
}

}  // namespace

int32_t expr_eval_string(char* buffer, const uint8_t* code, uint32_t length) {
  return eval_string(kExprModeTextInt, buffer, code, length);
}

int32_t expr_eval_string_real(char* buffer, const uint8_t* code, uint32_t length) {
  return eval_string(kExprModeTextReal, buffer, code, length);
}

// Places a text on the stack from outside the opcode routines. It returns -1 on failure, not 1,
// and leaves expr_top alone. A null text becomes the empty one, and a long text is cut on a
// character boundary.
int expr_push_text(uint16_t position, const char* text, size_t length) {
  if (position >= kExprStackSize) return -1;
  uint16_t slot;
  char* out = expr_take_slot(&slot);
  if (out == nullptr) return -1;
  size_t n = text ? expr_cut_on_character(text, length, kExprTextMax) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
  expr_mark_text(position, slot, n);
  return 0;
}

// Tries to reduce an expression to a constant text, returning its length or -1. It runs the code
// with the folding table, where the first variable stops the run. An empty or numeric result has
// length 0 and also gives -1.
int32_t expr_fold_text(char* buffer, const uint8_t* code, uint32_t length) {
  buffer[0] = '\0';
  expr_install_opcodes(false);
  expr_variable_seen = 0;
  int32_t n = expr_string_entries[3](buffer, code, length);
  bool constant = expr_variable_seen == 0;
  expr_variable_seen = 0;
  // The normal table must be back before returning, or every later expression that names a
  // variable would stop there.
  expr_install_opcodes(true);
  return constant && n > 0 ? n : -1;
}
