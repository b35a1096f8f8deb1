// Writes compiled programs for tests and the demo game: every file of
// "qnbin" (command list, program header, script list, labels, message texts,
// variable definitions, engine configuration and the scrambled script
// bodies), as loose files, as members of a pack, or handed over to the
// engine the way the script compiler does.
//
// A script is a list of commands, each a handler slot with arguments given
// as compiled expressions. Flow control is written structurally and the
// writer fills in the jump targets and the labels' depths:
//
//   GameProgram game;
//   ScriptBuilder& s = game.script(0, "main.txt");
//   s.label("SYSTEM_START")
//       .declare_int(expr_ref(1000), 0)
//       .loop(3)
//       .assign(expr_ref(1000), 1, kAssignAdd)
//       .loop_end()
//       .cmd("wait", {{"passes", 1}})
//       .goto_("SYSTEM_START");
//   game.hand_over();           // or game.write_folder(dir) / game.write_pack(dir)
//
// Arguments of the standard command list can be given by name (cmd) or by
// id (command). Every field can also be written wrong on purpose, for tests
// of damaged programs.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/expr_encoder.h"

// Assignment operators of an argument record.
enum : uint8_t {
  kAssignSet = 0,
  kAssignAdd = 1,
  kAssignSubtract = 2,
  kAssignMultiply = 3,
  kAssignDivide = 4,
};
// Value-type indices (the evaluator entry an argument goes through).
enum : uint8_t {
  kValueInt = 1,
  kValueReal = 2,
  kValueTextInt = 3,
  kValueTextReal = 4,
};

// An argument's value: its compiled expression, the value-type index that
// selects its evaluator entry, and its assignment operator.
struct ArgValue {
  ExprCode expr;
  uint8_t value_type = kValueInt;
  uint8_t op = kAssignSet;

  ArgValue(int v) : expr(expr_integer(v)) {}
  ArgValue(long v) : expr(expr_integer(v)) {}
  ArgValue(long long v) : expr(expr_integer(v)) {}
  ArgValue(double v) : expr(expr_real(v)), value_type(kValueReal) {}
  ArgValue(const char* v) : expr(expr_text(v)), value_type(kValueTextInt) {}
  ArgValue(const std::string& v) : expr(expr_text(v)), value_type(kValueTextInt) {}
  ArgValue(ExprCode e, uint8_t vt = kValueInt, uint8_t o = kAssignSet) : expr(std::move(e)), value_type(vt), op(o) {}
};
// The same value with an assignment operator (x += 5: with_op(5, kAssignAdd)).
ArgValue with_op(ArgValue v, uint8_t op);

// One argument record as written.
struct ArgRecord {
  uint8_t id = 0;
  uint8_t unused = 0;  // byte 1, not read by the engine
  uint8_t value_type = kValueInt;
  uint8_t op = kAssignSet;
  ExprCode expr;
  // Fields written as given instead of the expression's length and offset
  // (jump targets, the two values of an end of text, damaged records).
  std::optional<uint32_t> length;
  std::optional<uint32_t> offset;
};
ArgRecord arg_record(uint8_t id, const ArgValue& v);

// One command as written.
struct CommandRecord {
  uint8_t code = 0;
  uint8_t value_count = 0;
  uint8_t unused = 0;
  std::vector<ArgRecord> args;
  int32_t line = 0;
  std::optional<uint8_t> argument_count;  // written in place of args.size()
};

// An argument given by its name in the command list.
struct NamedArg {
  std::string name;
  ArgValue value;
};

class ScriptBuilder {
 public:
  explicit ScriptBuilder(std::string source_name = "main.txt");

  // The next command's position.
  uint32_t position() const { return static_cast<uint32_t>(commands_.size()); }
  const std::string& source_name() const { return source_name_; }
  const std::vector<CommandRecord>& commands() const { return commands_; }
  std::vector<CommandRecord>& commands() { return commands_; }

  // Labels the next command; the label keeps the current block and loop depth.
  ScriptBuilder& label(const std::string& name);
  // Source line of the next command (later commands count on from it).
  ScriptBuilder& line(int32_t number);

  // A command by handler slot with its argument records.
  ScriptBuilder& command(uint8_t code, std::vector<ArgRecord> args = {}, uint8_t value_count = 0);
  // A command by slot, arguments by id.
  ScriptBuilder& command_by_id(uint8_t code, std::vector<std::pair<uint8_t, ArgValue>> args);
  // A command of the standard command list, arguments by name.
  ScriptBuilder& cmd(std::string_view name, std::vector<NamedArg> args = {});

