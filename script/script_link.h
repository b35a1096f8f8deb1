// Script bodies: loading "qnbin\qnt%05d.qbn", descrambling, linking into
// threaded code, label lookup and the variables' initial values.
//
// Body file (little-endian):
//   0 8 not read | 8 u32 command count N | 12 u32 command section size (4N)
//   16 u32 argument section size (12 x the argument count of all commands)
//   20 u32 expression section size | 24 u32 line section size (4N)
//   28 4 not read | 32 the four sections, one after the other
// Each section is XORed with `script_body_key`, byte i with key[i mod 4],
// the index starting at 0 again for each section.
//
// Command record (4 bytes): handler code (command_handler_table slot),
// argument count, value count (parameters of a call, values of a return),
// unused.
// Argument record (12 bytes; the records of all commands one after the
// other): u8 argument id, u8 not read, u8 value-type index, u8 assignment
// operator, u32 expression length, u32 expression offset. Some records carry
// a command position in the length field instead: the else and end targets
// of an if (records 1 and 2), the else target of an else-if (record 1), the
// end of a loop (record 1); an end of text keeps two values in its first
// record's length and offset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "script/expression_compiled.h"
#include "script/program_files.h"

// Handler codes of the commands whose records linking reads or checks.
enum : uint8_t {
  kCodeElseIf = 11,
  kCodeGoto = 32,
  kCodeCall = 33,
  kCodeIf = 34,
  kCodeLoop = 45,
  kCodeTextEnd = 68,
};
constexpr uint32_t kArgRecordSize = 12;
constexpr uint8_t kMaxArgumentsPerCommand = 100;  // positions of CommandArgs
constexpr uint8_t kMaxValueCount = 16;            // parameters or results of one call
// A goto whose label was resolved at link time holds this plus the label's
// index in its first argument's length field.
constexpr uint32_t kResolvedGotoFlag = 0x10000000;

// An argument record read once when its script is linked, with its
// expression compiled.
struct ScriptArg {
  uint8_t id = 0;
  uint8_t value_type = 0;
  uint8_t op = 0;
  uint32_t length = 0;  // the length field: the expression's length, or a command position
  uint32_t offset = 0;
  // The expression, at the section's start when the offset lies beyond it.
  const uint8_t* code = nullptr;
  // Compiled from `code` with `length` bytes when they lie inside the
  // expression section, else as an empty expression.
  ExprCompiled expr;
};

// One linked script. The pointers point into storage the record owns; the
// file image stays for as long as the record does.
struct ScriptRecord {
  int32_t command_count = 0;
  // 2N routines: the paused array (every entry vm_step_paused), then the
  // handler array (command_handler_table[code of command i]).
  CommandHandler* handler_arrays = nullptr;
  const uint8_t* value_counts = nullptr;       // N bytes
  const uint8_t* argument_counts = nullptr;    // N bytes
  uint8_t* const* argument_records = nullptr;  // N pointers to each command's first record
  const uint8_t* expressions = nullptr;
  const int32_t* line_numbers = nullptr;  // N source lines
  uint32_t expression_size = 0;
  uint32_t argument_record_count = 0;
  // N pointers to each command's first decoded argument record.
  const ScriptArg* const* argument_lists = nullptr;

  std::vector<uint8_t> image;  // the descrambled file
  std::vector<CommandHandler> handlers;
  std::vector<uint8_t> value_count_bytes;
  std::vector<uint8_t> argument_count_bytes;
  std::vector<uint8_t*> argument_record_pointers;
  std::vector<int32_t> lines;
  std::vector<ScriptArg> args;  // the decoded records, in file order
  std::vector<const ScriptArg*> arg_list_pointers;
  ExprCompiledSet compiled;  // the storage of the records' compiled expressions
};

// Linked scripts by script number (script_count entries); null until linked.
extern std::vector<std::unique_ptr<ScriptRecord>> script_table;

// The script-body key: CRC-32 of the project's key text, most significant
// byte first. Built at start-up by vm_build_script_key.
extern uint8_t script_body_key[4];
void vm_build_script_key();
// XORs each byte i of `bytes` with key[i mod 4].
void vm_descramble(std::span<uint8_t> bytes, const uint8_t key[4]);

// Links script n: 1 linked now or already linked, 0 when its body cannot be
// fetched, read or is refused (the script stays unlinked; a message has
// been raised).
int vm_link_script(uint16_t n);
// Links a body image already in memory (still scrambled) as script n.
int vm_link_script_image(uint16_t n, std::vector<uint8_t> image, const char* name);
// Index of the label with this name in label_table, or -1.
int32_t vm_find_label(const char* name, size_t length);
// Gives the variables of the definitions file their types, shapes and
// initial values: script -1 for the global ones (scopes 1 and 3), else the
// ones local to that script (scope 2). 0, or -1 after a message.
int var_init_from_defs(int32_t script);

// Whether argument record `record` (0-based) of a command with this handler
// code carries a command position (or, for an end of text, two stored
// values) in its length field instead of an expression.
bool arg_record_holds_target(uint8_t code, uint32_t record);

// Fields of an argument record.
inline uint8_t arg_record_id(const uint8_t* r) { return r[0]; }
inline uint8_t arg_record_value_type(const uint8_t* r) { return r[2]; }
inline uint8_t arg_record_operator(const uint8_t* r) { return r[3]; }
inline uint16_t arg_record_label_index(const uint8_t* r) { return static_cast<uint16_t>(r[2] | r[3] << 8); }
inline uint32_t arg_record_length(const uint8_t* r) {
  return static_cast<uint32_t>(r[4]) | static_cast<uint32_t>(r[5]) << 8 | static_cast<uint32_t>(r[6]) << 16 |
         static_cast<uint32_t>(r[7]) << 24;
}
inline uint32_t arg_record_offset(const uint8_t* r) {
  return static_cast<uint32_t>(r[8]) | static_cast<uint32_t>(r[9]) << 8 | static_cast<uint32_t>(r[10]) << 16 |
         static_cast<uint32_t>(r[11]) << 24;
}
