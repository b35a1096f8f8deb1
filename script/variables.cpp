#include "script/variables.h"

#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/utilities.h"
#include "script/command_args.h"
#include "script/expression_compiled.h"
#include "script/expression_eval.h"
#include "script/math_commands.h"
#include "script/program_files.h"
#include "script/save_data.h"
#include "script/script_link.h"
#include "script/script_task.h"
#include "script/system_variables.h"
#include "script/value_arith.h"
#include "script/var_conversion.h"

std::vector<ScriptVariable> variable_table;

namespace {

constexpr int32_t kMsgTooManyElements = 101100;
constexpr int32_t kMsgNoElements = 101110;
constexpr int32_t kMsgWrongKind = 101140;
constexpr int32_t kMsgNoMemory = 100010;
constexpr int32_t kMsgNoVariable = 108010;
constexpr int32_t kMsgNotWritable = 101150;

constexpr size_t kScratchSize = 4096;  // text scratch of the declaration and assignment
constexpr size_t kScratchTextMax = kScratchSize - 1;

inline bool valid_index(const ScriptVariable& v, int32_t i) { return i >= 0 && i < v.element_count; }

// Takes the elements of `fresh` for the record and drops every other kind's
// storage, so that only the vector of the record's type holds elements.
void commit_storage(ScriptVariable& v, uint8_t type, int64_t count) {
  if (type != kVarInt) std::vector<int64_t>().swap(v.int_elements);
  if (type != kVarReal) std::vector<double>().swap(v.real_elements);
  if (type != kVarString) std::vector<std::string>().swap(v.text_elements);
  v.type = type;
  v.element_count = count;
}

// Checks the shape for an allocation: the element count, or -1 after the
// count's message.
int64_t checked_count(const ScriptVariable& v) {
  int64_t count = var_count_elements(v);
  if (count > kVarMaxElements) {
    msg_raise_at_fmt(kMsgTooManyElements, 1, {kVarMaxElements});
    return -1;
  }
  if (count <= 0) {
    msg_raise_at(kMsgNoElements, 1);
    return -1;
  }
  return count;
}

}  // namespace

int var_table_allocate(size_t entries) {
  try {
    std::vector<ScriptVariable> fresh(entries);
    variable_table.swap(fresh);
  } catch (const std::bad_alloc&) {
    msg_raise(kMsgNoMemory, 1);
    return -1;
  }
  return 0;
}

int var_set_dimensions(int32_t n, int dimension_count, const int32_t* sizes) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || dimension_count < 0 || dimension_count > kVarMaxDimensions) return -1;
  v->dimension_count = static_cast<int8_t>(dimension_count);
  for (int k = 0; k < kVarMaxDimensions; ++k) v->dimension_sizes[k] = k < dimension_count ? sizes[k] : 0;
  return 0;
}

int64_t var_count_elements(const ScriptVariable& v) {
  // The product of all the sizes: a 0 anywhere makes it 0, also behind sizes
  // whose product is already above the limit. A negative size is refused
  // like a 0, even where two of them would multiply to a positive count.
  // The product stops growing once it passes the limit, so it cannot
  // overflow.
  int64_t count = 1;
  for (int k = 0; k < v.dimension_count && k < kVarMaxDimensions; ++k) {
    int64_t size = v.dimension_sizes[k];
    if (size <= 0) return 0;
    if (count <= kVarMaxElements) count *= size;
  }
  return count > kVarMaxElements ? kVarMaxElements + 1 : count;
}

int var_recount_elements(int32_t n) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr) return -1;
  int64_t count = checked_count(*v);
  if (count < 0) return -1;
  v->element_count = count;
  return 0;
}

