/*
 * Turns expression byte code into steps whose stack positions are fixed in advance, and runs those
 * steps, or a direct routine for the simplest shapes, in place of the byte-code evaluator.
 * ExprCompiledSet::add decodes, classifies and fuses one expression and picks its integer and real
 * routines; finish then turns stored offsets into pointers, so it has to run after the last add
 * and before any steps are run. At run time a direct routine that cannot handle its operands falls
 * back to the steps, and the steps fall back to the byte code. The routines work on global
 * evaluation state, so one evaluation overwrites what the previous one left.
 */
#include "script/expression_compiled.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "script/expression_stack.h"

namespace {

// Joins two bytes, low byte first, at any alignment: 34 12 gives 0x1234.
inline uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Copies the bytes instead of casting the pointer, because a payload follows a 3-byte header and
// may sit at any alignment. The caller has already checked that the payload holds at least
// sizeof(T) bytes.
template <typename T>
T read_literal(const uint8_t* payload) {
  T value;
  std::memcpy(&value, payload, sizeof value);  // little-endian host
  return value;
}

// Decodes `length` bytes of code into steps, making every check of the
// byte-code evaluator that does not depend on values. False when the code
// fails one of them (the byte-code evaluator then runs it and raises what
// it raises where it raises it).
bool compile_steps(const uint8_t* code, uint32_t length, std::vector<ExprStep>* steps, std::vector<char>* texts) {
  // Code of at least one byte can still compile to no steps at all, when it holds only commas;
  // evaluate then gives 0.
  if (code == nullptr || length == 0) return false;
  // One open index list: the position of the placeholder that V pushed, which the finished element
  // replaces, and the variable being indexed, which ')' takes from here.
  struct Level {
    uint16_t saved_top;
    uint16_t variable;
  };
  Level levels[kExprIndexLevels];
  // `top` follows the stack height the code would reach at run time. The height depends only on
  // the code, so each step's position is settled here and the run needs neither a stack pointer
  // nor an overflow check.
  int top = 0, depth = 0;
  const uint8_t* p = code;
  const uint8_t* end = code + length;
  while (p < end) {
    // An instruction is an opcode byte, a 16-bit payload length and the payload, so a 4-byte
    // integer literal takes 3 + 4 = 7 bytes. Both length checks come before the payload is read.
    if (end - p < 3) return false;
    const uint16_t payload_length = read_u16(p + 1);
    if (payload_length > end - p - 3) return false;
    const uint8_t opcode = p[0];
    const uint8_t* payload = p + 3;
    p += 3 + payload_length;
    ExprStep s;
    s.kind = opcode;
    // Inside an index list the arithmetic is integer even when the whole expression is evaluated
    // in real mode; run_steps reads this flag for that.
    s.in_index = depth > 0 ? 1 : 0;
    s.position = static_cast<uint16_t>(top);
    switch (opcode) {
      case 'M': {
        if (payload_length < 1 || top >= kExprStackSize) return false;
        char text[kExprTextSize];
        bool closed = false;
        const size_t n = expr_decode_text_literal(payload, payload_length, text, &closed);
        if (!closed) return false;
        s.text_length = static_cast<uint32_t>(n);
        // Holds the offset into `texts` for now, since the vector may move as further literals are
        // added; finish makes the pointer from it. The terminating NUL is stored too, hence n + 1
        // below.
        s.int_value = static_cast<int64_t>(texts->size());
        texts->insert(texts->end(), text, text + n + 1);
        ++top;
        break;
      }
      case 'H':
      case 'v':
        if (payload_length < 3 || top >= kExprStackSize) return false;
        s.variable = read_u16(payload + 1);
        ++top;
        break;
      case 'V':
        if (payload_length < 3 || depth >= kExprIndexLevels || top >= kExprStackSize) return false;
        s.variable = read_u16(payload + 1);
        // The level is opened after in_index was set, so the placeholder itself belongs to the
        // arithmetic outside this list. The first index value lands one position above the
        // placeholder.
        levels[depth++] = {static_cast<uint16_t>(top), s.variable};
        ++top;
        break;
      case ')': {
        if (depth == 0) return false;
        const Level& level = levels[--depth];
        // The values above the placeholder are the indices. With the placeholder at position 0 and
        // two indices pushed, top is 3 and the count is 3 - (0 + 1) = 2; the element then goes to
        // position 0 and top becomes 1.
        const int count = top - (level.saved_top + 1);
        if (count < 0 || count > kExprMaxIndices) return false;
        s.in_index = depth > 0 ? 1 : 0;  // the element is pushed in the arithmetic outside the list
        s.position = level.saved_top;
        s.variable = level.variable;
        s.index_count = static_cast<uint8_t>(count);
        top = level.saved_top + 1;
        break;
      }
      case 'B':
      case 'W':
      case 'I':
      case 'L': {
        const size_t size = opcode == 'B' ? 1 : opcode == 'W' ? 2 : opcode == 'I' ? 4 : 8;
        if (payload_length < size || top >= kExprStackSize) return false;
        s.kind = 'I';
        s.int_value = size == 1   ? read_literal<int8_t>(payload)
                      : size == 2 ? read_literal<int16_t>(payload)
                      : size == 4 ? read_literal<int32_t>(payload)
                                  : read_literal<int64_t>(payload);
        ++top;
        break;
      }
      case 'F':
        if (payload_length < sizeof(double) || top >= kExprStackSize) return false;
        s.real_value = read_literal<double>(payload);
        ++top;
        break;
      case 'R':
      case 's':
      case 'i':
        if (top < 1) return false;
        // These work in place on the topmost entry, so the height stays the same.
        s.position = static_cast<uint16_t>(top - 1);
        break;
      // Goes on with the decoding loop, so no step is stored. Indices are counted by stack height,
      // not by commas.
      case ',': continue;  // no effect
      default:
        if (!expr_is_binary_opcode(opcode) || top < 2) return false;
        // The operands lie at top - 2 and top - 1, and the result replaces the left one: from
        // height 2, the step works at position 0 and leaves height 1.
        s.position = static_cast<uint16_t>(top - 2);
        --top;
        break;
    }
    steps->push_back(s);
  }
  return true;
}

inline bool is_literal(const ExprStep& s) { return s.kind == 'I' || s.kind == 'F'; }

// Fuses a push with the binary operator that takes it at once as its right
// operand (and a variable push before a literal push with both), in place:
// the number of steps left.
size_t fuse_steps(ExprStep* s, size_t count) {
  // Each round reads at least one step and writes one, so `out` cannot pass `k` and no unread step
  // is overwritten. For `a + 3 * 2` the steps H a, I 3, I 2, *, + become four: only the literal 2
  // is fused with its operator.
  size_t out = 0;
  for (size_t k = 0; k < count;) {
    ExprStep f = s[k];
    const bool next_binary = k + 1 < count && expr_is_binary_opcode(s[k + 1].kind);
    if (s[k].kind == 'H' && k + 2 < count && is_literal(s[k + 1]) && expr_is_binary_opcode(s[k + 2].kind)) {
      // The step of the variable is the base here: it is the left operand, so its position is
      // already the one where the result goes.
      f.kind = static_cast<uint8_t>(kExprStepVarLiteral + expr_binary_place(s[k + 2].kind));
      f.opcode = s[k + 2].kind;
      f.literal = s[k + 1].kind;
      f.int_value = s[k + 1].int_value;
      f.real_value = s[k + 1].real_value;
      k += 3;
    } else if (is_literal(s[k]) && next_binary) {
      // The operator's step is the base because its position is that of the left operand, where
      // the result goes; the literal no longer takes a stack position.
      f = s[k + 1];
      f.kind = static_cast<uint8_t>(kExprStepLiteralOp + expr_binary_place(s[k + 1].kind));
      f.opcode = s[k + 1].kind;
      f.literal = s[k].kind;
      f.int_value = s[k].int_value;
      f.real_value = s[k].real_value;
      k += 2;
    } else if (s[k].kind == 'H' && next_binary) {
      f = s[k + 1];
      f.kind = static_cast<uint8_t>(kExprStepVarOp + expr_binary_place(s[k + 1].kind));
      f.opcode = s[k + 1].kind;
      f.variable = s[k].variable;
      k += 2;
    } else if (s[k].kind == 'M' && next_binary && s[k + 1].kind == '+') {
      // The step of the literal is kept for its text offset and length, and only the position
      // comes from the operator.
      f.kind = kExprStepTextAppend;
      f.position = s[k + 1].position;
      k += 2;
    } else {
      k += 1;
    }
    s[out++] = f;
  }
  return out;
}

// The shape of the steps, and the operands of the shapes with a direct path.
void classify(ExprCompiled* f, const ExprStep* s, uint32_t count) {
  // Looks for the steps as decoded, so it has to run before fuse_steps, which would make one step
  // out of the three of `a + 5`. What matches no shape below stays with the general steps.
  f->shape = kExprShapeSteps;
  if (count == 1 && is_literal(s[0])) {
    f->shape = kExprShapeLiteral;
  } else if (count == 1 && s[0].kind == 'H') {
    f->shape = kExprShapeVariable;
  } else if (count == 1 && s[0].kind == 'v') {
    f->shape = kExprShapeReference;
  } else if (count == 3 && s[0].kind == 'H' && expr_is_binary_opcode(s[2].kind)) {
    if (is_literal(s[1])) {
      f->shape = kExprShapeVarLiteral;
    } else if (s[1].kind == 'H') {
      f->shape = kExprShapeVarVariable;
      f->variable2 = s[1].variable;
    }
    f->opcode = s[2].kind;
  }
  if (f->shape == kExprShapeSteps) return;
  f->variable = s[0].variable;
  if (f->shape != kExprShapeLiteral && f->shape != kExprShapeVarLiteral) return;
  // The literal as each arithmetic pushes it.
  const ExprStep& literal = f->shape == kExprShapeLiteral ? s[0] : s[1];
  // Both forms are worked out once, so the direct routines convert nothing at run time: the
  // integer literal 5 is kept as 5 and as 5.0.
  if (literal.kind == 'I') {
    f->int_literal = literal.int_value;
    f->real_literal = static_cast<double>(literal.int_value);
  } else if (literal.kind == 'F') {
    f->int_literal = expr_real_to_int(literal.real_value);
    f->real_literal = literal.real_value;
  }
}

// `bytes` means that nothing was run and the byte-code evaluator must take over. `failed` means
// that the steps ran and stopped on an error, so the expression must not be run a second time.
enum class Ran { bytes, ok, failed };

// The variable opcodes behave otherwise in declaration mode and under the
// folding table: those evaluations are left to the byte-code evaluator.
inline bool variables_plain() { return expr_normal_opcodes && expr_declaring == 0; }

// The state every evaluation starts from, as expr_run sets it.
inline void begin(uint8_t mode) {
  expr_mode = mode;
  // String slots are handed out from 1, because a text_slot of 0 marks an entry that holds a
  // number. Texts of the previous evaluation are overwritten from here on.
  expr_string_next = 1;
  expr_index_count = 0;
  expr_index_values[0] = 0;
  expr_reference_seen = 0;
}

inline void touch(int32_t n) {
  expr_last_variable = n;
  expr_last_element = 0;
}

// Reads element 0 of variable n as H pushes it, when n is one of the
// script's own numeric variables with an element: false for any other.
[[gnu::always_inline]] inline bool load_numeric(int32_t n, ExprStackEntry& e, bool integer) {
  // Each false return leaves the entry unchanged and raises no message, so the caller can still
  // take the slower path.
  if (n < kVarFirstScriptVariable) return false;
  const ScriptVariable* v = var_record(n);
  if (v == nullptr || v->element_count <= 0) return false;
  if (v->type == kVarInt) {
    expr_set_literal_int(e, v->int_elements[0], integer);
  } else if (v->type == kVarReal) {
    expr_set_literal_real(e, v->real_elements[0], integer);
  } else {
    return false;
  }
  return true;
}

// H n at `position`: 0, or 1 after a message.
[[gnu::always_inline]] inline int push_variable(int32_t n, uint16_t position, bool integer) {
  // Recorded first, so that a failed push leaves this variable as the last one touched.
  touch(n);
  if (load_numeric(n, expr_stack[position], integer)) return 0;
  ScriptVariable* v = var_record(n);
  // A missing record is an error here only for the script's own variables; for a lower number the
  // null is passed on and expr_push_variable deals with it.
  if (v == nullptr && n >= kVarFirstScriptVariable) return expr_fail(kExprMsgNoVariable);
  return expr_push_variable(v, n, position, integer);
}

// A literal as its push leaves it.
[[gnu::always_inline]] inline void set_literal(ExprStackEntry& e, const ExprStep& s, bool integer) {
  if (s.literal == 'I') {
    expr_set_literal_int(e, s.int_value, integer);
  } else {
    expr_set_literal_real(e, s.real_value, integer);
  }
}

// The steps of a binary operator, with the operator built in: 0, or 1
// after a message.
template <uint8_t Op>
[[gnu::always_inline]] inline int step_var_literal(const ExprStep& s, ExprStackEntry& e, bool integer) {
  ExprStackEntry right;
  // The literal stays in a local entry instead of going to position + 1; only the result in `e` is
  // needed afterwards.
  set_literal(right, s, integer);
  touch(s.variable);
  if (load_numeric(s.variable, e, integer)) {
    expr_numeric_values(Op, e, right, integer);  // two numbers: any operator
    return 0;
  }
  // Reached when the variable is not a plain number of the script. If the push fails, || skips the
  // operator, so it does not work on an entry that was not filled.
  return push_variable(s.variable, s.position, integer) || expr_binary_values(Op, e, right, integer);
}

template <uint8_t Op>
[[gnu::always_inline]] inline int step_literal_op(const ExprStep& s, ExprStackEntry& e, bool integer) {
  ExprStackEntry right;
  set_literal(right, s, integer);
  // The left operand may be a text, so unlike the two-number case above this can fail.
  return expr_binary_values(Op, e, right, integer);
}

// A text + a script's own text variable: the variable's text is appended
// straight from its element (its push still takes the string slot it
// would take). False for any other operands.
inline bool append_text_variable(const ExprStep& s, ExprStackEntry& e, int* result) {
  const int32_t n = s.variable;
  // Up to `touch`, nothing shared is changed, so after a false return the variable can be pushed
  // in the usual way.
  if (e.text_slot == 0 || n < kVarFirstScriptVariable) return false;
  const ScriptVariable* v = var_record(n);
  if (v == nullptr || v->type != kVarString || v->element_count <= 0) return false;
  touch(n);
  uint16_t slot;
  // The slot is not written to, but taking it keeps the slot count equal to that of a real push,
  // so an expression that needs too many slots fails at the same operand.
  if (expr_take_slot(&slot) == nullptr) {
    *result = 1;
    return true;
  }
  const std::string& text = v->text_elements[0];
  // Limited twice, as a push followed by a join would do: first to what a text entry can hold,
  // then to the room that the left text leaves. The joined length therefore stays within
  // kExprTextMax.
  const size_t pushed = expr_cut_on_character(text.data(), text.size(), kExprTextMax);
  const size_t left = expr_string_lengths[e.text_slot];
  const size_t take = expr_cut_on_character(text.data(), pushed, kExprTextMax - left);
  char* out = expr_string_slots[e.text_slot];
  std::memcpy(out + left, text.data(), take);
  out[left + take] = '\0';
  expr_string_lengths[e.text_slot] = static_cast<uint16_t>(left + take);
  *result = 0;
  return true;
}

template <uint8_t Op>
[[gnu::always_inline]] inline int step_var_op(const ExprStep& s, ExprStackEntry& e, bool integer) {
  // The shortcut is built into + alone; the other operators go straight to the push below.
  if constexpr (Op == '+') {
    int result;
    if (append_text_variable(s, e, &result)) return result;
  }
  // Stack entries are contiguous, so the right operand is the entry after `e`, the same one that
  // position + 1 names in the push.
  ExprStackEntry& right = (&e)[1];
  return push_variable(s.variable, static_cast<uint16_t>(s.position + 1), integer) ||
         expr_binary_values(Op, e, right, integer);
}

// ')' with one index on a one-dimensional numeric variable of the script:
// the index, its check and the element's push, as the close does them.
inline bool close_single_index(const ExprStep& s, ExprStackEntry& e, int* result, bool integer) {
  const int32_t n = s.variable;
  const ExprStackEntry& index = (&e)[1];
  // The tests that decline come before the first write to shared state, so the general close in
  // run_steps starts from where this began.
  if (s.index_count != 1 || n < kVarFirstScriptVariable || index.text_slot != 0) return false;
  const ScriptVariable* v = var_record(n);
  if (v == nullptr || v->dimension_count != 1 || (v->type != kVarInt && v->type != kVarReal)) return false;
  const int64_t k = index.int_value;
  expr_index_values[0] = k;
  expr_index_count = 1;
  expr_last_variable = n;
  // The declared size decides on the error, the stored element count only on the value. With size
  // 10 and 4 stored elements, index 7 reads as 0 and index 10 fails. After a failure
  // expr_last_variable names this variable, while expr_last_element is not set to the index.
  if (k < 0 || k >= v->dimension_sizes[0]) {
    *result = expr_fail(kExprMsgIndexRange);
    return true;
  }
  expr_last_element = k;
  const bool in_range = k < v->element_count;
  if (v->type == kVarInt) {
    expr_set_literal_int(e, in_range ? v->int_elements[k] : 0, integer);
  } else {
    expr_set_literal_real(e, in_range ? v->real_elements[k] : 0.0, integer);
  }
  *result = 0;
  return true;
}

template <bool kInteger>
int run_steps(const ExprStep* s, const ExprStep* end) {
  for (; s != end; ++s) {
    // `integer` is a constant in the integer instance; in the real instance it is set just for the
    // steps inside an index list.
    const bool integer = kInteger || s->in_index != 0;
    ExprStackEntry& e = *s->entry;
    switch (s->kind) {
// Gives each operator four cases: both operands on the stack, a fused variable and literal, a
// fused literal on the right, and a fused variable on the right. The operator is a constant in
// each, so the switch on the step kind also settles which operator runs.
#define QUOLEN_OPERATOR_STEPS(op)                               \
  case op:                                                      \
    if (expr_binary_values(op, e, (&e)[1], integer)) return -1; \
    break;                                                      \
  case kExprStepVarLiteral + expr_binary_place(op):             \
    if (step_var_literal<op>(*s, e, integer)) return -1;        \
    break;                                                      \
  case kExprStepLiteralOp + expr_binary_place(op):              \
    if (step_literal_op<op>(*s, e, integer)) return -1;         \
    break;                                                      \
  case kExprStepVarOp + expr_binary_place(op):                  \
    if (step_var_op<op>(*s, e, integer)) return -1;             \
    break;
      QUOLEN_OPERATOR_STEPS('+')
      QUOLEN_OPERATOR_STEPS('-')
      QUOLEN_OPERATOR_STEPS('*')
      QUOLEN_OPERATOR_STEPS('/')
      QUOLEN_OPERATOR_STEPS('%')
      QUOLEN_OPERATOR_STEPS('=')
      QUOLEN_OPERATOR_STEPS('!')
      QUOLEN_OPERATOR_STEPS('>')
      QUOLEN_OPERATOR_STEPS('<')
      QUOLEN_OPERATOR_STEPS('Z')
      QUOLEN_OPERATOR_STEPS('S')
      QUOLEN_OPERATOR_STEPS('A')
      QUOLEN_OPERATOR_STEPS('O')
      QUOLEN_OPERATOR_STEPS('^')
      QUOLEN_OPERATOR_STEPS('&')
      QUOLEN_OPERATOR_STEPS('|')
#undef QUOLEN_OPERATOR_STEPS
      case kExprStepTextAppend: {
        // The literal takes its string slot as M does; the text is appended
        // from the step itself.
        uint16_t slot;
        // The slot is taken before the left operand is checked, because unfused code would push
        // the literal before it reached the +. The order decides which of the two errors is
        // raised.
        if (expr_take_slot(&slot) == nullptr) return -1;
        if (e.text_slot == 0) {
          expr_fail(kExprMsgTextNotNumber);
          return -1;
        }
        const size_t left = expr_string_lengths[e.text_slot];
        const size_t take = expr_cut_on_character(s->text, s->text_length, kExprTextMax - left);
        char* out = expr_string_slots[e.text_slot];
        std::memcpy(out + left, s->text, take);
        out[left + take] = '\0';
        expr_string_lengths[e.text_slot] = static_cast<uint16_t>(left + take);
        break;
      }
      case 'I': expr_set_literal_int(e, s->int_value, integer); break;
      case 'F': expr_set_literal_real(e, s->real_value, integer); break;
      case 'M': {
        uint16_t slot;
        char* out = expr_take_slot(&slot);
        if (out == nullptr) return -1;
        // The extra byte copies the terminating NUL that compile_steps stored with the text.
        std::memcpy(out, s->text, s->text_length + 1);
        expr_mark_text(s->position, slot, s->text_length);
        break;
      }
      case 'H':
        if (push_variable(s->variable, s->position, integer)) return -1;
        break;
      case 'V':
        touch(s->variable);
        // The variable is checked before its indices are evaluated, so a missing variable is
        // reported ahead of an error in an index. The 0 keeps the position that the element will
        // take.
        if (expr_check_exists(s->variable)) return -1;
        expr_set_int(e, 0);  // placeholder
        break;
      case ')': {
        int result;
        if (close_single_index(*s, e, &result, integer)) {
          if (result) return -1;
          break;
        }
        if (expr_collect_indices(s->position + 1, s->index_count)) return -1;
        // Set again because evaluating the indices may have touched other variables: in `a[b]` the
        // push of b leaves b as the last variable, and the close has to make it a.
        expr_last_variable = s->variable;
        if (expr_push_indexed(s->variable, s->position + 1, s->index_count, integer)) return -1;
        break;
      }
      case 'v':
        touch(s->variable);
        if (expr_check_exists(s->variable)) return -1;
        // The value pushed for a reference is only a 0; this flag and the last variable carry what
        // was referred to.
        expr_reference_seen = 1;
        expr_set_int(e, 0);
        break;
      case 'R': expr_negate_value(e, integer); break;
      case 's':
        if (expr_to_text_value(s->position, integer)) return -1;
        break;
      case 'i':
        if (expr_to_number_value(s->position, integer)) return -1;
        break;
      default:  // no other kind is ever compiled
        expr_fail(kExprMsgBadCode);
        return -1;
    }
  }
  return 0;
}

// Runs the steps in `Mode` (1 to 4) as expr_run would: the value at
// position 0 in `result`. Ran::bytes when the byte-code evaluator has to
// run it; nothing has been touched then.
template <uint8_t Mode>
Ran evaluate(const ExprCompiled& f, ExprStackEntry& result) {
  // A lone numeric literal reads no variable, so it may run as a step even while variables_plain
  // is false. This test has to come before `begin`, which changes shared state.
  if (f.shape == kExprShapeBytes || (f.shape != kExprShapeLiteral && !variables_plain())) return Ran::bytes;
  begin(Mode);
  // Gives the result 0 to an expression without steps, such as one made only of commas.
  expr_set_int(expr_stack[0], 0);
  // The odd modes use integer arithmetic and the even ones real arithmetic.
  const int failed = run_steps<(Mode & 1) != 0>(f.steps, f.steps + f.step_count);
  result = expr_stack[0];
  expr_last_result = failed ? -1 : 0;
  return failed ? Ran::failed : Ran::ok;
}

// ---- the run routines ----
// Mode 1 gives the integer slot of position 0, mode 2 the real slot.

template <uint8_t Mode>
using Number = std::conditional_t<Mode == kExprModeInt, int64_t, double>;

template <uint8_t Mode>
Number<Mode> run_bytes(const ExprCompiled& f) {
  if constexpr (Mode == kExprModeInt) {
    return expr_eval_int(f.code, f.length);
  } else {
    return expr_eval_real(f.code, f.length);
  }
}

template <uint8_t Mode>
Number<Mode> run_general(const ExprCompiled& f) {
  ExprStackEntry result;
  // After a failure the function still returns what position 0 held; expr_last_result of -1 is
  // what tells the caller.
  if (evaluate<Mode>(f, result) == Ran::bytes) return run_bytes<Mode>(f);
  if constexpr (Mode == kExprModeInt) {
    return result.int_value;
  } else {
    return result.real_value;
  }
}

// The direct paths. Every value they combine is a number, so none of them
// can fail; a variable that is not one of the script's own numeric
// variables with an element (a system variable, a text, a missing record)
// takes the steps.
inline const ScriptVariable* numeric_variable(int32_t n) {
  // Null sends the caller to run_general, which makes the variables_plain test again and goes on
  // to the byte code if that is the reason.
  if (n < kVarFirstScriptVariable || !variables_plain()) return nullptr;
  const ScriptVariable* v = var_record(n);
  if (v == nullptr || v->element_count <= 0 || (v->type != kVarInt && v->type != kVarReal)) return nullptr;
  return v;
}

// Element 0 of a numeric variable, as H pushes it.
template <uint8_t Mode>
inline Number<Mode> element0(const ScriptVariable* v) {
  if constexpr (Mode == kExprModeInt) {
    return v->type == kVarInt ? v->int_elements[0] : expr_real_to_int(v->real_elements[0]);
  } else {
    return v->type == kVarInt ? static_cast<double>(v->int_elements[0]) : v->real_elements[0];
  }
}

template <uint8_t Mode>
inline Number<Mode> literal(const ExprCompiled& f) {
  if constexpr (Mode == kExprModeInt) {
    return f.int_literal;
  } else {
    return f.real_literal;
  }
}

template <uint8_t Mode>
inline Number<Mode> binary(uint8_t opcode, Number<Mode> a, Number<Mode> b) {
  if constexpr (Mode == kExprModeInt) {
    return expr_int_binary(opcode, a, b);
  } else {
    return expr_real_binary(opcode, a, b);
  }
}

inline void succeed() { expr_last_result = 0; }

template <uint8_t Mode>
Number<Mode> run_literal(const ExprCompiled& f) {
  begin(Mode);
  succeed();
  return literal<Mode>(f);
}

template <uint8_t Mode>
Number<Mode> run_variable(const ExprCompiled& f) {
  const ScriptVariable* v = numeric_variable(f.variable);
  if (v == nullptr) return run_general<Mode>(f);
  begin(Mode);
  touch(f.variable);
  succeed();
  return element0<Mode>(v);
}

template <uint8_t Mode>
Number<Mode> run_reference(const ExprCompiled& f) {
  // When the reference cannot be handled in place, the general route runs its single step, or the
  // byte code.
  if (!expr_compiled_reference_in_place(f, Mode)) return run_general<Mode>(f);
  return 0;  // the placeholder of a reference is the integer 0 in either arithmetic
}

template <uint8_t Mode, uint8_t Opcode>
Number<Mode> run_var_literal(const ExprCompiled& f) {
  const ScriptVariable* v = numeric_variable(f.variable);
  if (v == nullptr) return run_general<Mode>(f);
  begin(Mode);
  touch(f.variable);
  succeed();
  return binary<Mode>(Opcode, element0<Mode>(v), literal<Mode>(f));
}

template <uint8_t Mode, uint8_t Opcode>
Number<Mode> run_var_variable(const ExprCompiled& f) {
  const ScriptVariable* v = numeric_variable(f.variable);
  // Both variables must qualify before anything is touched; one that does not sends the whole
  // expression to the steps.
  const ScriptVariable* w = v != nullptr ? numeric_variable(f.variable2) : nullptr;
  if (w == nullptr) return run_general<Mode>(f);
  begin(Mode);
  // The right operand is pushed last in the byte code, so it is the one left as the last variable
  // touched.
  touch(f.variable2);
  succeed();
  return binary<Mode>(Opcode, element0<Mode>(v), element0<Mode>(w));
}

// The two-operand routine for the operator, with the operator built in.
template <uint8_t Mode, bool kVariables>
auto pick_binary(uint8_t opcode) -> Number<Mode> (*)(const ExprCompiled&) {
  switch (opcode) {
#define QUOLEN_BINARY_ROUTINE(op) \
  case op: return kVariables ? run_var_variable<Mode, op> : run_var_literal<Mode, op>;
    QUOLEN_BINARY_ROUTINE('+')
    QUOLEN_BINARY_ROUTINE('-')
    QUOLEN_BINARY_ROUTINE('*')
    QUOLEN_BINARY_ROUTINE('/')
    QUOLEN_BINARY_ROUTINE('%')
    QUOLEN_BINARY_ROUTINE('=')
    QUOLEN_BINARY_ROUTINE('!')
    QUOLEN_BINARY_ROUTINE('>')
    QUOLEN_BINARY_ROUTINE('<')
    QUOLEN_BINARY_ROUTINE('Z')
    QUOLEN_BINARY_ROUTINE('S')
    QUOLEN_BINARY_ROUTINE('A')
    QUOLEN_BINARY_ROUTINE('O')
    QUOLEN_BINARY_ROUTINE('^')
    QUOLEN_BINARY_ROUTINE('&')
    QUOLEN_BINARY_ROUTINE('|')
#undef QUOLEN_BINARY_ROUTINE
    default: return run_general<Mode>;
  }
}

// Called once per expression, when it is added, so a run goes through the stored pointer without
// testing the shape again. Shapes without a direct routine get run_general.
template <uint8_t Mode>
auto pick_routine(const ExprCompiled& f) -> Number<Mode> (*)(const ExprCompiled&) {
  switch (f.shape) {
    case kExprShapeBytes: return run_bytes<Mode>;
    case kExprShapeLiteral: return run_literal<Mode>;
    case kExprShapeVariable: return run_variable<Mode>;
    case kExprShapeReference: return run_reference<Mode>;
    case kExprShapeVarLiteral: return pick_binary<Mode, false>(f.opcode);
    case kExprShapeVarVariable: return pick_binary<Mode, true>(f.opcode);
    default: return run_general<Mode>;
  }
}

template <uint8_t Mode>
int32_t evaluate_string(char* buffer, const ExprCompiled& f) {
  ExprStackEntry result;
  // The byte-code evaluator also gets code that is empty or null, whatever its shape.
  const Ran ran = f.length == 0 || f.code == nullptr ? Ran::bytes : evaluate<Mode>(f, result);
  if (ran == Ran::bytes) {
    return Mode == kExprModeTextInt ? expr_eval_string(buffer, f.code, f.length)
                                    : expr_eval_string_real(buffer, f.code, f.length);
  }
  expr_out_length = 0;
  expr_out_buffer = nullptr;
  // After a failure the buffer keeps its old content and the reported length is 0. A result that
  // is a number is treated the same way, since its text_slot is 0.
  if (ran != Ran::ok) return 0;
  if (result.text_slot != 0 && buffer != nullptr) {
    const size_t n = expr_string_lengths[result.text_slot];
    // The caller's buffer must have room for the text and its terminator, as no size is passed in.
    std::memcpy(buffer, expr_string_slots[result.text_slot], n);
    buffer[n] = '\0';
    expr_out_length = static_cast<int32_t>(n);
  }
  return expr_out_length;
}

}  // namespace

