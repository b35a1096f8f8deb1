#include "script/script_link.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/messages.h"
#include "core/utilities.h"
#include "project_keys.h"
#include "script/byte_reader.h"
#include "script/expression_eval.h"
#include "script/interpreter_pass.h"
#include "script/variables.h"

std::vector<std::unique_ptr<ScriptRecord>> script_table;
uint8_t script_body_key[4];

bool arg_record_holds_target(uint8_t code, uint32_t record) {
  switch (code) {
    case kCodeIf: return record == 1 || record == 2;
    case kCodeElseIf: return record == 1;
    case kCodeLoop: return record == 1;
    case kCodeTextEnd: return record == 0;
    default: return false;
  }
}

namespace {

constexpr size_t kBodyHeaderSize = 32;

// Checks the records of command i once, so that no handler reads past the
// script's arrays: argument and value counts within the runtime's records,
// argument ids within the presence map, expressions inside the expression
// section with an evaluator entry, jump targets inside the script, and the
// records that an if, a loop or a goto reads present.
bool command_valid(const ScriptRecord& s, uint32_t i, uint8_t code) {
  const uint32_t n = static_cast<uint32_t>(s.command_count);
  const uint8_t count = s.argument_counts[i];
  if (count > kMaxArgumentsPerCommand || s.value_counts[i] > kMaxValueCount) return false;
  if ((code == kCodeIf && count < 3) || (code == kCodeLoop && count < 2) || (code == kCodeGoto && count < 1))
    return false;
  for (uint32_t j = 0; j < count; ++j) {
    const uint8_t* rec = s.argument_records[i] + j * kArgRecordSize;
    if (arg_record_id(rec) >= kMaxArgumentsPerCommand) return false;
    if (arg_record_holds_target(code, j)) {
      if (code != kCodeTextEnd && arg_record_length(rec) >= n) return false;
      continue;
    }
    const uint64_t end = static_cast<uint64_t>(arg_record_offset(rec)) + arg_record_length(rec);
    if (end > s.expression_size) return false;
    // A call's label argument gets its value-type field replaced below.
    const bool label_of_call = code == kCodeCall && arg_record_id(rec) == 0;
    const uint8_t vt = arg_record_value_type(rec);
    if (!label_of_call && (vt < 1 || vt > 4)) return false;
  }
  return true;
}

// Constant goto and call targets become label indices (the evaluator's
// folding mode tells a constant text from one that reads a variable).
void resolve_labels(ScriptRecord& s, uint32_t i, uint8_t code) {
  char text[kExprTextSize];
  auto fold = [&](const uint8_t* rec) -> int32_t {
    int32_t length = expr_fold_text(text, s.expressions + arg_record_offset(rec), arg_record_length(rec));
    return length > 0 ? vm_find_label(text, static_cast<size_t>(length)) : -1;
  };
  uint8_t* first = s.argument_records[i];
  if (code == kCodeGoto) {
    int32_t label = fold(first);
    if (label >= 0 && static_cast<uint32_t>(label) < kResolvedGotoFlag)
      write_le32(first + 4, kResolvedGotoFlag + static_cast<uint32_t>(label));
  } else if (code == kCodeCall) {
    for (uint32_t j = 0; j < s.argument_counts[i]; ++j) {
      uint8_t* rec = first + j * kArgRecordSize;
      if (arg_record_id(rec) != 0) continue;
      write_le16(rec + 2, 0);
      // The field holds 16 bits: a label beyond them stays unresolved and is
      // looked up by name when the call runs.
      int32_t label = fold(rec);
      if (label >= 0 && label <= 0xFFFF) write_le16(rec + 2, static_cast<uint16_t>(label));
    }
  }
}

// Reads every argument record once and compiles its expression, after the
// labels are resolved (which rewrites some records): false when the arrays
// do not fit in memory. `commands` are the body's command records.
//
// Records may name the same bytes, or ranges that overlap: each range is
// compiled once, and no more bytes are compiled than the section holds (the
// ranges of any further records are run as byte code), so that the compiled
// forms of a body never take more than a fixed multiple of its size. A
// record that carries a jump target holds no expression and gets an empty one.
bool decode_arguments(ScriptRecord& s, const uint8_t* commands, const uint8_t* records) {
  std::vector<uint32_t> form_of;  // by record
  try {
    s.args.resize(s.argument_record_count);
    s.arg_list_pointers.resize(static_cast<size_t>(s.command_count));
    form_of.resize(s.argument_record_count);
    std::unordered_map<uint64_t, uint32_t> forms;  // by offset and length
    uint64_t compiled_bytes = 0;
    uint32_t k = 0;
    for (int32_t i = 0; i < s.command_count; ++i) {
      for (uint32_t j = 0; j < s.argument_counts[i]; ++j, ++k) {
        const uint8_t* rec = records + k * kArgRecordSize;
        ScriptArg& a = s.args[k];
        a.id = arg_record_id(rec);
        a.value_type = arg_record_value_type(rec);
        a.op = arg_record_operator(rec);
        a.length = arg_record_length(rec);
        a.offset = arg_record_offset(rec);
        a.code = s.expressions + (a.offset <= s.expression_size ? a.offset : 0);
        const bool expression =
            !arg_record_holds_target(commands[4 * i], j) && uint64_t{a.offset} + a.length <= s.expression_size;
        const uint32_t length = expression ? a.length : 0;
        const auto [form, added] = forms.try_emplace(uint64_t{expression ? a.offset : 0} << 32 | length, 0);
        if (added) {
          const bool compile = compiled_bytes + length <= s.expression_size;
          if (compile) compiled_bytes += length;
          form->second = s.compiled.add(a.code, length, compile);
        }
        form_of[k] = form->second;
      }
    }
    s.compiled.finish();
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t k = 0; k < s.argument_record_count; ++k) s.args[k].expr = s.compiled[form_of[k]];
  size_t first = 0;
  for (size_t i = 0; i < s.arg_list_pointers.size(); ++i) {
    s.arg_list_pointers[i] = s.args.data() + first;
    first += s.argument_counts[i];
  }
  s.argument_lists = s.arg_list_pointers.data();
  return true;
}

// A body that cannot be used is reported like a file that cannot be read.
int refuse_body(const char* name) {
  msg_raise_fmt(104010, 1, {name});
  return 0;
}

}  // namespace