namespace {

// The allocations build the new elements first and replace the old ones only
// when that worked, so a refused shape or a failed allocation leaves the
// variable as it was (its old elements are freed by their own kind).
template <typename T>
int alloc_elements(int32_t n, uint8_t type, std::vector<T> ScriptVariable::*elements, T value) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr) return -1;
  int64_t count = checked_count(*v);
  if (count < 0) return -1;
  try {
    std::vector<T> fresh(static_cast<size_t>(count), value);
    (v->*elements).swap(fresh);
  } catch (const std::bad_alloc&) {
    msg_raise_at(kMsgNoMemory, 1);
    return -1;
  }
  commit_storage(*v, type, count);
  return 0;
}

}  // namespace

int var_alloc_ints(int32_t n, int64_t value) {
  return alloc_elements(n, kVarInt, &ScriptVariable::int_elements, value);
}

int var_alloc_reals(int32_t n, double value) {
  return alloc_elements(n, kVarReal, &ScriptVariable::real_elements, value);
}

int var_alloc_strings(int32_t n, const char* text, size_t length) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr) return -1;
  int64_t count = checked_count(*v);
  if (count < 0) return -1;
  if (text == nullptr) length = 0;
  length = expr_cut_on_character(text, length, kVarTextElementMax);
  try {
    std::vector<std::string> fresh(static_cast<size_t>(count), std::string(text ? text : "", length));
    v->text_elements.swap(fresh);
  } catch (const std::bad_alloc&) {
    msg_raise_at(kMsgNoMemory, 1);
    return -1;
  }
  commit_storage(*v, kVarString, count);
  return 0;
}

int var_resize_first_dim(int32_t n, int64_t size) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr) return -1;
  // The new shape is checked first, so a refused size changes nothing.
  if (size > kVarMaxElements) {
    msg_raise_at_fmt(kMsgTooManyElements, 1, {kVarMaxElements});
    return -1;
  }
  if (size <= 0) {
    msg_raise_at(kMsgNoElements, 1);
    return -1;
  }
  try {
    switch (v->type) {
      case kVarInt: v->int_elements.resize(static_cast<size_t>(size), 0); break;
      case kVarReal: v->real_elements.resize(static_cast<size_t>(size), 0.0); break;
      case kVarString: v->text_elements.resize(static_cast<size_t>(size)); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    msg_raise_at(kMsgNoMemory, 1);
    return -1;
  }
  v->dimension_sizes[0] = static_cast<int32_t>(size);
  if (v->type == kVarInt || v->type == kVarReal || v->type == kVarString) v->element_count = size;
  return 0;
}

int64_t var_get_int(int32_t n, int32_t i) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || !valid_index(*v, i)) return 0;
  // A variable of the other numeric kind is converted (a text reads 0); a
  // system variable is served by the routine of its record's type.
  if (n < kVarFirstScriptVariable)
    return v->type == kVarReal  ? expr_real_to_int(var_sysvar_real(n, i))
           : v->type == kVarInt ? var_sysvar_int(n, i)
                                : 0;
  switch (v->type) {
    case kVarInt: return v->int_elements[i];
    case kVarReal: return expr_real_to_int(v->real_elements[i]);
    default: return 0;
  }
}

double var_get_real(int32_t n, int32_t i) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || !valid_index(*v, i)) return 0.0;
  if (n < kVarFirstScriptVariable)
    return v->type == kVarInt    ? static_cast<double>(var_sysvar_int(n, i))
           : v->type == kVarReal ? var_sysvar_real(n, i)
                                 : 0.0;
  switch (v->type) {
    case kVarReal: return v->real_elements[i];
    case kVarInt: return static_cast<double>(v->int_elements[i]);
    default: return 0.0;
  }
}

const char* var_get_string(int32_t n, int32_t i) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || v->type != kVarString || !valid_index(*v, i)) return nullptr;
  if (n < kVarFirstScriptVariable) {
    char buffer[kSysvarTextSize];
    var_sysvar_string(n, i, buffer);
    buffer[kSysvarTextSize - 1] = '\0';
    var_set_string(n, i, buffer);
  }
  return v->text_elements[i].c_str();
}

int var_set_int(int32_t n, int32_t i, int64_t value) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || !valid_index(*v, i)) return -1;
  switch (v->type) {
    case kVarInt: v->int_elements[i] = value; return 0;
    case kVarReal: v->real_elements[i] = static_cast<double>(value); return 0;
    default: msg_raise_at(kMsgWrongKind, 1); return -1;
  }
}

