#include "script/program_files.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "script/byte_reader.h"
#include "script/script_link.h"
#include "script/system_variables.h"
#include "script/variables.h"

CommandHandler command_handler_table[kCommandSlots];
CommandHandler command_handler_bindings[kCommandSlots];
std::vector<CommandCatalogueEntry> command_catalogue;
int32_t command_count = 0;
const char* error_number_texts[kErrorTextCount];
uint32_t program_variable_count = 0;
uint32_t program_second_count = 0;
int32_t script_count = 0;
std::vector<std::string> script_source_names;
std::vector<int32_t> script_values;
std::vector<LabelRecord> label_table;
uint32_t label_bucket_starts[256];
std::vector<uint8_t> variable_defs;
int (*qbn_start_system_task)(int32_t label_index) = nullptr;

namespace {

// The command list's image: the catalogue's names point into it.
std::vector<uint8_t> command_list_image;

const char kMessagesFile[] = "qnbin\\qne.qbn";
const char kCommandsFile[] = "qnbin\\qnc.qbn";
const char kProgramFile[] = "qnbin\\qnt.qbn";
const char kScriptListFile[] = "qnbin\\qnt_list.qbn";
const char kVariableDefsFile[] = "qnbin\\qnv.qbn";
const char kLabelsFile[] = "qnbin\\qnl.qbn";

// Before any command list is loaded every slot already holds the default
// handler and every error text is empty, so nothing reads a null routine or
// a null text.
struct InitialTables {
  InitialTables() {
    std::fill(std::begin(command_handler_table), std::end(command_handler_table), cmd_unassigned);
    std::fill(std::begin(error_number_texts), std::end(error_number_texts), "");
  }
} initial_tables;

// A file whose fields do not fit its image cannot be read.
int refuse(const char* name) {
  msg_raise_fmt(104010, 1, {name});
  return -1;
}

// A table that a file sizes beyond the memory there is.
int no_memory() {
  msg_raise(100010, 1);
  return -1;
}

// Loads a file through the fetch and hands its image to a reader.
template <typename Reader>
int load_with(const char* name, Reader read) {
  std::vector<uint8_t> image;
  if (qbn_fetch_file(name, &image) != 0) return -1;
  return read(std::move(image), name);
}

}  // namespace

int cmd_unassigned() {
  msg_raise_at(900050, 1);
  return -1;
}

void qbn_bind_handler(int slot, CommandHandler handler) {
  if (slot >= 0 && slot < kCommandSlots) command_handler_bindings[slot] = handler;
}

void qbn_fill_handler_table() {
  for (int k = 0; k < kCommandSlots; ++k)
    command_handler_table[k] = command_handler_bindings[k] ? command_handler_bindings[k] : cmd_unassigned;
}