void vm_build_script_key() {
  const char* text = quolen_keys::script_key_text;
  uint32_t crc = util_crc32(text, std::strlen(text));
  for (int k = 0; k < 4; ++k) script_body_key[k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
}

void vm_descramble(std::span<uint8_t> bytes, const uint8_t key[4]) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i & 3];
}

int32_t vm_find_label(const char* name, size_t length) {
  const uint32_t hash = util_murmur2(name, length);
  const uint32_t start = label_bucket_starts[hash >> 24];
  // The scan runs from the bucket's start to the end of the whole table;
  // names are compared up to their terminator.
  const std::string_view wanted(name, strnlen(name, length));
  for (size_t i = start; i < label_table.size(); ++i) {
    const LabelRecord& l = label_table[i];
    if (l.hash == hash && std::string_view(l.name.c_str()) == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

int vm_link_script_image(uint16_t n, std::vector<uint8_t> image, const char* name) {
  if (n >= script_table.size()) {
    msg_raise(901030, 1);
    return 0;
  }
  if (script_table[n]) return 1;
  auto s = std::make_unique<ScriptRecord>();
  s->image = std::move(image);
  ByteReader r(s->image);
  uint32_t count = 0, command_size = 0, argument_size = 0, expression_size = 0, line_size = 0;
  if (!r.seek(8) || !r.u32(&count) || !r.u32(&command_size) || !r.u32(&argument_size) || !r.u32(&expression_size) ||
      !r.u32(&line_size))
    return refuse_body(name);
  const uint64_t total = kBodyHeaderSize + uint64_t{command_size} + argument_size + expression_size + line_size;
  if (count > INT32_MAX || uint64_t{command_size} != 4ull * count || uint64_t{line_size} != 4ull * count ||
      argument_size % kArgRecordSize != 0 || total > s->image.size())
    return refuse_body(name);

  uint8_t* commands = s->image.data() + kBodyHeaderSize;
  uint8_t* arguments = commands + command_size;
  uint8_t* expressions = arguments + argument_size;
  uint8_t* lines = expressions + expression_size;
  vm_descramble({commands, command_size}, script_body_key);
  vm_descramble({arguments, argument_size}, script_body_key);
  vm_descramble({expressions, expression_size}, script_body_key);
  vm_descramble({lines, line_size}, script_body_key);

  s->command_count = static_cast<int32_t>(count);
  s->expression_size = expression_size;
  s->argument_record_count = argument_size / kArgRecordSize;
  // The arrays are sized by the body's count: a body whose arrays do not fit
  // in memory is refused, not allowed to throw past the linker (which also
  // runs at a goto or call during play).
  try {
    // One spare entry behind the two arrays, so that a body without commands
    // has arrays too: a task in it is run and refused like one that runs past
    // its last command, not passed over as a task without a script.
    s->handlers.resize(2 * size_t{count} + 1, cmd_unassigned);
    s->value_count_bytes.resize(count);
    s->argument_count_bytes.resize(count);
    s->argument_record_pointers.resize(count);
    s->lines.resize(count);
  } catch (const std::bad_alloc&) {
    msg_raise(100010, 1);
    return 0;
  }
  uint64_t records_before = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = commands[4 * i];
    s->argument_count_bytes[i] = commands[4 * i + 1];
    s->value_count_bytes[i] = commands[4 * i + 2];
    s->argument_record_pointers[i] = arguments + records_before * kArgRecordSize;
    records_before += s->argument_count_bytes[i];
    s->handlers[i] = vm_step_paused;
    // A handler code beyond the table's slots reaches the default handler.
    s->handlers[count + i] = code < kCommandSlots ? command_handler_table[code] : cmd_unassigned;
    s->lines[i] = static_cast<int32_t>(read_le32(lines + 4 * i));
  }
  // The argument section holds exactly the records the commands count.
  if (records_before != s->argument_record_count) return refuse_body(name);
  s->handler_arrays = s->handlers.data();
  s->value_counts = s->value_count_bytes.data();
  s->argument_counts = s->argument_count_bytes.data();
  s->argument_records = s->argument_record_pointers.data();
  s->expressions = expressions;
  s->line_numbers = s->lines.data();
  for (uint32_t i = 0; i < count; ++i)
    if (!command_valid(*s, i, commands[4 * i])) return refuse_body(name);
  for (uint32_t i = 0; i < count; ++i) resolve_labels(*s, i, commands[4 * i]);
  if (!decode_arguments(*s, commands, arguments)) {
    msg_raise(100010, 1);
    return 0;
  }

  script_table[n] = std::move(s);
  var_init_from_defs(n);
  return 1;
}

int vm_link_script(uint16_t n) {
  if (n >= script_table.size()) {
    msg_raise(901030, 1);
    return 0;
  }
  if (script_table[n]) return 1;
  char name[32];
  std::snprintf(name, sizeof name, "qnbin\\qnt%05u.qbn", static_cast<unsigned>(n));
  std::vector<uint8_t> image;
  if (qbn_fetch_file(name, &image) != 0) return 0;
  return vm_link_script_image(n, std::move(image), name);
}

int var_init_from_defs(int32_t script) {
  // The file was checked when it was loaded; the walk still reads through a
  // bounded reader and stops at anything it cannot step over.
  if (variable_defs.empty()) return 0;
  ByteReader r(variable_defs);
  uint16_t count = 0;
  if (!r.seek(8) || !r.u16(&count)) return 0;
  static char text[kExprTextSize];
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t scope = 0, type = 0, dims = 0;
    uint16_t owner = 0, number = 0;
    int32_t sizes[kVarMaxDimensions] = {};
    if (!r.u8(&scope) || !r.u16(&owner) || !r.u16(&number) || !r.u8(&type) || !r.u8(&dims) ||
        dims > kVarMaxDimensions) {
      msg_raise(900070, 1);
      return -1;
    }
    bool ok = true;
    for (int d = 0; d < dims; ++d) ok = ok && r.i32(&sizes[d]);
    int64_t int_value = 0;
    double real_value = 0.0;
    uint16_t code_length = 0;
    const uint8_t* code = nullptr;
    switch (type) {
      case kVarInt: ok = ok && r.i64(&int_value); break;
      case kVarReal: ok = ok && r.f64(&real_value); break;
      case kVarString: ok = ok && r.u16(&code_length) && r.bytes(code_length, &code); break;
      default: ok = false;
    }
    if (!ok || number >= variable_table.size()) {
      msg_raise(900070, 1);
      return -1;
    }
    const bool taken = script < 0 ? (scope == 1 || scope == 3) : (scope == 2 && owner == script);
    if (!taken) continue;
    if (var_set_dimensions(number, dims, sizes) != 0) {
      msg_raise(900070, 1);
      return -1;
    }
    int result = 0;
    if (type == kVarInt) {
      result = var_alloc_ints(number, int_value);
    } else if (type == kVarReal) {
      result = var_alloc_reals(number, real_value);
    } else {
      // A text expression that yields a number leaves the buffer as it was,
      // so it starts empty for each definition.
      text[0] = 0;
      int32_t length = expr_string_entries[kExprModeTextInt](text, code, code_length);
      result = var_alloc_strings(number, text, length > 0 ? static_cast<size_t>(length) : 0);
    }
    if (result != 0) return -1;
  }
  return 0;
}
