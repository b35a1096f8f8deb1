// The compiled form of expressions: each expression of a script is decoded
// once, when the script is linked, into steps the evaluator runs without
// reading opcodes, payload lengths or operands again, with direct paths for
// the commonest shapes (a literal, a variable, a reference, a variable
// compared with or combined with a literal).
//
// A compiled expression gives exactly what the byte-code evaluator gives for
// its code: the same value and kind, the same state left behind
// (`expr_last_variable`, `expr_last_element`, `expr_reference_seen`,
// `expr_index_count` and `expr_index_values`, `expr_mode`,
// `expr_last_result`, `expr_out_length`, the next string slot) and the same
// messages at the same point. The checks the byte-code evaluator makes of
// every instruction that do not depend on values (instruction and payload
// lengths, stack room and operands, index list nesting and counts, unknown
// opcodes, unclosed text literals) are made when compiling; code that fails
// any of them, and every evaluation in declaration mode or under the folding
// table, is left to the byte-code evaluator, which stays the reference form.
//
// Compiled expressions are run only on the thread that runs the scripts.
#pragma once
#include <cstdint>
#include <vector>

#include "script/expression_eval.h"
#include "script/value_arith.h"
#include "script/variables.h"

// One decoded instruction, or two or three fused into one. `kind` is the
// opcode byte of a single instruction, with the four integer literals (B, W,
// I, L) all as 'I', or one of the fused kinds below. `position` is the stack
// position the step writes: the pushed position for a push, the operand's
// for R, s and i, the left operand's for a binary operator (and for the
// fused kinds), and for ')' the list's placeholder.
struct ExprStep {
  uint8_t kind = 0;
  uint8_t in_index = 0;     // 1 inside an index list: integer arithmetic in every mode
  uint8_t index_count = 0;  // ')': the number of indices
  uint8_t opcode = 0;       // the fused kinds: the binary operator
  uint8_t literal = 0;      // the fused kinds with a literal: its opcode ('I' or 'F')
  uint16_t position = 0;
  uint16_t variable = 0;            // H, V, v and ')'
  uint32_t text_length = 0;         // M: the decoded text's length
  int64_t int_value = 0;            // an integer literal; M: the text's offset in the set's text store
  double real_value = 0.0;          // a real literal
  const char* text = nullptr;       // M: the decoded text, terminated
  ExprStackEntry* entry = nullptr;  // expr_stack[position]
};

// Fused steps: the instructions of each are run one after the other as the
// single ones would be, the pushed operand never written to the stack when
// it is a number. The kind of a fused step with an operator is its base plus
// the operator's place in kExprBinaryOpcodes.
enum : uint8_t {
  kExprStepVarLiteral = 0x80,  // H n, a literal, a binary operator
  kExprStepLiteralOp = 0x90,   // a literal, a binary operator
  kExprStepVarOp = 0xA0,       // H n, a binary operator
  kExprStepTextAppend = 0xB0,  // M text, +
};
constexpr uint8_t kExprBinaryOpcodes[16] = {'+', '-', '*', '/', '%', '=', '!', '>',
                                            '<', 'Z', 'S', 'A', 'O', '^', '&', '|'};
// The place of a binary operator in kExprBinaryOpcodes, 16 for any other byte.
constexpr uint8_t expr_binary_place(uint8_t opcode) {
  for (uint8_t k = 0; k < 16; ++k)
    if (kExprBinaryOpcodes[k] == opcode) return k;
  return 16;
}

enum : uint8_t {
  kExprShapeBytes = 0,        // run by the byte-code evaluator
  kExprShapeSteps = 1,        // the general steps
  kExprShapeLiteral = 2,      // one integer or real literal
  kExprShapeVariable = 3,     // H n
  kExprShapeReference = 4,    // v n
  kExprShapeVarLiteral = 5,   // H n, a literal, a binary operator
  kExprShapeVarVariable = 6,  // H n, H m, a binary operator
};

struct ExprCompiled;
// The routines a compiled expression runs with, chosen when it is compiled:
// expr_eval_int's result (integer arithmetic, the integer slot of position
// 0) and expr_eval_real's (real arithmetic, the real slot). Each leaves the
// evaluator's state as those entries leave it, `expr_last_result` included.
using ExprIntegerRun = int64_t (*)(const ExprCompiled& e);
using ExprRealRun = double (*)(const ExprCompiled& e);

