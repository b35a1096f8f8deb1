// The evaluated arguments of the command being run, and the commands that do
// nothing but evaluate them.
//
// One global record, overwritten by every command. Positions run from 1 to
// the command's argument count (at most 100); the presence map gives, by
// argument id 0..99, the position of that argument or 0 when the command has
// none, so a handler reads `args_present(id)` and then that position's value,
// text, variable reference or raw expression. An absent argument keeps the
// handler's default.
//
// How an argument is evaluated comes from the command list: by command
// number and argument id, its evaluation kind (numeric, text, raw) and its
// range kind. Only numeric arguments are range-checked; the value field of a
// text or raw argument is not its own.
//
// Used only on the thread that runs the scripts. A handler reads its
// arguments before it runs anything that could evaluate another command's.
#pragma once
#include <cstdint>

struct ExprCompiled;

constexpr int kMaxCommandArgs = 100;
constexpr int kArgTextSize = 4096;  // bytes of a position's text buffer

struct CommandArgs {
  uint8_t count = 0;
  uint8_t presence[kMaxCommandArgs] = {};
  // Per position; index 0 is unused.
  uint8_t id[kMaxCommandArgs + 1] = {};
  uint8_t value_type[kMaxCommandArgs + 1] = {};
  uint8_t op[kMaxCommandArgs + 1] = {};
  uint32_t expr_length[kMaxCommandArgs + 1] = {};
  uint32_t expr_offset[kMaxCommandArgs + 1] = {};
  int64_t value[kMaxCommandArgs + 1] = {};
  // The last variable the evaluation touched: number, element, reference flag.
  int32_t var_number[kMaxCommandArgs + 1] = {};
  int64_t var_element[kMaxCommandArgs + 1] = {};
  uint8_t var_reference[kMaxCommandArgs + 1] = {};
  // The position's text buffer (kArgTextSize bytes) for a text argument.
  char* text[kMaxCommandArgs + 1] = {};
  // The compiled expression of a raw argument.
  const uint8_t* raw[kMaxCommandArgs + 1] = {};
  // The argument's compiled expression (expr_length bytes), for every position.
  const uint8_t* expr[kMaxCommandArgs + 1] = {};
  // The same expression as the script's link compiled it; null when the
  // record was not read from a linked script (then `expr` is run).
  const ExprCompiled* compiled[kMaxCommandArgs + 1] = {};
};

extern CommandArgs command_args;

// Check switches 0..127, all 1 at start-up; switch 1 makes the layer command
// report a missing layer.
constexpr int kCheckSwitchCount = 128;
extern uint8_t check_switches[kCheckSwitchCount];
void args_reset_check_switches();

// The main window's logical size, for the range kinds bounded by it. The
// shell points it at window object 0; unset, the game size of the engine
// configuration is used.
extern void (*args_main_window_size)(int32_t* width, int32_t* height);

// Position of the argument with this id, 0 when absent.
inline int args_present(int id) { return (id >= 0 && id < kMaxCommandArgs) ? command_args.presence[id] : 0; }

// The variable reference that the evaluation of the argument with this id
// left: the variable number (-1 when the argument is absent), the element
// (-1 when it lies outside the 32-bit range the getters take) and whether
// the argument was written as a bare reference to the whole variable.
struct ArgVarRef {
  int32_t number = -1;
  int32_t element = -1;
  bool whole = false;
};
ArgVarRef args_var_ref(int id);

// Name of argument `id` of command `command` in the command list ("" when
// it has none), for messages.
const char* args_argument_name(uint8_t command, uint8_t id);

// Evaluates the current command's arguments into `command_args` and checks
// their ranges against the catalogue entry of `command_number`: 0, or -1
// after a range message (the record is then filled up to the failing
// position). With no script command being run the record is left as the
// caller filled it and the result is 0.
int args_evaluate(uint8_t command_number);
// The same for the call command, whose label argument (id 0) carries the
// label index in its value-type and operator bytes: that argument is never
// evaluated, only its expression is recorded.
int args_evaluate_call(uint8_t command_number);

// Copies the current command's argument records into `command_args` (count,
// presence map, ids, value types, operators, lengths, offsets and expression
// pointers) without evaluating anything, for the handlers that evaluate
// their arguments themselves: 0, or -1 after a message.
int args_load_records();

// The range check of one numeric argument: 0 when `value` passes range kind
// `range_kind`, else -1 after the kind's message (severity 1, positioned)
// naming the command and the argument.
int args_check_range(uint8_t command_number, uint8_t id, uint8_t range_kind, int64_t value);

// Assignment operators: 0 =, 1 +=, 2 -=, 3 *=, 4 /=; any other keeps the
// current value. Arithmetic wraps in 64 bits; dividing by 0 keeps the
// current value.
int64_t args_apply_operator(uint8_t op, int64_t current, int64_t operand);
// The same, kept within [minimum, maximum]: = is not limited, += only at
// the maximum, -= only at the minimum, *= and /= at both.
int64_t args_apply_operator_clamped(uint8_t op, int64_t current, int64_t operand, int64_t minimum, int64_t maximum);

// Commands that only evaluate their arguments (-1 when that fails, else 0).
int cmd_noop_0();
int cmd_noop_14();
int cmd_noop_56();
int cmd_noop_57();
int cmd_noop_58();
int cmd_noop_63();
int cmd_noop_75();
int cmd_noop_88();
// Slots 9, 41, 64, 67, 69, 70, 71: nothing is evaluated, the result is 0.
int cmd_ignore();
// Slot 13: argument id k (2..99) sets check switch k - 1 to its low byte.
int cmd_set_check_switches();
