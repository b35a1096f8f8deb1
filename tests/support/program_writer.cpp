/*
 * Assembles the data files of a small game program for tests, from script commands up to a whole
 * folder, pack or handover list. ScriptBuilder appends commands to a list, and jump targets not
 * yet known are filled in when the matching branch or end is written. The *_file functions turn
 * such lists into bytes, with numbers little-endian. GameProgram::files() calls them all and is
 * the common source of the three ways out, so its overrides act on each of them. Scripts have to
 * be complete by then, since an open block or loop makes body() throw.
 */
#include "tests/support/program_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/resource_lookup.h"
#include "core/utilities.h"
#include "project_keys.h"
#include "tests/support/pack_writer.h"

namespace {

// Handler slots of the commands the builder writes itself.
enum : uint8_t {
  kSlotElseIf = 11,
  kSlotDeclareReal = 24,
  kSlotGoto = 32,
  kSlotCall = 33,
  kSlotIf = 34,
  kSlotElse = 35,
  kSlotBlockBreak = 36,
  kSlotBlockContinue = 37,
  kSlotEndBlock = 38,
  kSlotDeclareInt = 40,
  kSlotAssign = 43,
  kSlotLoop = 45,
  kSlotLoopBreak = 46,
  kSlotLoopContinue = 47,
  kSlotLoopEnd = 48,
  kSlotReturn = 66,
  kSlotTextEnd = 68,
  kSlotDeclareString = 79,
  kSlotWait = 91,
};

void put8(std::vector<uint8_t>* out, uint8_t v) { out->push_back(v); }
void put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void put64(std::vector<uint8_t>* out, uint64_t v) {
  for (int k = 0; k < 8; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void put_bytes(std::vector<uint8_t>* out, std::string_view s) { out->insert(out->end(), s.begin(), s.end()); }
void put_cstr(std::vector<uint8_t>* out, std::string_view s) {
  put_bytes(out, s);
  out->push_back(0);
}
// Header bytes the engine never reads; filled with a pattern rather than
// zeros so that a reader that looks at them would notice.
void put_unread(std::vector<uint8_t>* out, size_t count) {
  for (size_t k = 0; k < count; ++k) out->push_back(static_cast<uint8_t>(0xA5 ^ k));
}

// A jump target has no expression: the length field carries the index of a command instead.
// Setting length and offset here keeps script_body_file from filling in its own values.
ArgRecord target_record(uint8_t id, uint32_t position) {
  ArgRecord r;
  r.id = id;
  r.length = position;
  r.offset = 0;
  return r;
}

// The target must have been reserved with target_record when the command was written; at() throws
// when there is no such record.
void set_target(CommandRecord* c, size_t record, uint32_t position) { c->args.at(record).length = position; }

}  // namespace

ArgValue with_op(ArgValue v, uint8_t op) {
  v.op = op;
  return v;
}

// Leaves length and offset unset, so script_body_file derives them from the expression.
ArgRecord arg_record(uint8_t id, const ArgValue& v) {
  ArgRecord r;
  r.id = id;
  r.value_type = v.value_type;
  r.op = v.op;
  r.expr = v.expr;
  return r;
}

// The key is the CRC-32 of the key text with the highest byte first, unlike the numbers in the
// files: 0x11223344 gives 11 22 33 44.
std::array<uint8_t, 4> project_script_key() {
  const char* text = quolen_keys::script_key_text;
  uint32_t crc =
      static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
  return {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
          static_cast<uint8_t>(crc)};
}

// Pads the number to five digits: script 7 is qnbin\qnt00007.qbn.
std::string script_body_name(uint16_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "qnbin\\qnt%05u.qbn", static_cast<unsigned>(n));
  return name;
}

// ---------------------------------------------------------------- scripts

ScriptBuilder::ScriptBuilder(std::string source_name) : source_name_(std::move(source_name)) {}

ScriptBuilder& ScriptBuilder::push(CommandRecord c) {
  c.line = next_line_++;
  commands_.push_back(std::move(c));
  return *this;
}

// A label names the command that is appended next, and keeps how many blocks and loops are open at
// this point. Place it before that command is added.
ScriptBuilder& ScriptBuilder::label(const std::string& name) {
  labels_.push_back({name, position(), static_cast<uint8_t>(blocks_.size()), static_cast<uint8_t>(loops_.size())});
  return *this;
}

ScriptBuilder& ScriptBuilder::line(int32_t number) {
  next_line_ = number;
  return *this;
}

ScriptBuilder& ScriptBuilder::command(uint8_t code, std::vector<ArgRecord> args, uint8_t value_count) {
  CommandRecord c;
  c.code = code;
  c.args = std::move(args);
  c.value_count = value_count;
  return push(std::move(c));
}

ScriptBuilder& ScriptBuilder::command_by_id(uint8_t code, std::vector<std::pair<uint8_t, ArgValue>> args) {
  std::vector<ArgRecord> records;
  for (auto& [id, value] : args) records.push_back(arg_record(id, value));
  return command(code, std::move(records));
}

// The names are looked up before anything is appended, so an exception from a lookup leaves the
// script as it was.
ScriptBuilder& ScriptBuilder::cmd(std::string_view name, std::vector<NamedArg> args) {
  uint8_t slot = standard_slot_or_throw(name);
  std::vector<ArgRecord> records;
  for (auto& a : args) records.push_back(arg_record(standard_argument_or_throw(slot, a.name), a.value));
  return command(slot, std::move(records));
}

// An if chain is written the way the compiler lays it out:
//   if(c1, else=E1, end=END) ... else · E1: elseif(c2, else=E2) ... else ·
//   E2: elseif() ... · END: end block
// A false condition jumps to the next branch; the else command at the end of
// a true branch jumps to the end command.
ScriptBuilder& ScriptBuilder::if_(const ArgValue& condition) {
  // Notes where the if command is about to stand, both for its end target and as the first command
  // waiting for an else target; it has to happen before the command is appended. The two zero
  // targets are filled in later.
  blocks_.push_back({position(), position()});
  return command(kSlotIf, {arg_record(0, condition), target_record(1, 0), target_record(2, 0)});
}

ScriptBuilder& ScriptBuilder::else_if(const ArgValue& condition) {
  // UINT32_MAX marks a chain that already has its plain else, after which no further branch may
  // follow.
  if (blocks_.empty() || blocks_.back().pending_else == UINT32_MAX) throw std::logic_error("else_if without if");
  OpenBlock& b = blocks_.back();
  command(kSlotElse);
  // The else command just appended belongs to the branch before, so the waiting condition jumps to
  // the position after it. With the if at 0 and one body command at 1, the else stands at 2 and
  // the if's else target becomes 3, where the elseif goes.
  set_target(&commands_[b.pending_else], 1, position());
  b.pending_else = position();
  return command(kSlotElseIf, {arg_record(0, condition), target_record(1, 0)});
}

ScriptBuilder& ScriptBuilder::else_() {
  if (blocks_.empty() || blocks_.back().pending_else == UINT32_MAX) throw std::logic_error("else without if");
  OpenBlock& b = blocks_.back();
  command(kSlotElse);
  set_target(&commands_[b.pending_else], 1, position());
  b.pending_else = UINT32_MAX;  // a plain else branch has no else target
  // A plain else is an elseif command without arguments, so it has no targets to fill in.
  return command(kSlotElseIf);
}

ScriptBuilder& ScriptBuilder::end_if() {
  if (blocks_.empty()) throw std::logic_error("end_if without if");
  // Copied, because pop_back destroys the element.
  OpenBlock b = blocks_.back();
  blocks_.pop_back();
  // Read before the end command is appended, so the target is the end command itself. Only the if
  // command gets it, whatever the number of branches.
  set_target(&commands_[b.if_position], 2, position());
  return command(kSlotEndBlock);
}

ScriptBuilder& ScriptBuilder::block_break(int n) { return command(kSlotBlockBreak, {arg_record(0, n)}); }
ScriptBuilder& ScriptBuilder::block_continue(int n) { return command(kSlotBlockContinue, {arg_record(0, n)}); }

ScriptBuilder& ScriptBuilder::loop(const ArgValue& count) {
  // Keeps the position of the loop command for loop_end; the last entry is the innermost open
  // loop.
  loops_.push_back(position());
  return command(kSlotLoop, {arg_record(0, count), target_record(1, 0)});
}

ScriptBuilder& ScriptBuilder::loop_end() {
  if (loops_.empty()) throw std::logic_error("loop_end without loop");
  // The loop's target is its end command: a loop at 4 with two commands inside gets target 7.
  set_target(&commands_[loops_.back()], 1, position());
  loops_.pop_back();
  return command(kSlotLoopEnd);
}

ScriptBuilder& ScriptBuilder::loop_break(int n) { return command(kSlotLoopBreak, {arg_record(0, n)}); }
ScriptBuilder& ScriptBuilder::loop_continue(int n) { return command(kSlotLoopContinue, {arg_record(0, n)}); }

// The label goes into the command as text, so nothing is patched here and it may be defined later,
// or in another script.
ScriptBuilder& ScriptBuilder::goto_(const std::string& label) { return goto_expr(ArgValue(label)); }

ScriptBuilder& ScriptBuilder::goto_expr(const ArgValue& label_text) {
  return command(kSlotGoto, {arg_record(0, label_text)});
}

ScriptBuilder& ScriptBuilder::call(const std::string& label, std::vector<ArgValue> params) {
  return call_expr(ArgValue(label), std::move(params));
}

// Parameters get ids by type and place, with the label as id 0: integers from 1, reals from 17,
// anything else from 33. An integer, a real and a string in this order get 1, 18 and 35. Above 16
// parameters the ranges run into each other. value_count leaves out the label.
ScriptBuilder& ScriptBuilder::call_expr(const ArgValue& label_text, std::vector<ArgValue> params) {
  std::vector<ArgRecord> records{arg_record(0, label_text)};
  for (size_t k = 0; k < params.size(); ++k) {
    const uint8_t i = static_cast<uint8_t>(k + 1);
    const uint8_t vt = params[k].value_type;
    const uint8_t id = vt == kValueReal ? 16 + i : (vt == kValueInt ? i : 32 + i);
    records.push_back(arg_record(id, params[k]));
  }
  return command(kSlotCall, std::move(records), static_cast<uint8_t>(params.size()));
}

// Like call_expr but one id lower, as no label takes id 0: an integer, a real and a string get 0,
// 17 and 34.
ScriptBuilder& ScriptBuilder::ret(std::vector<ArgValue> results) {
  std::vector<ArgRecord> records;
  for (size_t k = 0; k < results.size(); ++k) {
    const uint8_t i = static_cast<uint8_t>(k + 1);
    const uint8_t vt = results[k].value_type;
    const uint8_t id = vt == kValueReal ? 15 + i : (vt == kValueInt ? i - 1 : 31 + i);
    records.push_back(arg_record(id, results[k]));
  }
  return command(kSlotReturn, std::move(records), static_cast<uint8_t>(results.size()));
}

// The three declarations differ only in the command slot; the variable is argument 1 and its
// initial value argument 2.
ScriptBuilder& ScriptBuilder::declare_int(const ExprCode& variable, const ArgValue& initial) {
  return command(kSlotDeclareInt, {arg_record(1, ArgValue(variable)), arg_record(2, initial)});
}
ScriptBuilder& ScriptBuilder::declare_real(const ExprCode& variable, const ArgValue& initial) {
  return command(kSlotDeclareReal, {arg_record(1, ArgValue(variable)), arg_record(2, initial)});
}
ScriptBuilder& ScriptBuilder::declare_string(const ExprCode& variable, const ArgValue& initial) {
  return command(kSlotDeclareString, {arg_record(1, ArgValue(variable)), arg_record(2, initial)});
}

// The operator travels on the target's record, not on the value's. The target is marked as an
// integer whatever the type of the value.
ScriptBuilder& ScriptBuilder::assign(const ExprCode& target, const ArgValue& value, uint8_t op) {
  return command(kSlotAssign, {arg_record(0, ArgValue(target, kValueInt, op)), arg_record(1, value)});
}

ScriptBuilder& ScriptBuilder::wait(int64_t passes) {
  return command(kSlotWait, {arg_record(0, static_cast<long long>(passes))});
}
// The same command as wait(); the argument id tells milliseconds (1) from passes (0).
ScriptBuilder& ScriptBuilder::wait_ms(int64_t milliseconds) {
  return command(kSlotWait, {arg_record(1, static_cast<long long>(milliseconds))});
}

// The two values travel in the length and offset fields of a single record without an expression.
ScriptBuilder& ScriptBuilder::text_end(uint32_t value1, uint32_t value2) {
  ArgRecord r;
  r.length = value1;
  r.offset = value2;
  return command(kSlotTextEnd, {r});
}

// An open block or loop would still have targets of 0, so the script is refused instead of
// written.
std::vector<uint8_t> ScriptBuilder::body(const std::array<uint8_t, 4>& key) const {
  if (!blocks_.empty() || !loops_.empty()) throw std::logic_error("script " + source_name_ + " has an open block");
  return script_body_file(commands_, key);
}

// Fills four sections side by side: 4 bytes per command, 12 per argument, the expression codes,
// and 4 per line number. A command holds only the count of its arguments, so the argument records
// must follow the order of the commands.
std::vector<uint8_t> script_body_file(const std::vector<CommandRecord>& commands, const std::array<uint8_t, 4>& key) {
  std::vector<uint8_t> cmd, args, exprs, lines;
  for (const CommandRecord& c : commands) {
    put8(&cmd, c.code);
    put8(&cmd, c.argument_count.value_or(static_cast<uint8_t>(c.args.size())));
    put8(&cmd, c.value_count);
    put8(&cmd, c.unused);
    put32(&lines, static_cast<uint32_t>(c.line));
    for (const ArgRecord& a : c.args) {
      // Taken before the code is appended, so it is where this expression starts in its section:
      // after a first one of 10 bytes, the second has offset 10.
      const uint32_t offset = static_cast<uint32_t>(exprs.size());
      exprs.insert(exprs.end(), a.expr.code().begin(), a.expr.code().end());
      put8(&args, a.id);
      put8(&args, a.unused);
      put8(&args, a.value_type);
      put8(&args, a.op);
      put32(&args, a.length.value_or(a.expr.size()));
      put32(&args, a.offset.value_or(offset));
    }
  }
  std::vector<uint8_t> out;
  put_unread(&out, 8);
  // The header is 32 bytes long and stays unencrypted: the command count, then the byte sizes of
  // the four sections in the order they follow.
  put32(&out, static_cast<uint32_t>(commands.size()));
  put32(&out, static_cast<uint32_t>(cmd.size()));
  put32(&out, static_cast<uint32_t>(args.size()));
  put32(&out, static_cast<uint32_t>(exprs.size()));
  put32(&out, static_cast<uint32_t>(lines.size()));
  put_unread(&out, 4);
  for (std::vector<uint8_t>* section : {&cmd, &args, &exprs, &lines}) {
    // The key starts anew with each section, since i counts from the section's start and not from
    // the file's.
    for (size_t i = 0; i < section->size(); ++i) (*section)[i] ^= key[i & 3];
    out.insert(out.end(), section->begin(), section->end());
  }
  return out;
}

// ------------------------------------------------------------- the files

std::vector<uint8_t> command_list_file(const std::vector<CommandSpec>& commands,
                                       const std::vector<std::string>& error_texts,
                                       const std::array<uint8_t, 256>& key_map) {
  std::vector<uint8_t> out;
  put_unread(&out, 8);
  put32(&out, static_cast<uint32_t>(commands.size()));
  put_unread(&out, 4);
  for (const CommandSpec& c : commands) {
    put_cstr(&out, c.name);
    put8(&out, static_cast<uint8_t>(c.args.size()));
    for (const CommandArgSpec& a : c.args) {
      put_cstr(&out, a.name);
      put8(&out, a.eval_kind);
      put8(&out, a.range_kind);
    }
  }
  // No count is written for the error texts, so the number given decides where the key map after
  // them starts.
  for (const std::string& t : error_texts) put_cstr(&out, t);
  out.insert(out.end(), key_map.begin(), key_map.end());
  return out;
}

std::vector<uint8_t> program_header_file(uint32_t version, uint32_t variable_count, uint32_t second_count) {
  std::vector<uint8_t> out;
  put_unread(&out, 4);
  put32(&out, version);
  put32(&out, variable_count);
  put32(&out, second_count);
  return out;
}

std::vector<uint8_t> script_list_file(const std::vector<ScriptListEntry>& entries) {
  std::vector<uint8_t> out;
  put_unread(&out, 8);
  put32(&out, static_cast<uint32_t>(entries.size()));
  for (const ScriptListEntry& e : entries) {
    put32(&out, e.number);
    // The name is stored with its length in front and without a closing zero.
    put32(&out, static_cast<uint32_t>(e.source_name.size()));
    put_bytes(&out, e.source_name);
    put_unread(&out, 16);
    put32(&out, static_cast<uint32_t>(e.value));
  }
  return out;
}

// `order`, when given, receives for each label of the input its index in the file.
std::vector<uint8_t> labels_file(const std::vector<LabelSpec>& labels, std::vector<uint32_t>* order) {
  struct Item {
    const LabelSpec* label;
    uint32_t hash;
    size_t given;
  };
  std::vector<Item> items;
  for (size_t k = 0; k < labels.size(); ++k)
    items.push_back(
        {&labels[k], labels[k].hash.value_or(util_murmur2(labels[k].name.data(), labels[k].name.size())), k});
  // Sorts by the top byte of the hash alone, the bucket number. Being stable, it keeps labels of
  // one bucket in the order given, even when their full hashes are not ascending.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return (a.hash >> 24) < (b.hash >> 24); });
  if (order) {
    order->assign(labels.size(), 0);
    // With top bytes 0x90, 0x10, 0x90 the file holds the labels 1, 0, 2 of the input, and `order`
    // becomes 1, 0, 2.
    for (size_t i = 0; i < items.size(); ++i) (*order)[items[i].given] = static_cast<uint32_t>(i);
  }
  // Bucket b starts at its first label; an empty bucket at the next
  // non-empty one's start (or the label count).
  uint32_t starts[256];
  // Going down from bucket 255 lets an empty bucket take over the start of the one above. With top
  // bytes 0x10, 0x90, 0x90 in the file, buckets 0 to 0x10 start at 0, 0x11 to 0x90 at 1, and the
  // rest at 3.
  uint32_t next = static_cast<uint32_t>(items.size());
  for (int b = 255; b >= 0; --b) {
    for (size_t i = 0; i < items.size(); ++i)
      if ((items[i].hash >> 24) == static_cast<uint32_t>(b)) {
        next = static_cast<uint32_t>(i);
        break;
      }
    starts[b] = next;
  }
  std::vector<uint8_t> out;
  put_unread(&out, 8);
  put32(&out, static_cast<uint32_t>(items.size()));
  for (uint32_t s : starts) put32(&out, s);
  for (const Item& it : items) {
    const LabelSpec& l = *it.label;
    // The length is a single byte, so a name can have at most 255 bytes.
    put8(&out, static_cast<uint8_t>(l.name.size()));
    put_bytes(&out, l.name);
    put32(&out, it.hash);
    put32(&out, l.position);
    put16(&out, l.script);
    put8(&out, l.block_depth);
    put8(&out, l.loop_depth);
  }
  return out;
}

std::vector<uint8_t> messages_file(const std::vector<std::pair<int32_t, std::string>>& messages) {
  std::vector<uint8_t> out;
  put_unread(&out, 8);
  put32(&out, static_cast<uint32_t>(messages.size()));
  put_unread(&out, 4);
  for (const auto& [number, text] : messages) {
    put32(&out, static_cast<uint32_t>(number));
    // The text ends at its first zero byte, so it must not contain one.
    put_cstr(&out, text);
  }
  return out;
}

std::vector<uint8_t> variable_defs_file(const std::vector<VariableDefSpec>& defs) {
  std::vector<uint8_t> out;
  put_unread(&out, 8);
  put16(&out, static_cast<uint16_t>(defs.size()));
  for (const VariableDefSpec& d : defs) {
    put8(&out, d.scope);
    put16(&out, d.script);
    put16(&out, d.number);
    put8(&out, d.type);
    // An override changes only the count byte; the sizes given in `dims` are still written.
    put8(&out, d.dimension_count.value_or(static_cast<uint8_t>(d.dims.size())));
    for (int32_t size : d.dims) put32(&out, static_cast<uint32_t>(size));
    // The type decides the form of the initial value: the 8 bytes of the double for 2, expression
    // code behind a 16-bit length for 3, and a 64-bit integer for the others.
    if (d.type == 2) {
      uint64_t bits;
      std::memcpy(&bits, &d.real_value, sizeof bits);
      put64(&out, bits);
    } else if (d.type == 3) {
      put16(&out, static_cast<uint16_t>(d.text.size()));
      out.insert(out.end(), d.text.code().begin(), d.text.code().end());
    } else {
      put64(&out, static_cast<uint64_t>(d.int_value));
    }
  }
  return out;
}

// Fields have no tags, so the order here is the format; an added or moved field shifts all that
// follow it.
std::vector<uint8_t> engine_config_file(const EngineConfigSpec& c) {
  std::vector<uint8_t> out;
  put_unread(&out, 16);
  put32(&out, static_cast<uint32_t>(c.width));
  put32(&out, static_cast<uint32_t>(c.height));
  put32(&out, c.close_mode);
  for (uint16_t code : c.image_order) put16(&out, code);
  for (uint16_t code : c.sound_order) put16(&out, code);
  for (uint32_t flag : {c.game_loop_thread, c.debug_mode, c.sound_enabled, c.resizable, c.framed, c.unused60,
                        c.disk_first_unpacked, c.disk_first_packed})
    put32(&out, flag);
  put_unread(&out, 4);
  put16(&out, c.title_length.value_or(static_cast<uint16_t>(c.title.size())));
  put_bytes(&out, c.title);
  return out;
}

// ------------------------------------------------------------- the game

GameProgram::GameProgram() : commands(standard_command_list()), key(project_script_key()) {
  // Starts with 37 numbered error texts and a key map in which each key stands for itself, so a
  // test sets only what it is about.
  for (int k = 0; k < 37; ++k) error_texts.push_back("error " + std::to_string(k));
  for (int k = 0; k < 256; ++k) key_map[k] = static_cast<uint8_t>(k);
}

// Returns the script of this number, creating it on the first call. `source_name` counts only
// then; later calls return the same builder and ignore it.
ScriptBuilder& GameProgram::script(uint16_t number, const std::string& source_name) {
  auto it = scripts_.find(number);
  if (it == scripts_.end()) {
    std::string name = source_name.empty() ? "script" + std::to_string(number) + ".txt" : source_name;
    it = scripts_.emplace(number, ScriptBuilder(name)).first;
  }
  return it->second;
}

// One more than the highest number, not the number of scripts: scripts 0 and 5 give 6. 1u keeps
// 65535 from wrapping to 0.
uint32_t GameProgram::script_count() const { return scripts_.empty() ? 0 : scripts_.rbegin()->first + 1u; }

std::map<std::string, std::vector<uint8_t>> GameProgram::files() const {
  std::map<std::string, std::vector<uint8_t>> out;
  out["qnbin\\qncfg.qbn"] = engine_config_file(config);
  out["qnbin\\qne.qbn"] = messages_file(messages);
  out["qnbin\\qnc.qbn"] = command_list_file(commands, error_texts, key_map);
  out["qnbin\\qnt.qbn"] = program_header_file(version, variable_count, second_count);
  std::vector<ScriptListEntry> list;
  std::vector<LabelSpec> labels;
  for (uint32_t n = 0; n < script_count(); ++n) {
    auto it = scripts_.find(static_cast<uint16_t>(n));
    // A gap in the numbers still gets a list entry, with an empty name, so that an entry's place
    // equals its number; it has no body file and no labels.
    list.push_back({n, it == scripts_.end() ? std::string() : it->second.source_name(), 0});
    if (it == scripts_.end()) continue;
    out[script_body_name(static_cast<uint16_t>(n))] = it->second.body(key);
    for (const auto& l : it->second.labels())
      labels.push_back({l.name, l.position, static_cast<uint16_t>(n), l.block_depth, l.loop_depth, {}});
  }
  // Extra labels join before labels_file runs, so they are hashed and sorted into buckets like
  // those of the scripts.
  labels.insert(labels.end(), extra_labels.begin(), extra_labels.end());
  out["qnbin\\qnt_list.qbn"] = script_list_file(list);
  out["qnbin\\qnl.qbn"] = labels_file(labels);
  out["qnbin\\qnv.qbn"] = variable_defs_file(variables);
  // Replacements come after omissions, so a name in both ends up with the replacement; a name not
  // built above is added as a new file.
  for (const std::string& name : omit) out.erase(name);
  for (const auto& [name, bytes] : replace) out[name] = bytes;
  return out;
}

bool GameProgram::write_folder(const std::string& folder) const {
  auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string relative = name;
    // Names in the program use '\', host paths '/'; pack_writer_save also needs '/' to find the
    // folders to create.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return pack_writer_save(folder, relative, bytes);
  };
  for (const auto& [name, bytes] : files())
    if (!save(name, bytes)) return false;
  // Resources are written after the program files, so one with the same name overwrites the built
  // file.
  for (const Resource& r : resources)
    if (!save(r.name, r.data)) return false;
  return true;
}