int var_set_real(int32_t n, int32_t i, double value) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || !valid_index(*v, i)) return -1;
  switch (v->type) {
    case kVarInt: v->int_elements[i] = expr_real_to_int(value); return 0;
    case kVarReal: v->real_elements[i] = value; return 0;
    default: msg_raise_at(kMsgWrongKind, 1); return -1;
  }
}

int var_set_string(int32_t n, int32_t i, const char* text) {
  return var_set_string_bytes(n, i, text, text ? std::strlen(text) : 0);
}

int var_set_string_bytes(int32_t n, int32_t i, const char* bytes, size_t length) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || !valid_index(*v, i)) return -1;
  if (v->type != kVarString) {
    msg_raise_at(kMsgWrongKind, 1);
    return -1;
  }
  if (bytes == nullptr) length = 0;
  // An element holds at most 65,534 bytes; a longer text is cut on a
  // character boundary.
  length = expr_cut_on_character(bytes, length, kVarTextElementMax);
  try {
    v->text_elements[i].assign(bytes ? bytes : "", length);
  } catch (const std::bad_alloc&) {
    msg_raise_at(kMsgNoMemory, 1);  // the old text is kept
    return -1;
  }
  return 0;
}

void var_clear_element(int32_t n, int32_t i) {
  const ScriptVariable* v = var_record(n);
  if (v == nullptr) return;
  if (v->type == kVarString)
    var_set_string(n, i, "");
  else if (v->type == kVarReal)
    var_set_real(n, i, 0.0);
  else
    var_set_int(n, i, 0);
}

// ---- element operations ----

namespace {

int64_t* int_element(int32_t n, int32_t i) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || v->type != kVarInt || !valid_index(*v, i)) return nullptr;
  return &v->int_elements[i];
}

double* real_element(int32_t n, int32_t i) {
  ScriptVariable* v = var_record(n);
  if (v == nullptr || v->type != kVarReal || !valid_index(*v, i)) return nullptr;
  return &v->real_elements[i];
}

template <int64_t (*apply)(int64_t element, int64_t operand)>
void int_op(int32_t n, int32_t i, int64_t operand, double) {
  if (int64_t* e = int_element(n, i)) *e = apply(*e, operand);
}

template <double (*apply)(double element, double operand)>
void real_op(int32_t n, int32_t i, int64_t, double operand) {
  if (double* e = real_element(n, i)) *e = apply(*e, operand);
}

int64_t int_assign(int64_t, int64_t b) { return b; }
int64_t int_add(int64_t a, int64_t b) { return expr_add_wrap(a, b); }
int64_t int_sub(int64_t a, int64_t b) { return expr_sub_wrap(a, b); }
int64_t int_mul(int64_t a, int64_t b) { return expr_mul_wrap(a, b); }
int64_t int_div(int64_t a, int64_t b) { return b == 0 ? a : expr_div_nonzero(a, b); }
int64_t int_mod(int64_t a, int64_t b) { return b == 0 ? a : expr_mod_nonzero(a, b); }
int64_t int_and(int64_t a, int64_t b) { return a & b; }
int64_t int_or(int64_t a, int64_t b) { return a | b; }
int64_t int_xor(int64_t a, int64_t b) { return a ^ b; }

double real_assign(double, double b) { return b; }
double real_add(double a, double b) { return a + b; }
double real_sub(double a, double b) { return a - b; }
double real_mul(double a, double b) { return a * b; }
double real_div(double a, double b) { return b == 0.0 ? a : a / b; }
// The remaining real operators work on both values truncated to integers.
double real_mod(double a, double b) {
  int64_t divisor = expr_real_to_int(b);
  if (divisor == 0) return a;
  return static_cast<double>(expr_mod_nonzero(expr_real_to_int(a), divisor));
}
double real_and(double a, double b) { return static_cast<double>(expr_real_to_int(a) & expr_real_to_int(b)); }
double real_or(double a, double b) { return static_cast<double>(expr_real_to_int(a) | expr_real_to_int(b)); }
double real_xor(double a, double b) { return static_cast<double>(expr_real_to_int(a) ^ expr_real_to_int(b)); }

}  // namespace