  // if / else-if / else / end: the writer sets the else and end targets.
  ScriptBuilder& if_(const ArgValue& condition);
  ScriptBuilder& else_if(const ArgValue& condition);
  ScriptBuilder& else_();
  ScriptBuilder& end_if();
  ScriptBuilder& block_break(int n = 1);
  ScriptBuilder& block_continue(int n = 1);
  // loop (count -1: until a break) / loop end.
  ScriptBuilder& loop(const ArgValue& count);
  ScriptBuilder& loop_end();
  ScriptBuilder& loop_break(int n = 1);
  ScriptBuilder& loop_continue(int n = 1);
  // goto and call by constant label text, or by an expression (not
  // resolved at link time when it reads a variable).
  ScriptBuilder& goto_(const std::string& label);
  ScriptBuilder& goto_expr(const ArgValue& label_text);
  // Parameter k (1-based) goes to the integer, real or text parameter k by
  // the value's type index; the value count is the number of parameters.
  ScriptBuilder& call(const std::string& label, std::vector<ArgValue> params = {});
  ScriptBuilder& call_expr(const ArgValue& label_text, std::vector<ArgValue> params = {});
  // Result k (1-based) likewise.
  ScriptBuilder& ret(std::vector<ArgValue> results = {});
  // Declarations: the variable (a reference, or an index list of sizes;
  // argument id 1) and the initial value (id 2).
  ScriptBuilder& declare_int(const ExprCode& variable, const ArgValue& initial = 0);
  ScriptBuilder& declare_real(const ExprCode& variable, const ArgValue& initial = 0.0);
  ScriptBuilder& declare_string(const ExprCode& variable, const ArgValue& initial = "");
  // target (op)= value; the operator is the target record's.
  ScriptBuilder& assign(const ExprCode& target, const ArgValue& value, uint8_t op = kAssignSet);
  ScriptBuilder& wait(int64_t passes);
  ScriptBuilder& wait_ms(int64_t milliseconds);
  // End of a message text block, with its two stored values.
  ScriptBuilder& text_end(uint32_t value1 = 0, uint32_t value2 = 0);

  // Labels defined in this script: name, position, block and loop depth.
  struct Label {
    std::string name;
    uint32_t position;
    uint8_t block_depth;
    uint8_t loop_depth;
  };
  const std::vector<Label>& labels() const { return labels_; }

  // The body file, scrambled with `key`. Throws std::logic_error when a
  // block or loop is still open.
  std::vector<uint8_t> body(const std::array<uint8_t, 4>& key) const;

 private:
  struct OpenBlock {
    uint32_t if_position;
    uint32_t pending_else;  // command whose else target the next branch sets
  };
  ScriptBuilder& push(CommandRecord c);

  std::string source_name_;
  std::vector<CommandRecord> commands_;
  std::vector<Label> labels_;
  std::vector<OpenBlock> blocks_;
  std::vector<uint32_t> loops_;
  int32_t next_line_ = 1;
};

// A command of a command list: its name and arguments by id.
struct CommandArgSpec {
  std::string name;
  uint8_t eval_kind = 0;  // 0 numeric, 1 text, 2 raw
  uint8_t range_kind = 0;
};
struct CommandSpec {
  std::string name;
  std::vector<CommandArgSpec> args;
};
// The standard command list: 108 commands in slot order whose argument ids,
// evaluation kinds and range kinds are those the handlers read.
const std::vector<CommandSpec>& standard_command_list();
// Slot of a command of the standard list by name; -1 when it has none.
int standard_command_slot(std::string_view name);
// Id of an argument of a standard command by name; -1 when it has none.
int standard_argument_id(int slot, std::string_view argument);
// Slot of a command by name / id of an argument by name; throws
// std::invalid_argument when the list has no such name.
uint8_t standard_slot_or_throw(std::string_view name);
uint8_t standard_argument_or_throw(int slot, std::string_view argument);

// Settings of "qnbin\qncfg.qbn".
struct EngineConfigSpec {
  int32_t width = 640;
  int32_t height = 480;
  uint32_t close_mode = 0;
  std::array<uint16_t, 4> image_order = {1, 2, 3, 4};
  std::array<uint16_t, 2> sound_order = {1, 2};
  uint32_t game_loop_thread = 0;
  uint32_t debug_mode = 0;
  uint32_t sound_enabled = 1;
  uint32_t resizable = 0;
  uint32_t framed = 1;
  uint32_t unused60 = 0;
  uint32_t disk_first_unpacked = 0;
  uint32_t disk_first_packed = 0;
  std::string title = "QUOLEN";
  std::optional<uint16_t> title_length;  // written in place of title.size()
};