struct ExprCompiled {
  ExprIntegerRun run_integer = nullptr;
  ExprRealRun run_real = nullptr;
  const uint8_t* code = nullptr;  // the byte code it was compiled from
  uint32_t length = 0;
  uint8_t shape = kExprShapeBytes;
  uint8_t opcode = 0;       // the binary operator of the two-operand shapes
  uint16_t variable = 0;    // the (first) variable of the variable shapes
  uint16_t variable2 = 0;   // the second variable of kExprShapeVarVariable
  int64_t int_literal = 0;  // the literal as integer arithmetic pushes it
  double real_literal = 0;  // the literal as real arithmetic pushes it
  const ExprStep* steps = nullptr;
  uint32_t step_count = 0;
};

// Compiled expressions together with the storage of their steps and texts.
// Add every expression, then call finish() once; the forms stay valid as
// long as the set and the byte code they were compiled from.
class ExprCompiledSet {
 public:
  // Compiles `length` bytes of code: the index of its form. With `compile`
  // false the form runs the code with the byte-code evaluator.
  uint32_t add(const uint8_t* code, uint32_t length, bool compile = true);
  // Resolves the forms' pointers into the set's storage.
  void finish();
  const ExprCompiled& operator[](uint32_t k) const { return forms_[k]; }
  uint32_t size() const { return static_cast<uint32_t>(forms_.size()); }

 private:
  std::vector<ExprCompiled> forms_;
  std::vector<uint32_t> first_steps_;  // by form
  std::vector<ExprStep> steps_;
  std::vector<char> texts_;
};

// ---- running a compiled expression ----

inline bool expr_compiled_integer_index(uint8_t value_type) {
  return value_type == kExprModeInt || value_type == kExprModeTextInt;
}
inline bool expr_compiled_real_index(uint8_t value_type) {
  return value_type == kExprModeReal || value_type == kExprModeTextReal;
}

// The entries of the compiled form, by an argument's value-type index, as
// the entry tables of the byte-code evaluator select them: index 1 and 3
// integer arithmetic, 2 and 4 real arithmetic; any other index goes to the
// entry table's own routine for it.
inline int64_t expr_compiled_int(const ExprCompiled& e, uint8_t value_type) {  // expr_int_entries
  if (expr_compiled_integer_index(value_type)) return e.run_integer(e);
  if (expr_compiled_real_index(value_type)) return expr_real_to_int(e.run_real(e));
  return expr_int_entries[value_type](e.code, e.length);
}

inline double expr_compiled_real(const ExprCompiled& e, uint8_t value_type) {  // expr_real_entries
  if (expr_compiled_integer_index(value_type)) return static_cast<double>(e.run_integer(e));
  if (expr_compiled_real_index(value_type)) return e.run_real(e);
  return expr_real_entries[value_type](e.code, e.length);
}

// expr_real_forced_entries: real arithmetic for every index 1 to 4.
inline double expr_compiled_real_forced(const ExprCompiled& e, uint8_t value_type) {
  if (expr_compiled_integer_index(value_type) || expr_compiled_real_index(value_type)) return e.run_real(e);
  return expr_real_forced_entries[value_type](e.code, e.length);
}

// expr_string_entries.
int32_t expr_compiled_string(char* buffer, const ExprCompiled& e, uint8_t value_type);

// A compiled reference (kExprShapeReference) run in place in arithmetic
// `mode`: the state its routine leaves on its direct path (its value is the
// placeholder 0 in either arithmetic), for the callers that need only that
// state. False, with nothing done, for any other expression and wherever the
// routine would go to the general steps (declaration mode, the folding
// table, a script variable without a record).
inline bool expr_compiled_reference_in_place(const ExprCompiled& e, uint8_t mode) {
  if (e.shape != kExprShapeReference || !expr_normal_opcodes || expr_declaring != 0) return false;
  if (e.variable >= kVarFirstScriptVariable && var_record(e.variable) == nullptr) return false;
  expr_mode = mode;
  expr_string_next = 1;
  expr_index_count = 0;
  expr_index_values[0] = 0;
  expr_last_variable = e.variable;
  expr_last_element = 0;
  expr_reference_seen = 1;
  expr_last_result = 0;
  return true;
}

// expr_run in integer arithmetic (expr_mode 1): 0, or -1 after a failure.
inline int expr_compiled_run_int(const ExprCompiled& e) {
  e.run_integer(e);
  return expr_last_result;
}