namespace {

const ArrayElementOp default_element_ops[2 * kVarOperatorCount] = {
    int_op<int_assign>, int_op<int_add>,   int_op<int_sub>,   int_op<int_mul>,   int_op<int_div>,
    int_op<int_mod>,    int_op<int_and>,   int_op<int_or>,    int_op<int_xor>,   real_op<real_assign>,
    real_op<real_add>,  real_op<real_sub>, real_op<real_mul>, real_op<real_div>, real_op<real_mod>,
    real_op<real_and>,  real_op<real_or>,  real_op<real_xor>,
};

struct ElementOpsInit {
  ElementOpsInit() { var_install_element_ops(); }
};

}  // namespace

ArrayElementOp array_element_ops[2 * kVarOperatorCount];

void var_install_element_ops() { std::memcpy(array_element_ops, default_element_ops, sizeof array_element_ops); }

namespace {
ElementOpsInit element_ops_init;
}

// ---- commands ----

namespace {

char declare_scratch[kScratchSize];
char assign_scratch[kScratchSize];
char assign_operand[kScratchSize];

// Evaluates the expression of position p with an entry of the given table;
// an absent position is the empty expression.
const uint8_t* position_code(int p) { return p > 0 ? command_args.expr[p] : nullptr; }
uint32_t position_length(int p) { return p > 0 ? command_args.expr_length[p] : 0; }

// Runs the target expression of a declaration or assignment and returns the
// variable it names, or -1 (after a message) when it names none or fails.
int32_t evaluate_target(int p, bool declaring) {
  expr_last_variable = -1;
  expr_declaring = declaring ? 1 : 0;
  expr_mode = kExprModeInt;
  int result = expr_run(position_code(p), position_length(p));
  expr_declaring = 0;
  if (result != 0) return -1;
  int32_t n = expr_last_variable;
  // An expression without a variable must not fall back on the variable of
  // an earlier evaluation.
  if (var_record(n) == nullptr) {
    msg_raise_at(kMsgNoVariable, 1);
    return -1;
  }
  return n;
}

enum class DeclareKind { integer, real, text };

int declare(uint8_t slot, DeclareKind kind) {
  if (args_evaluate(slot) != 0) return -1;
  // After the evaluation the arguments are known by their ids: the variable
  // is argument 1 and the initial value argument 2.
  int32_t n = evaluate_target(args_present(1), true);
  if (n < 0) return -1;
  ScriptVariable* v = var_record(n);

  // The sizes collected by the index list, or a single value.
  int count = expr_index_count;
  if (count > kVarMaxDimensions) count = kVarMaxDimensions;
  int32_t sizes[kVarMaxDimensions] = {};
  for (int k = 0; k < count; ++k) sizes[k] = static_cast<int32_t>(expr_index_values[k]);

  // The initial value is evaluated before the variable is touched, so a
  // value that fails (the failure was fatal) leaves it exactly as it was.
  int p = args_present(2);
  uint8_t value_type = p > 0 ? command_args.value_type[p] : 1;
  int64_t int_value = 0;
  double real_value = 0.0;
  int32_t text_length = 0;
  // The scratch starts empty, so a value that is a number gives the empty text.
  declare_scratch[0] = '\0';
  if (p > 0) {
    switch (kind) {
      case DeclareKind::integer: int_value = expr_int_entries[value_type](position_code(p), position_length(p)); break;
      case DeclareKind::real: real_value = expr_real_entries[value_type](position_code(p), position_length(p)); break;
      default: text_length = expr_string_entries[3](declare_scratch, position_code(p), position_length(p));
    }
    if (expr_last_result != 0) return -1;
  }

  int8_t old_count = v->dimension_count;
  int32_t old_sizes[kVarMaxDimensions];
  std::memcpy(old_sizes, v->dimension_sizes, sizeof old_sizes);
  var_set_dimensions(n, count, sizes);
  int result;
  switch (kind) {
    case DeclareKind::integer: result = var_alloc_ints(n, int_value); break;
    case DeclareKind::real: result = var_alloc_reals(n, real_value); break;
    default: result = var_alloc_strings(n, declare_scratch, static_cast<size_t>(text_length));
  }
  if (result != 0) {
    // A refused shape leaves the variable as it was.
    v->dimension_count = old_count;
    std::memcpy(v->dimension_sizes, old_sizes, sizeof old_sizes);
    return -1;
  }
  return 0;
}

// Runs element operation `op` of the table on an integer element: the two
// commonest routines, = and += as the default table holds them, are run in
// place rather than called.
void run_int_op(uint8_t op, int32_t n, int32_t element, int64_t number) {
  const ArrayElementOp routine = array_element_ops[op];
  if (routine == &int_op<int_assign>) {
    if (int64_t* e = int_element(n, element)) *e = int_assign(*e, number);
  } else if (routine == &int_op<int_add>) {
    if (int64_t* e = int_element(n, element)) *e = int_add(*e, number);
  } else {
    routine(n, element, number, 0.0);
  }
}

// The operands of the assignment come from one of two places: the records
// of a linked script, read and compiled once (ScriptArg), or positions of
// `command_args` as a caller filled them (Position), whose code is run as it
// stands. Each has the same four evaluations.
struct Position {
  int p;
};

int run_target(const ScriptArg& a) {
  // The commonest target, a plain reference, leaves only the evaluator's state.
  if (expr_compiled_reference_in_place(a.expr, kExprModeInt)) return 0;
  return expr_compiled_run_int(a.expr);
}
int64_t operand_int(const ScriptArg& a) { return expr_compiled_int(a.expr, a.value_type); }
double operand_real_forced(const ScriptArg& a) { return expr_compiled_real_forced(a.expr, a.value_type); }
int32_t operand_text(char* buffer, const ScriptArg& a) { return expr_compiled_string(buffer, a.expr, a.value_type); }
uint8_t operator_of(const ScriptArg& a) { return a.op; }

int run_target(Position o) {
  expr_mode = kExprModeInt;
  return expr_run(position_code(o.p), position_length(o.p));
}
int64_t operand_int(Position o) {
  return expr_int_entries[command_args.value_type[o.p]](position_code(o.p), position_length(o.p));
}
double operand_real_forced(Position o) {
  return expr_real_forced_entries[command_args.value_type[o.p]](position_code(o.p), position_length(o.p));
}
int32_t operand_text(char* buffer, Position o) {
  return expr_string_entries[command_args.value_type[o.p]](buffer, position_code(o.p), position_length(o.p));
}
uint8_t operator_of(Position o) { return command_args.op[o.p]; }

// Text assignment: = writes the value, += appends it to the element's text;
// the result is at most 4095 bytes.
template <typename Operand>
int assign_text(int32_t n, int32_t element, uint8_t op, const Operand* value) {
  if (op > 1) {
    msg_raise_at(kMsgWrongKind, 1);
    return -1;
  }
  size_t length = 0;
  assign_scratch[0] = '\0';
  if (op == 1) {
    const char* current = var_get_string(n, element);
    if (current != nullptr) {
      length = expr_cut_on_character(current, std::strlen(current), kScratchTextMax);
      std::memcpy(assign_scratch, current, length);
    }
  }
  assign_operand[0] = '\0';
  int32_t operand = value ? operand_text(assign_operand, *value) : 0;
  if (expr_last_result != 0 && value) return -1;
  size_t take = expr_cut_on_character(assign_operand, static_cast<size_t>(operand), kScratchTextMax - length);
  std::memcpy(assign_scratch + length, assign_operand, take);
  length += take;
  assign_scratch[length] = '\0';
  var_set_string_bytes(n, element, assign_scratch, length);
  return 0;
}

template <typename Operand>
int assign_system(int32_t n, int32_t element, const ScriptVariable& v, const Operand* value) {
  switch (v.type) {
    case kVarInt: {
      int64_t number = value ? operand_int(*value) : 0;
      if (value && expr_last_result != 0) return -1;
      return var_sysvar_write_int(n, element, number);
    }
    case kVarString: {
      assign_operand[0] = '\0';
      int32_t length = value ? operand_text(assign_operand, *value) : 0;
      if (value && expr_last_result != 0) return -1;
      return var_sysvar_write_string(n, element, assign_operand, static_cast<size_t>(length));
    }
    case kVarReal: return 0;  // real system variables take no writes
    default: msg_raise_at(kMsgNotWritable, 1); return -1;
  }
}

// The assignment of `value` (null when the command has no second record) to
// the variable that `target` names.
template <typename Operand>
int assign(const Operand& target, const Operand* value) {
  expr_last_variable = -1;
  expr_declaring = 0;
  if (run_target(target) != 0) return -1;
  const int32_t n = expr_last_variable;
  // An expression without a variable must not fall back on the variable of
  // an earlier evaluation.
  ScriptVariable* v = var_record(n);
  if (v == nullptr) {
    msg_raise_at(kMsgNoVariable, 1);
    return -1;
  }
  const int32_t element = static_cast<int32_t>(expr_last_element);  // low 32 bits
  const uint8_t op = operator_of(target);
  if (n < kVarFirstScriptVariable) return assign_system(n, element, *v, value) == 0 ? 0 : -1;

  // The operator code comes from the compiled program: only 0..8 exist.
  if (op >= kVarOperatorCount && v->type != kVarString) {
    msg_raise_at(kMsgWrongKind, 1);
    return -1;
  }
  switch (v->type) {
    case kVarInt: {
      int64_t number = value ? operand_int(*value) : 0;
      if (value && expr_last_result != 0) return -1;
      run_int_op(op, n, element, number);
      return 0;
    }
    case kVarReal: {
      double number = value ? operand_real_forced(*value) : 0.0;
      if (value && expr_last_result != 0) return -1;
      array_element_ops[kVarOperatorCount + op](n, element, 0, number);
      return 0;
    }
    case kVarString: return assign_text(n, element, op, value);
    default: msg_raise_at(kMsgWrongKind, 1); return -1;
  }
}

}  // namespace