// One variable definition of "qnbin\qnv.qbn".
struct VariableDefSpec {
  uint8_t scope = 1;  // 1 or 3 global, 2 local to `script`
  uint16_t script = 0;
  uint16_t number = 1000;
  uint8_t type = 1;  // 1 integer, 2 real, 3 text
  std::vector<int32_t> dims;
  int64_t int_value = 0;
  double real_value = 0.0;
  ExprCode text;                           // expression giving the text
  std::optional<uint8_t> dimension_count;  // written in place of dims.size()
};

// One entry of "qnbin\qnt_list.qbn".
struct ScriptListEntry {
  uint32_t number = 0;
  std::string source_name;
  int32_t value = 0;
};

// One label of "qnbin\qnl.qbn".
struct LabelSpec {
  std::string name;
  uint32_t position = 0;
  uint16_t script = 0;
  uint8_t block_depth = 0;
  uint8_t loop_depth = 0;
  std::optional<uint32_t> hash;  // written in place of the name's MurmurHash2
};

// The files one by one.
std::vector<uint8_t> command_list_file(const std::vector<CommandSpec>& commands,
                                       const std::vector<std::string>& error_texts,
                                       const std::array<uint8_t, 256>& key_map);
std::vector<uint8_t> program_header_file(uint32_t version, uint32_t variable_count, uint32_t second_count);
std::vector<uint8_t> script_list_file(const std::vector<ScriptListEntry>& entries);
// Labels are sorted by the top byte of their hash (stable), and the bucket
// starts written: an empty bucket gets the start of the next non-empty one
// (or the label count). `order` receives, for each given label, its index
// in the file.
std::vector<uint8_t> labels_file(const std::vector<LabelSpec>& labels, std::vector<uint32_t>* order = nullptr);
std::vector<uint8_t> messages_file(const std::vector<std::pair<int32_t, std::string>>& messages);
std::vector<uint8_t> variable_defs_file(const std::vector<VariableDefSpec>& defs);
std::vector<uint8_t> engine_config_file(const EngineConfigSpec& config);
// A body from its commands, scrambled with `key`.
std::vector<uint8_t> script_body_file(const std::vector<CommandRecord>& commands, const std::array<uint8_t, 4>& key);
// The project's script-body key (CRC-32 of its key text, high byte first).
std::array<uint8_t, 4> project_script_key();
// The file name of script n: "qnbin\qnt%05d.qbn".
std::string script_body_name(uint16_t n);

// A whole game.
class GameProgram {
 public:
  GameProgram();

  EngineConfigSpec config;
  std::vector<CommandSpec> commands;     // the standard list
  std::vector<std::string> error_texts;  // 37 texts
  std::array<uint8_t, 256> key_map{};    // identity
  std::vector<std::pair<int32_t, std::string>> messages;
  uint32_t version = 490;
  uint32_t variable_count = 2000;
  uint32_t second_count = 0;
  std::vector<VariableDefSpec> variables;
  std::array<uint8_t, 4> key;  // the project's key
  // Labels added to those the scripts define.
  std::vector<LabelSpec> extra_labels;
  // Files of the game besides its compiled program (images, sounds): in a
  // pack they are members with their kind byte; loose they are written by
  // their name; handed over they are listed by name.
  struct Resource {
    std::string name;  // Shift-JIS, '\' separators
    std::vector<uint8_t> data;
    uint8_t kind = 0;  // file kind code of a pack entry
  };
  std::vector<Resource> resources;

  // The script with this number, created with the source name on first use.
  ScriptBuilder& script(uint16_t number, const std::string& source_name = "");
  std::map<uint16_t, ScriptBuilder>& scripts() { return scripts_; }
  // Script numbers run from 0 to the highest one used; numbers without a
  // script get an empty list entry and no body.
  uint32_t script_count() const;

  // Every file by its engine name ("qnbin\qnc.qbn", ...). Files listed in
  // `omit` are left out, and `replace` gives files written instead.
  std::map<std::string, std::vector<uint8_t>> files() const;
  std::vector<std::string> omit;
  std::map<std::string, std::vector<uint8_t>> replace;

  // Writes the files under `folder` as loose files ("qnbin/qnc.qbn", ...).
  bool write_folder(const std::string& folder) const;
  // Writes them as the members of one pack, `folder`/`pack_name`.
  bool write_pack(const std::string& folder, const std::string& pack_name = "data.qpf") const;
  // Puts them into the engine's hand-over list, as the script compiler does
  // in development use (the list is replaced).
  void hand_over() const;

 private:
  std::map<uint16_t, ScriptBuilder> scripts_;
};