bool GameProgram::write_pack(const std::string& folder, const std::string& pack_name) const {
  std::vector<PackWriterMember> members;
  for (const auto& [name, bytes] : files()) {
    PackWriterMember m;
    m.name = name;
    m.data = bytes;
    // All members are compressed. Program files keep kind 0, while resources bring their own.
    m.zlib = true;
    members.push_back(std::move(m));
  }
  for (const Resource& r : resources) {
    PackWriterMember m;
    m.name = r.name;
    m.data = r.data;
    m.kind = r.kind;
    m.zlib = true;
    members.push_back(std::move(m));
  }
  return pack_writer_save(folder, pack_name, pack_writer_build(members));
}

void GameProgram::hand_over() const {
  // Cleared first, so a second call replaces the earlier program instead of adding to it; the
  // count at the end must match the list.
  handover_list.clear();
  for (const auto& [name, bytes] : files()) {
    CompilerHandoverEntry e;
    e.name = name;
    e.size = static_cast<uint32_t>(bytes.size());
    e.data = bytes;
    handover_list.push_back(std::move(e));
  }
  for (const Resource& r : resources) handover_list.push_back({r.name, static_cast<uint32_t>(r.data.size()), r.data});
  handover_count = static_cast<int32_t>(handover_list.size());
}