uint32_t ExprCompiledSet::add(const uint8_t* code, uint32_t length, bool compile) {
  ExprCompiled f;
  f.code = code;
  f.length = length;
  // Where this expression's steps and texts begin. Offsets are kept instead of pointers because
  // the vectors may move with each add.
  const size_t first = steps_.size();
  const size_t first_text = texts_.size();
  if (compile && compile_steps(code, length, &steps_, &texts_)) {
    // The shape is taken from the unfused steps, and fusing then shortens the tail of the vector.
    // The steps are kept for the direct shapes too, because their routines fall back to them.
    classify(&f, steps_.data() + first, static_cast<uint32_t>(steps_.size() - first));
    steps_.resize(first + fuse_steps(steps_.data() + first, steps_.size() - first));
    f.step_count = static_cast<uint32_t>(steps_.size() - first);
  } else {
    // Decoding may have stored some steps and texts before it met the code it refuses; they are
    // dropped so that the next expression starts at a clean offset.
    steps_.resize(first);
    texts_.resize(first_text);
    f.shape = kExprShapeBytes;
  }
  f.run_integer = pick_routine<kExprModeInt>(f);
  f.run_real = pick_routine<kExprModeReal>(f);
  forms_.push_back(f);
  first_steps_.push_back(static_cast<uint32_t>(first));
  return static_cast<uint32_t>(forms_.size() - 1);
}

void ExprCompiledSet::finish() {
  // Sets the pointers that add could not keep. The text offset stays in int_value, so after
  // further adds this can run again, and it must, since the vectors may have moved.
  for (ExprStep& s : steps_) {
    if (s.kind == 'M' || s.kind == kExprStepTextAppend) s.text = texts_.data() + s.int_value;
    s.entry = &expr_stack[s.position];
  }
  for (size_t k = 0; k < forms_.size(); ++k)
    forms_[k].steps = forms_[k].step_count ? steps_.data() + first_steps_[k] : nullptr;
}

int32_t expr_compiled_string(char* buffer, const ExprCompiled& f, uint8_t value_type) {
  // Int, real and text-int are evaluated alike here, in integer arithmetic, and only text-real
  // uses real arithmetic. Other value types hand the byte code to the entry of expr_string_entries
  // with that number.
  switch (value_type) {
    case kExprModeInt:
    case kExprModeReal:
    case kExprModeTextInt: return evaluate_string<kExprModeTextInt>(buffer, f);
    case kExprModeTextReal: return evaluate_string<kExprModeTextReal>(buffer, f);
    default: return expr_string_entries[value_type](buffer, f.code, f.length);
  }
}