int qbn_fetch_file(const char* name, std::vector<uint8_t>* out) {
  ResourceLocation loc;
  if (res_load_file(&loc, name) != 0) return -1;
  const uint8_t* p = loc.data.get();
  try {
    out->assign(p, p + std::max<int32_t>(loc.size, 0));
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  return 0;
}

int qbn_read_messages(std::vector<uint8_t> image, const char* name) {
  ByteReader r(image);
  uint32_t count = 0;
  if (!r.seek(8) || !r.u32(&count) || !r.skip(4)) return refuse(name);
  // The catalogue has 256 slots; a file claiming more is not one the
  // engine can hold.
  if (count > static_cast<uint32_t>(message_catalogue_capacity)) return refuse(name);
  MessageCatalogue fresh;
  for (uint32_t k = 0; k < count; ++k) {
    int32_t number = 0;
    const char* text = nullptr;
    if (!r.i32(&number) || !r.cstr(&text)) return refuse(name);
    fresh.entries[k].number = number;
    fresh.entries[k].text = text;
  }
  fresh.count = static_cast<int32_t>(count);
  message_catalogue = std::move(fresh);
  return 0;
}

int qbn_read_commands(std::vector<uint8_t> image, const char* name) {
  // The new entries point into `image`; it becomes the kept image (a move
  // keeps its bytes where they are) only once the whole list has been read,
  // so a refused file leaves the loaded list and its image as they were.
  ByteReader r(image);
  uint32_t count = 0;
  std::vector<CommandCatalogueEntry> catalogue;
  // Every entry takes at least its name's terminator and its count byte.
  if (!r.seek(8) || !r.u32(&count) || !r.skip(4) || count > r.remaining() / 2) return refuse(name);
  // Commands are run by handler slot, so the catalogue keeps the entries of
  // the slots; a list that describes more is read through, the rest only
  // stepped over, so that its count never sizes a table.
  const uint32_t kept = std::min<uint32_t>(count, kCommandSlots);
  try {
    catalogue.resize(kept);
    for (uint32_t k = 0; k < count; ++k) {
      CommandCatalogueEntry skipped;
      CommandCatalogueEntry& e = k < kept ? catalogue[k] : skipped;
      if (!r.cstr(&e.name) || !r.u8(&e.arg_count)) return refuse(name);
      e.arg_names.resize(e.arg_count);
      e.eval_kinds.resize(e.arg_count);
      e.range_kinds.resize(e.arg_count);
      for (int a = 0; a < e.arg_count; ++a)
        if (!r.cstr(&e.arg_names[a]) || !r.u8(&e.eval_kinds[a]) || !r.u8(&e.range_kinds[a])) return refuse(name);
    }
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  const char* texts[kErrorTextCount];
  for (const char*& t : texts)
    if (!r.cstr(&t)) return refuse(name);
  const uint8_t* key_map = nullptr;
  if (!r.bytes(256, &key_map)) return refuse(name);

  command_list_image = std::move(image);
  command_catalogue = std::move(catalogue);
  command_count = static_cast<int32_t>(kept);
  std::copy(std::begin(texts), std::end(texts), error_number_texts);
  std::memcpy(key_variable_map, key_map, 256);
  qbn_fill_handler_table();
  return 0;
}

int qbn_read_program(std::span<const uint8_t> image, const char* name) {
  ByteReader r(image);
  uint32_t version = 0, variables = 0, second = 0;
  if (!r.seek(4) || !r.u32(&version) || !r.u32(&variables) || !r.u32(&second)) return refuse(name);
  if (version != kProgramVersion) {
    msg_raise(105000, 1);
    return -1;
  }
  program_variable_count = variables;
  program_second_count = second;
  // Variable numbers are 16-bit in every file and expression, so records
  // beyond number 65535 could never be reached.
  size_t entries = std::min<size_t>(static_cast<size_t>(variables) + 1, kVariableTableLimit);
  return var_table_allocate(entries) == 0 ? 0 : -1;
}

int qbn_alloc_script_table() {
  try {
    std::vector<std::unique_ptr<ScriptRecord>> fresh(static_cast<size_t>(std::max(script_count, 0)));
    script_table = std::move(fresh);
  } catch (const std::bad_alloc&) {
    msg_raise(100010, 1);
    return -1;
  }
  return 0;
}

int qbn_read_script_list(std::span<const uint8_t> image, const char* name) {
  ByteReader r(image);
  uint32_t count = 0;
  constexpr size_t kEntryFixed = 28;
  // Script numbers are 16-bit wherever a program or a state text holds one,
  // so a list of more scripts than they can name is not a program's.
  if (!r.seek(8) || !r.u32(&count) || count > r.remaining() / kEntryFixed || count > kScriptLimit) return refuse(name);
  // Every script number gets a name, empty until the list gives one, so no
  // message or query ever meets a missing name; a number listed twice is
  // refused like one out of range.
  std::vector<std::string> names;
  std::vector<uint8_t> named;
  std::vector<int32_t> values;
  try {
    names.resize(count);
    named.resize(count, 0);
    values.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t number = 0, length = 0;
      int32_t value = 0;
      const uint8_t* text = nullptr;
      if (!r.u32(&number) || !r.u32(&length) || !r.bytes(length, &text) || !r.skip(16) || !r.i32(&value))
        return refuse(name);
      if (number >= count || named[number]) {
        msg_raise(901030, 1);
        return -1;
      }
      named[number] = 1;
      names[number].assign(reinterpret_cast<const char*>(text), length);
      values.push_back(value);
    }
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  // The count, the table and the names change together, so a refused list
  // leaves no count that the names do not cover.
  const int32_t previous = script_count;
  script_count = static_cast<int32_t>(count);
  if (qbn_alloc_script_table() != 0) {
    script_count = previous;
    return -1;
  }
  script_source_names = std::move(names);
  script_values = std::move(values);
  return 0;
}

int qbn_read_variable_defs(std::vector<uint8_t> image, const char* name) {
  // The walk of var_init_from_defs must be able to step over every record,
  // so the whole file is checked once here: a record that ends past the
  // image cannot be read, and one whose type or dimension count has no
  // defined size is a bad definition.
  ByteReader r(image);
  uint16_t count = 0;
  if (!r.seek(8) || !r.u16(&count)) return refuse(name);
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t scope = 0, type = 0, dims = 0;
    uint16_t script = 0, number = 0, length = 0;
    if (!r.u8(&scope) || !r.u16(&script) || !r.u16(&number) || !r.u8(&type) || !r.u8(&dims)) return refuse(name);
    if (dims > kVarMaxDimensions || type < kVarInt || type > kVarString) {
      msg_raise(900070, 1);
      return -1;
    }
    if (!r.skip(4u * dims)) return refuse(name);
    bool ok = type == kVarString ? r.u16(&length) && r.skip(length) : r.skip(8);
    if (!ok) return refuse(name);
  }
  variable_defs = std::move(image);
  return 0;
}

int qbn_read_labels(std::span<const uint8_t> image, const char* name) {
  ByteReader r(image);
  uint32_t count = 0;
  uint32_t starts[256];
  bool ok = r.seek(8) && r.u32(&count);
  for (uint32_t& s : starts) ok = ok && r.u32(&s);
  constexpr size_t kEntryFixed = 13;
  // Label indices are signed 32-bit wherever the engine keeps one.
  if (!ok || count > r.remaining() / kEntryFixed || count > static_cast<uint32_t>(INT32_MAX)) return refuse(name);
  std::vector<LabelRecord> labels;
  try {
    labels.resize(count);
    for (LabelRecord& l : labels) {
      uint8_t length = 0;
      const uint8_t* text = nullptr;
      if (!r.u8(&length) || !r.bytes(length, &text) || !r.u32(&l.hash) || !r.i32(&l.position) || !r.u16(&l.script) ||
          !r.u8(&l.block_depth) || !r.u8(&l.loop_depth))
        return refuse(name);
      l.name.assign(reinterpret_cast<const char*>(text), length);
    }
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  label_table = std::move(labels);
  std::copy(std::begin(starts), std::end(starts), label_bucket_starts);
  label_bucket_starts[0] = 0;
  return 0;
}

int qbn_load_messages() { return load_with(kMessagesFile, qbn_read_messages); }
int qbn_load_commands() { return load_with(kCommandsFile, qbn_read_commands); }
int qbn_load_variable_defs() { return load_with(kVariableDefsFile, qbn_read_variable_defs); }
int qbn_load_program() {
  return load_with(kProgramFile, [](std::vector<uint8_t> image, const char* name) {
    return qbn_read_program(image, name);  // the image is freed on return
  });
}
int qbn_load_script_list() {
  return load_with(kScriptListFile,
                   [](std::vector<uint8_t> image, const char* name) { return qbn_read_script_list(image, name); });
}
int qbn_load_labels() {
  return load_with(kLabelsFile,
                   [](std::vector<uint8_t> image, const char* name) { return qbn_read_labels(image, name); });
}

int32_t qbn_load_program_files() {
  if (qbn_load_messages() != 0 || qbn_load_commands() != 0 || qbn_load_program() != 0 || qbn_load_script_list() != 0 ||
      qbn_load_variable_defs() != 0 || var_init_from_defs(-1) != 0 || qbn_load_labels() != 0)
    return -1;
  static const char kStartLabel[] = "SYSTEM_START";
  int32_t label = vm_find_label(kStartLabel, sizeof kStartLabel - 1);
  if (label < 0) {
    // Without its start label the game has nothing to run.
    msg_raise_fmt(108180, 1, {kStartLabel});
    return -1;
  }
  if (vm_link_script(label_table[label].script) != 1) return -1;
  return label;
}

int qbn_load_all() {
  int32_t label = qbn_load_program_files();
  if (label < 0) return 1;
  if (qbn_start_system_task == nullptr) return -1;
  return qbn_start_system_task(label);
}

void qbn_reset_program() {
  command_catalogue.clear();
  command_list_image.clear();
  command_count = 0;
  std::fill(std::begin(error_number_texts), std::end(error_number_texts), "");
  program_variable_count = 0;
  program_second_count = 0;
  script_count = 0;
  script_table.clear();
  script_source_names.clear();
  script_values.clear();
  label_table.clear();
  std::fill(std::begin(label_bucket_starts), std::end(label_bucket_starts), 0u);
  variable_defs.clear();
  message_catalogue = MessageCatalogue{};
  std::fill(std::begin(key_variable_map), std::end(key_variable_map), uint8_t{0});
  var_table_allocate(0);
  qbn_fill_handler_table();
}