int cmd_declare_real() { return declare(24, DeclareKind::real); }
int cmd_declare_int() { return declare(40, DeclareKind::integer); }
int cmd_declare_string() { return declare(79, DeclareKind::text); }

int cmd_assign() {
  // A command of a running script: its two records as its script's link
  // read and compiled them.
  const ScriptTask* t = current_task;
  const int32_t i = current_command_index;
  if (t != nullptr && t->argument_lists != nullptr && i >= 0 && i < t->command_count) {
    const uint8_t count = t->argument_counts[i];
    if (count < 1) return 0;
    const ScriptArg* records = t->argument_lists[i];
    return assign(records[0], count >= 2 ? &records[1] : nullptr);
  }
  // Otherwise the records the caller left in the argument record.
  if (args_load_records() != 0) return -1;
  if (command_args.count < 1) return 0;
  const Position value{2};
  return assign(Position{1}, command_args.count >= 2 ? &value : nullptr);
}

void var_bind_handlers() {
  qbn_bind_handler(24, cmd_declare_real);
  qbn_bind_handler(40, cmd_declare_int);
  qbn_bind_handler(43, cmd_assign);
  qbn_bind_handler(44, cmd_load_saved);
  qbn_bind_handler(50, cmd_math);
  qbn_bind_handler(51, cmd_place_calc);
  qbn_bind_handler(73, cmd_save_data);
  qbn_bind_handler(74, cmd_save_discard);
  qbn_bind_handler(79, cmd_declare_string);
  qbn_bind_handler(89, cmd_var_convert);
  qbn_bind_handler(90, cmd_var_query);
}
