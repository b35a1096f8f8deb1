// Script variables: typed arrays of up to 8 dimensions addressed by number.
//
// Numbers 0..999 are system variables (values served by system_variables.h);
// numbers from 1000 on are the game's own. Every number has a record in
// `variable_table`; the program loader sizes the table and the variable
// definitions or the declaration commands give each record its type, shape
// and elements.
//
// Storage invariant: the element vector of the record's type holds exactly
// `element_count` elements and the vectors of the other types are empty, so
// an element index is valid when 0 <= index < element_count.
//
// Only the interpreter's thread reads or writes variables; there is no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kVarMaxDimensions = 8;
constexpr int64_t kVarMaxElements = 4000000;
constexpr int32_t kVarFirstScriptVariable = 1000;  // below: system variables
constexpr size_t kVarTextElementMax = 65534;       // longest text an element holds

enum : uint8_t {
  kVarUndeclared = 0,
  kVarInt = 1,     // int64 elements
  kVarReal = 2,    // double elements
  kVarString = 3,  // text elements (Shift-JIS, zero-terminated)
};

struct ScriptVariable {
  uint8_t type = kVarUndeclared;
  int8_t dimension_count = 0;                       // 0 (a single value) to 8
  int32_t dimension_sizes[kVarMaxDimensions] = {};  // 0 beyond the dimension count
  int64_t element_count = 0;                        // product of the sizes, 1 for a single value
  std::vector<int64_t> int_elements;                // type 1
  std::vector<double> real_elements;                // type 2
  std::vector<std::string> text_elements;           // type 3, elements in row-major order
};

// One record per variable number 0 .. size-1.
extern std::vector<ScriptVariable> variable_table;

// Sizes the table to `entries` zero-filled records (program header: variable
// count + 1), dropping every earlier record: 0, or -1 after message 100010.
int var_table_allocate(size_t entries);
// The record of variable n, or null when n lies outside the table.
inline ScriptVariable* var_record(int32_t n) {
  // The bound is compared in bytes, so the test needs no division by the
  // record's size: every command and expression that names a variable runs it.
  ScriptVariable* first = variable_table.data();
  const size_t bytes = static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(variable_table.end())) -
                                           reinterpret_cast<const char*>(first));
  return n >= 0 && static_cast<size_t>(n) * sizeof(ScriptVariable) < bytes ? first + n : nullptr;
}

// Sets the shape of variable n (its elements are not touched until one of
// the allocations below runs): 0, or -1 when n has no record or the count
// lies outside 0..8. Sizes beyond the count become 0.
int var_set_dimensions(int32_t n, int dimension_count, const int32_t* sizes);
// Product of the record's dimension sizes (1 for none), computed without
// overflow: 0 when any size is 0 or negative, else kVarMaxElements + 1 when
// it exceeds the limit.
int64_t var_count_elements(const ScriptVariable& v);
// Sets element_count from the dimensions: 0; -1 after message 101100 (above
// 4,000,000, argument 4000000) or 101110 (0 or less). On failure the record
// keeps its old count and elements.
int var_recount_elements(int32_t n);

// Give variable n the type and fresh elements for its current dimensions,
// every element set to the value: 0, or -1 after the recount's message or
// 100010. On failure the variable keeps its old type and elements.
int var_alloc_ints(int32_t n, int64_t value);
int var_alloc_reals(int32_t n, double value);
// Every element holds the first `length` bytes of `text`.
int var_alloc_strings(int32_t n, const char* text, size_t length);

// Gives a variable of one dimension `size` elements: the first min(old,
// new) keep their values, new ones are 0, 0.0 or the empty text. 0; -1
// after 101100 (more than 4,000,000 elements), 101110 (fewer than 1) or
// 100010, leaving the variable as it was. A variable without a type only
// changes its shape.
int var_resize_first_dim(int32_t n, int64_t size);

// Getters and setters used by every command handler. An invalid element
// index (or a number without a record) is silent: reads give 0, 0.0 or null,
// writes return -1. A value of the wrong kind raises 101140 (severity 1).
int64_t var_get_int(int32_t n, int32_t i);
double var_get_real(int32_t n, int32_t i);
// The element's own text, valid until the element is next written; null for
// an invalid index or a variable that is not a text variable. A system
// variable's element is refreshed from its source first.
const char* var_get_string(int32_t n, int32_t i);
int var_set_int(int32_t n, int32_t i, int64_t value);  // a real variable stores it as a double
int var_set_real(int32_t n, int32_t i, double value);  // an integer variable stores it truncated
int var_set_string(int32_t n, int32_t i, const char* text);
// `length` bytes that need not be terminated.
int var_set_string_bytes(int32_t n, int32_t i, const char* bytes, size_t length);
// What a query about something that does not exist stores: 0, 0.0 or the
// empty text, by the variable's type (nothing for a number without a record).
void var_clear_element(int32_t n, int32_t i);

// Element operations of the assignment, by operator code 0 = 1 += 2 -= 3 *=
// 4 /= 5 %= 6 and= 7 or= 8 xor=: slots 0-8 work on integer elements with
// the integer operand, slots 9-17 on real elements with the real operand.
// An invalid element index does nothing.
using ArrayElementOp = void (*)(int32_t n, int32_t i, int64_t int_operand, double real_operand);
constexpr int kVarOperatorCount = 9;
extern ArrayElementOp array_element_ops[2 * kVarOperatorCount];
// Fills the table (it is filled from program start as well).
void var_install_element_ops();

// Script commands. The declarations take their arguments by id: 1 the
// variable, bare or with an index list of dimension sizes (a raw argument,
// evaluated here in declaration mode), 2 the initial value (raw; 0, 0.0 or
// the empty text when absent). The assignment reads its two argument
// records itself (positions 1 and 2: target and value).
int cmd_declare_real();    // slot 24
int cmd_declare_int();     // slot 40
int cmd_declare_string();  // slot 79
int cmd_assign();          // slot 43

// Binds the handlers of the variable commands to their slots for the handler
// table the command list loader fills: the declarations and the assignment
// (24, 40, 43, 79), the math commands (50, 51), conversion and query (89,
// 90), save data (44, 73, 74). Start-up calls it before the compiled
// program is loaded.
void var_bind_handlers();
