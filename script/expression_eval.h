// The expression evaluator: runs the compiled expressions of script
// arguments on a typed value stack and yields an integer, a real or a text.
//
// A compiled expression is a run of instructions, each one opcode byte, an
// unsigned 16-bit little-endian payload length L and L payload bytes; the
// next instruction starts L + 3 bytes further on. Evaluation runs until the
// expression's length is used up. Every opcode is one routine of
// `expr_opcode_table`.
//
// The evaluator keeps its state in globals and runs only on the thread that
// runs the interpreter pass; it has no lock.
//
// Link-time constant folding: install the folding table with
// `expr_install_opcodes(false)`, clear `expr_variable_seen`, evaluate, and
// treat the result as constant only when `expr_variable_seen` stayed 0; then
// install the normal table again. `expr_fold_text` does exactly that for the
// text of a label argument.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kExprStackSize = 1024;    // value-stack positions
constexpr int kExprStringSlots = 1023;  // text buffers per evaluation, numbered from 1
constexpr int kExprTextSize = 4096;     // bytes per text buffer (text + terminator)
constexpr int kExprTextMax = 4095;      // longest text value
constexpr int kExprIndexLevels = 128;   // index lists open at the same time
constexpr int kExprMaxIndices = 8;      // indices per list (dimensions of a variable)

// One position of the value stack. A number has text_slot 0; a text has the
// number of the string slot holding it (and 0 in both numeric slots).
struct ExprStackEntry {
  int64_t int_value;
  double real_value;
  uint16_t text_slot;
};

// One open index list: where it opened and for which variable. The position
// is kept in 16 bits, so a list may open anywhere on the stack.
struct ExprIndexLevel {
  uint16_t saved_top;
  int32_t variable;
};

// Arithmetic and result kind, set by the entry that runs the expression.
enum : uint8_t {
  kExprModeInt = 1,       // integer
  kExprModeReal = 2,      // real
  kExprModeTextInt = 3,   // text result, integer arithmetic
  kExprModeTextReal = 4,  // text result, real arithmetic
};

extern ExprStackEntry expr_stack[kExprStackSize];
// Text buffers 1..1023 (index 0 unused), allocated on first use and kept.
extern char* expr_string_slots[kExprStringSlots + 1];
extern uint16_t expr_string_next;  // next string slot of this evaluation

extern uint8_t expr_mode;
extern uint16_t expr_top;         // positions in use (next free position)
extern uint8_t expr_index_depth;  // open index lists; non-zero forces integer arithmetic
extern ExprIndexLevel expr_index_levels[kExprIndexLevels];
extern uint8_t expr_declaring;    // declaration mode, set by the declaration commands
extern uint8_t expr_index_count;  // indices collected by the last closed index list
extern int64_t expr_index_values[kExprMaxIndices];
// The variable reference of the last evaluation, read by the argument
// evaluator, the assignment and the declarations. An expression that touches
// no variable leaves the previous values (only expr_reference_seen is reset).
extern int32_t expr_last_variable;
extern int64_t expr_last_element;  // row-major element index of the last indexed access
extern uint8_t expr_reference_seen;
extern uint8_t expr_variable_seen;  // set in folding mode when a variable opcode is met
// False while the folding table is installed (its variable opcodes then only
// note that they were met).
extern bool expr_normal_opcodes;
// Caller's text buffer (4096 bytes) and the length written, for the text entries.
extern char* expr_out_buffer;
extern int32_t expr_out_length;

// Result of the last expr_run (0, or -1 after a failure), for callers that
// must not use the value of a failed evaluation.
extern int expr_last_result;

// The instruction being run: its payload and payload length.
extern const uint8_t* expr_payload;
extern uint16_t expr_payload_length;

// Opcode routines take no argument, work on the current instruction and the
// stack, and return 0 to go on or non-zero to stop the evaluation.
using ExprOpcode = int (*)();
extern ExprOpcode expr_opcode_table[256];

// Fills all 256 slots with `expr_op_unknown` and installs the 30 opcode
// routines. With `normal` false the variable opcodes H, V and v only set
// `expr_variable_seen` and fail (folding mode). The normal table is in place
// from program start.
void expr_install_opcodes(bool normal);

// Runs an expression in the current `expr_mode`: 0, or -1 as soon as an
// opcode routine fails (after its message). In the text modes a text left at
// position 0 is copied into `expr_out_buffer` and its length into
// `expr_out_length`.
int expr_run(const uint8_t* code, uint32_t length);

// The entries. An empty expression gives 0, 0.0 or an empty text. After a
// failure (a fatal message has been raised) they return what position 0 holds.
int64_t expr_eval_int(const uint8_t* code, uint32_t length);         // integer arithmetic
int64_t expr_eval_real_trunc(const uint8_t* code, uint32_t length);  // real arithmetic, truncated
double expr_eval_int_as_real(const uint8_t* code, uint32_t length);  // integer arithmetic, as a double
double expr_eval_real(const uint8_t* code, uint32_t length);         // real arithmetic
// Text results into `buffer` (4096 bytes): the text's length. A result that
// is a number returns 0 and leaves the buffer untouched.
int32_t expr_eval_string(char* buffer, const uint8_t* code, uint32_t length);       // integer arithmetic
int32_t expr_eval_string_real(char* buffer, const uint8_t* code, uint32_t length);  // real arithmetic

// The four entry tables, indexed by an argument's value-type index (a byte
// of the compiled program). Indices 1 to 4 hold the entries; every other slot
// holds a routine that raises an internal message and yields 0, so no byte
// can reach a missing routine.
using ExprIntEntry = int64_t (*)(const uint8_t* code, uint32_t length);
using ExprRealEntry = double (*)(const uint8_t* code, uint32_t length);
using ExprStringEntry = int32_t (*)(char* buffer, const uint8_t* code, uint32_t length);
extern ExprIntEntry expr_int_entries[256];
extern ExprRealEntry expr_real_entries[256];
extern ExprRealEntry expr_real_forced_entries[256];  // always real arithmetic (real assignment)
extern ExprStringEntry expr_string_entries[256];
// Fills the four tables (they are filled from program start as well).
void expr_install_entries();

// Puts `length` bytes of text (cut to 4095 on a character boundary) into the
// next string slot and makes position `position` that text: 0, or -1 when no
// slot is left or its buffer cannot be allocated.
int expr_push_text(uint16_t position, const char* text, size_t length);

// Link-time folding of a text argument: evaluates the expression with the
// folding table as a text (integer arithmetic) into `buffer` (4096 bytes,
// cleared first) and restores the normal table. Returns the text's length
// when the expression is a constant text, or -1 when it reads a variable,
// fails, or yields a number or an empty text.
int32_t expr_fold_text(char* buffer, const uint8_t* code, uint32_t length);

// The opcode routines (also reachable through expr_opcode_table).
int expr_op_unknown();
int expr_op_variable_seen();
