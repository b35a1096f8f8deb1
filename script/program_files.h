// The compiled program: the files of "qnbin" that the script compiler writes
// and the tables the engine builds from them at start-up.
//
// Every file is fetched whole through the resource store (memory cache,
// compiler hand-over, then packs and disk in the configured order) and read
// field by field through a bounds-checked reader. All values are
// little-endian. A file that ends before its counts say, or whose fields lie
// outside its image, is refused with message 104010 (its name) and severity 1;
// one whose counts size a table beyond the memory there is, with 100010.
//
// "qnbin\qne.qbn" message texts:
//   0 8 not read | 8 u32 count M (at most 256) | 12 4 not read |
//   16 M x (u32 number, NUL-terminated text)
// "qnbin\qnc.qbn" command list:
//   0 8 not read | 8 u32 command count C | 12 4 not read |
//   16 C entries (name NUL, u8 A, A x (argument name NUL, u8 evaluation
//   kind, u8 range kind)) | 37 NUL-terminated error texts | 256-byte key map
// "qnbin\qnt.qbn" program header:
//   0 4 not read | 4 u32 version (490) | 8 u32 variable count V | 12 u32 second count
// "qnbin\qnt_list.qbn" script list:
//   0 8 not read | 8 u32 script count S | S entries of L + 28 bytes:
//   u32 script number, u32 L, L name bytes, 16 not read, u32 value
// "qnbin\qnl.qbn" labels:
//   0 8 not read | 8 u32 label count N | 12 256 x u32 bucket starts |
//   1036 N entries: u8 L, L name bytes, u32 MurmurHash2 of the name, u32
//   command position, u16 script, u8 block depth, u8 loop depth
// "qnbin\qnv.qbn" variable definitions, kept whole:
//   0 8 not read | 8 u16 record count | records: u8 scope (1, 3 global; 2
//   local), u16 script, u16 variable, u8 type (1 int, 2 real, 3 text), u8
//   dimension count D, D x i32 sizes, then i64 | f64 | u16 length + that many
//   bytes of expression code giving the text
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Command handlers take no arguments; 0 goes on, non-zero ends the turn.
using CommandHandler = int (*)();
constexpr int kCommandSlots = 108;

// Handler routines by command number, copied into every script at link
// time. qbn_load_commands sets every slot to `cmd_unassigned` and then
// fills the slots bound in `command_handler_bindings`.
extern CommandHandler command_handler_table[kCommandSlots];
// The handlers each subsystem binds at start-up, before the command list is
// loaded; null leaves the slot unassigned. A subsystem binds with
// `command_handler_bindings[slot] = handler` (or qbn_bind_handler).
extern CommandHandler command_handler_bindings[kCommandSlots];
// Binds a handler to a slot; slots outside 0..107 are ignored.
void qbn_bind_handler(int slot, CommandHandler handler);
// Fills `command_handler_table` from the bindings.
void qbn_fill_handler_table();
// Handler of every unbound slot: message 900050 (severity 1), result -1.
int cmd_unassigned();

// Evaluation kinds of the command list.
enum : uint8_t { kEvalNumeric = 0, kEvalText = 1, kEvalRaw = 2 };

// One command of the command list. The names point into the kept image.
struct CommandCatalogueEntry {
  const char* name = "";
  uint8_t arg_count = 0;
  std::vector<const char*> arg_names;  // by argument id
  std::vector<uint8_t> eval_kinds;
  std::vector<uint8_t> range_kinds;
};
// By command number; command_count entries, at most kCommandSlots (the
// entries of a longer list are read but not kept: no handler runs them).
extern std::vector<CommandCatalogueEntry> command_catalogue;
extern int32_t command_count;
// Texts of the C library's error numbers 0..36 (the save-data messages).
constexpr int kErrorTextCount = 37;
extern const char* error_number_texts[kErrorTextCount];

// Program header.
constexpr uint32_t kProgramVersion = 490;
extern uint32_t program_variable_count;  // V; the variable table has V + 1 records
extern uint32_t program_second_count;    // system variable 114
// Variable numbers are 16-bit wherever a program names one, so no table
// needs more records than this.
constexpr size_t kVariableTableLimit = 65536;

// Script list. Script numbers are 16-bit, so a program has at most this
// many scripts.
constexpr uint32_t kScriptLimit = 65536;
extern int32_t script_count;
extern std::vector<std::string> script_source_names;  // by script number; "" when the list names none
extern std::vector<int32_t> script_values;            // by entry order

// Labels, in file order (sorted by the top byte of their hash).
struct LabelRecord {
  std::string name;
  uint32_t hash = 0;     // MurmurHash2 of the name
  int32_t position = 0;  // index of the labelled command in its script
  uint16_t script = 0;
  uint8_t block_depth = 0;
  uint8_t loop_depth = 0;
};
extern std::vector<LabelRecord> label_table;
// Index of the first label of each top hash byte; bucket 0 starts at 0.
extern uint32_t label_bucket_starts[256];

// The variable definitions file, kept for var_init_from_defs.
extern std::vector<uint8_t> variable_defs;

// Fetches a compiled file whole: 0, or -1 after a message (104060 when it is
// found nowhere, 901040 when a pack cannot be opened, or the reader's own).
int qbn_fetch_file(const char* name, std::vector<uint8_t>* out);

// One loader per file: 0 on success, non-zero after a message. The read_
// forms take a file image already in memory and its display name.
int qbn_load_messages();
int qbn_load_commands();
int qbn_load_program();
int qbn_load_script_list();
int qbn_load_variable_defs();
int qbn_load_labels();
int qbn_read_messages(std::vector<uint8_t> image, const char* name);
int qbn_read_commands(std::vector<uint8_t> image, const char* name);
int qbn_read_program(std::span<const uint8_t> image, const char* name);
int qbn_read_script_list(std::span<const uint8_t> image, const char* name);
int qbn_read_variable_defs(std::vector<uint8_t> image, const char* name);
int qbn_read_labels(std::span<const uint8_t> image, const char* name);
// Allocates `script_table` for `script_count` scripts: 0, or -1 after 100010.
int qbn_alloc_script_table();

// Start-up up to the SYSTEM task: loads every file in order (messages,
// commands, program header, script list, variable definitions, the global
// variables' initial values, labels), finds "SYSTEM_START" and links its
// script. The label's index, or -1 after a message.
int32_t qbn_load_program_files();
// Gives the "SYSTEM" task the label's script, position and depths: 0, or -1
// when there is no SYSTEM task node. Set by the task subsystem.
extern int (*qbn_start_system_task)(int32_t label_index);
// The start-up entry: 0 ok, 1 a loader failed, -1 no SYSTEM task node.
int qbn_load_all();

// Forgets the whole compiled program (a fresh process's state); handler
// bindings are kept.
void qbn_reset_program();
