#include "script/save_data.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/inflate.h"
#include "core/messages.h"
#include "core/utilities.h"
#include "platform/file_replace.h"
#include "platform/host_fs.h"
#include "platform/text_encoding.h"
#include "script/byte_reader.h"
#include "script/command_args.h"
#include "script/program_files.h"
#include "script/script_task.h"
#include "script/variables.h"
#include "shell/engine_settings.h"

// Stored integers and reals are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);

SavePendingSlot save_pending[kSaveSlots];
SaveLayerAccess save_layer_access;

namespace {

constexpr uint8_t kCodeLoad = 44;
constexpr uint8_t kCodeSave = 73;
constexpr uint8_t kCodeDiscard = 74;
// The declaration command of each variable type, named by 102120.
constexpr uint8_t kCodeDeclareInt = 40;
constexpr uint8_t kCodeDeclareReal = 24;
constexpr uint8_t kCodeDeclareText = 79;

enum : int { kArgFile = 0, kArgSlot = 1, kArgVariable = 2, kArgLayer = 3 };

constexpr int32_t kMsgOutOfRange = 101000;
constexpr int32_t kMsgNoLayer = 101250;
constexpr int32_t kMsgNoFile = 102100;
constexpr int32_t kMsgEmptySlot = 102110;
constexpr int32_t kMsgOtherType = 102120;
constexpr int32_t kMsgCannotWrite = 102140;
constexpr int32_t kMsgSeparator = 102150;
constexpr int32_t kMsgNameTooLong = 102160;
constexpr int32_t kMsgSlotPending = 102170;
constexpr int32_t kMsgNoVariable = 108010;
constexpr int32_t kMsgNotSaveData = 108030;
constexpr int32_t kMsgOtherVersion = 108040;
constexpr int32_t kMsgLayerIntoVariable = 108050;
constexpr int32_t kMsgTooMuchData = 108070;
constexpr int32_t kMsgDimensionCount = 108080;
constexpr int32_t kMsgDimensionSize = 108090;
constexpr int32_t kMsgNotALayerItem = 108100;
constexpr int32_t kMsgNoLayerBlock = 108110;
constexpr int32_t kMsgNoMemory = 100010;
constexpr int32_t kMsgDamaged = 900000;

constexpr char kMagic[4] = {'Q', 'N', 'S', 'D'};
constexpr size_t kNameLimit = 32;
constexpr size_t kItemHeaderSize = 12;  // the record without its slot number
// Error numbers 1 to 34 mean the same on this host as in the command list's
// texts; any other is shown as the list's text 35, the generic one.
constexpr int kLastCommonErrorNumber = 34;
constexpr int kGenericErrorNumber = 35;
// No zlib stream inflates to more than this many bytes per stream byte.
constexpr uint64_t kMaxInflateRatio = 1032;

constexpr char kCompressError[] = "Compress Error.";
constexpr char kLoadError[] = "Load Error.";
// "[Load]メモリ不足エラーです。"
constexpr char kLoadNoMemory[] =
    "[Load]\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x83G\x83\x89\x81[\x82\xc5\x82\xb7\x81"
    "B";

void put32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  out.insert(out.end(), b, b + 4);
}
void put_bytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// The referenced element's text, or "" (an invalid element).
std::string_view element_text(int32_t n, int32_t i) {
  const char* s = var_get_string(n, i);
  return s ? std::string_view(s) : std::string_view();
}

// Elements a variable item stores: all of a whole variable, else one.
int64_t stored_elements(const ScriptVariable& v, const SaveItem& item) { return item.whole ? v.element_count : 1; }

// The raw payload of a variable item.
void variable_payload(const ScriptVariable& v, const SaveItem& item, std::vector<uint8_t>* out) {
  put32(*out, v.type);
  const int dims = item.whole ? v.dimension_count : 0;
  put32(*out, static_cast<uint32_t>(dims));
  for (int k = 0; k < dims; ++k) put32(*out, static_cast<uint32_t>(v.dimension_sizes[k]));
  const int64_t count = stored_elements(v, item);
  const int64_t first = item.whole ? 0 : item.element;
  const int32_t n = item.variable;
  switch (v.type) {
    case kVarInt:
    case kVarReal: {
      put32(*out, static_cast<uint32_t>(count * 8));
      // Script variables hold their elements as they are stored; a system
      // variable's elements come from their sources.
      const bool stored = n >= kVarFirstScriptVariable && first >= 0 && first + count <= v.element_count;
      if (stored && v.type == kVarInt) {
        put_bytes(*out, v.int_elements.data() + first, static_cast<size_t>(count) * 8);
      } else if (stored) {
        put_bytes(*out, v.real_elements.data() + first, static_cast<size_t>(count) * 8);
      } else {
        for (int64_t k = 0; k < count; ++k) {
          const int32_t i = static_cast<int32_t>(first + k);
          uint64_t bits;
          if (v.type == kVarInt) {
            const int64_t value = var_get_int(n, i);
            std::memcpy(&bits, &value, 8);
          } else {
            const double value = var_get_real(n, i);
            std::memcpy(&bits, &value, 8);
          }
          for (int b = 0; b < 8; ++b) out->push_back(static_cast<uint8_t>(bits >> (8 * b)));
        }
      }
      return;
    }
    case kVarString: {
      const size_t count_at = out->size();
      put32(*out, 0);
      for (int64_t k = 0; k < count; ++k) {
        const std::string_view t = element_text(n, static_cast<int32_t>(first + k));
        put32(*out, static_cast<uint32_t>(t.size()));
        put_bytes(*out, t.data(), t.size());
      }
      const uint32_t bytes = static_cast<uint32_t>(out->size() - count_at - 4);
      for (int b = 0; b < 4; ++b) (*out)[count_at + b] = static_cast<uint8_t>(bytes >> (8 * b));
      return;
    }
    default: return;  // another type keeps the first two words only
  }
}

const char* declaration_name(uint8_t type) {
  switch (type) {
    case kVarInt: return vm_command_name(kCodeDeclareInt);
    case kVarReal: return vm_command_name(kCodeDeclareReal);
    case kVarString: return vm_command_name(kCodeDeclareText);
    default: return "";
  }
}

// 102140's error number and text for a host error number.
int shown_error_number(int error) {
  return error >= 0 && error <= kLastCommonErrorNumber ? error : kGenericErrorNumber;
}

int64_t memory_read_at(const void* context, void* buffer, size_t count, int64_t position) {
  const auto* bytes = static_cast<const std::span<const uint8_t>*>(context);
  if (position < 0 || static_cast<uint64_t>(position) >= bytes->size()) return 0;
  const size_t n = std::min(count, bytes->size() - static_cast<size_t>(position));
  std::memcpy(buffer, bytes->data() + position, n);
  return static_cast<int64_t>(n);
}

int64_t file_read_at(const void* context, void* buffer, size_t count, int64_t position) {
  return plat_file_read_at(*static_cast<const int*>(context), buffer, count, position);
}

// Reads exactly `count` bytes at `position`.
bool read_exact(const SaveSource& f, void* buffer, size_t count, int64_t position) {
  return position >= 0 && static_cast<uint64_t>(position) + count <= static_cast<uint64_t>(f.length) &&
         f.read_at(f.context, buffer, count, position) == static_cast<int64_t>(count);
}

// A load's working buffer, kept from one load to the next so that loading
// many slots does not fault in fresh pages for every record. A buffer grown
// beyond kKeptBufferLimit for one large record gives way to a smaller one at
// the next load that fits within the limit.
class LoadBuffer {
 public:
  static constexpr uint64_t kKeptBufferLimit = 16u << 20;
  // At least `size` bytes, or null when memory runs out.
  uint8_t* get(uint64_t size) {
    if (size == 0) size = 1;
    if (size > capacity_ || (capacity_ > kKeptBufferLimit && size <= kKeptBufferLimit)) {
      bytes_.reset(new (std::nothrow) uint8_t[size]);
      capacity_ = bytes_ ? size : 0;
    }
    return bytes_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t capacity_ = 0;
};
LoadBuffer load_stream_buffer;
LoadBuffer load_raw_buffer;

struct Header {
  uint32_t record_count;
  uint32_t offsets[kSaveSlots];
};

// Reads and checks the header: 0, or the message that refuses the file
// (108030 cut short or not save data, 108040 another version).
int32_t read_header(const SaveSource& f, Header* h) {
  uint8_t bytes[kSaveHeaderSize];
  if (!read_exact(f, bytes, sizeof bytes, 0) || std::memcmp(bytes, kMagic, 4) != 0) return kMsgNotSaveData;
  if (read_le32(bytes + 4) != kSaveVersion) return kMsgOtherVersion;
  h->record_count = read_le32(bytes + 8);
  for (int k = 0; k < kSaveSlots; ++k) h->offsets[k] = read_le32(bytes + 16 + 4 * k);
  return 0;
}

// A record fits when its 16 header bytes lie inside the file behind the
// file's header.
bool record_header_fits(const SaveSource& f, uint64_t offset) {
  return offset >= kSaveHeaderSize && offset + kSaveRecordHeaderSize <= static_cast<uint64_t>(f.length);
}

// ---- loading ----

int load_variable(uint8_t command, std::span<const uint8_t> payload, const SaveItem& target) {
  ScriptVariable* v = var_record(target.variable);
  if (v == nullptr) {
    msg_raise_at(kMsgNoVariable, 1);
    return -1;
  }
  ByteReader r(payload);
  uint32_t type = 0, dims = 0, bytes = 0;
  if (!r.u32(&type) || type < kVarInt || type > kVarString) {
    msg_raise_at(kMsgDamaged, 1);
    return -1;
  }
  if (type != v->type) {
    msg_raise_at_fmt(kMsgOtherType, 1, {vm_command_name(command), declaration_name(v->type)});
    return -1;
  }
  if (!r.u32(&dims) || dims > static_cast<uint32_t>(kVarMaxDimensions)) {
    msg_raise_at(kMsgDamaged, 1);
    return -1;
  }
  uint32_t sizes[kVarMaxDimensions] = {};
  for (uint32_t k = 0; k < dims; ++k)
    if (!r.u32(&sizes[k])) {
      msg_raise_at(kMsgDamaged, 1);
      return -1;
    }
  if (!r.u32(&bytes)) {
    msg_raise_at(kMsgDamaged, 1);
    return -1;
  }
  if (bytes > kSaveMaxDataBytes) {
    msg_raise_at(kMsgTooMuchData, 1);
    return -1;
  }
  // A whole variable takes an item of its own shape, an element a single one.
  if (target.whole) {
    if (dims != static_cast<uint32_t>(v->dimension_count)) {
      msg_raise_at(kMsgDimensionCount, 1);
      return -1;
    }
    for (uint32_t k = 0; k < dims; ++k)
      if (sizes[k] != static_cast<uint32_t>(v->dimension_sizes[k])) {
        msg_raise_at(kMsgDimensionSize, 1);
        return -1;
      }
  } else if (dims != 0) {
    msg_raise_at(kMsgDimensionCount, 1);
    return -1;
  }
  // The byte count must be the rest of the payload and match the elements
  // it claims, so nothing is written outside the variable or read outside
  // the payload.
  const int64_t count = stored_elements(*v, target);
  const int32_t first = target.whole ? 0 : target.element;
  if (bytes != r.remaining() || first < 0 || first + count > v->element_count) {
    msg_raise_at(kMsgDamaged, 1);
    return -1;
  }
  if (type == kVarInt || type == kVarReal) {
    if (static_cast<uint64_t>(bytes) != static_cast<uint64_t>(count) * 8) {
      msg_raise_at(kMsgDamaged, 1);
      return -1;
    }
    void* to = type == kVarInt ? static_cast<void*>(v->int_elements.data() + first)
                               : static_cast<void*>(v->real_elements.data() + first);
    std::memcpy(to, r.here(), bytes);
    return 0;
  }
  // Texts: every length is checked before the first element changes.
  ByteReader walk = r;
  for (int64_t k = 0; k < count; ++k) {
    uint32_t length = 0;
    const uint8_t* text = nullptr;
    if (!walk.u32(&length) || !walk.bytes(length, &text)) {
      msg_raise_at(kMsgDamaged, 1);
      return -1;
    }
  }
  if (walk.remaining() != 0) {
    msg_raise_at(kMsgDamaged, 1);
    return -1;
  }
  for (int64_t k = 0; k < count; ++k) {
    uint32_t length = 0;
    const uint8_t* text = nullptr;
    r.u32(&length);
    r.bytes(length, &text);
    // A text longer than an element holds is cut on a character boundary.
    var_set_string_bytes(target.variable, static_cast<int32_t>(first + k), reinterpret_cast<const char*>(text), length);
  }
  return 0;
}

int load_layer(std::span<const uint8_t> payload, const SaveItem& target) {
  ByteReader r(payload);
  uint32_t block_size = 0, pixel_bytes = 0;
  const uint8_t* block = nullptr;
  if (!r.u32(&block_size) || block_size != kSaveLayerBlockSize || !r.u32(&pixel_bytes) ||
      !r.bytes(kSaveLayerBlockSize, &block)) {
    msg_raise_at(kMsgNoLayerBlock, 1);
    return -1;
  }
  int32_t width = 0, height = 0;
  save_layer_access.stored_size(block, &width, &height);
  if (width < 1 || height < 1 || static_cast<uint64_t>(width) * 4 * static_cast<uint64_t>(height) != pixel_bytes) {
    msg_raise_at(kMsgNoLayerBlock, 1);
    return -1;
  }
  if (r.remaining() != pixel_bytes) {
    msg_raise_at(kMsgDamaged, 1);
    return -1;
  }
  return save_layer_access.replace(target.layer, width, height, r.here()) == 0 ? 0 : -1;
}

// ---- writing ----

// Writes the planned file at `path`: 0 or the host's error number.
int write_planned(const std::string& path, const SaveWritePlan& plan, int old_fd) {
  uint8_t header[kSaveHeaderSize];
  std::memcpy(header, kMagic, 4);
  write_le32(header + 4, kSaveVersion);
  write_le32(header + 8, plan.record_count);
  write_le32(header + 12, kSaveSlots);
  for (int k = 0; k < kSaveSlots; ++k) write_le32(header + 16 + 4 * k, plan.offsets[k]);
  PlatReplaceFile f;
  if (int error = plat_replace_begin(&f, path)) return error;
  if (int error = plat_replace_write(&f, header, sizeof header)) return error;
  for (const SaveWritePiece& p : plan.pieces) {
    int error = p.pending_slot > 0 ? plat_replace_write(&f, save_pending[p.pending_slot - 1].buffer.get(),
                                                        save_pending[p.pending_slot - 1].used)
                                   : plat_replace_copy(&f, old_fd, p.old_offset, p.length);
    if (error) return error;
  }
  return plat_replace_commit(&f);
}

bool any_pending() {
  return std::any_of(std::begin(save_pending), std::end(save_pending), [](const SavePendingSlot& s) { return s.used; });
}

}  // namespace

// ---- pending slots ----

uint64_t save_measure(const SaveItem& item) {
  if (item.is_layer) {
    int32_t width = 0, height = 0;
    uint8_t block[kSaveLayerBlockSize];
    const uint8_t* pixels = nullptr;
    save_layer_access.describe(item.layer, block, &width, &height, &pixels);
    return 1556 + uint64_t{4} * static_cast<uint32_t>(std::max(width, 0)) * static_cast<uint32_t>(std::max(height, 0));
  }
  const ScriptVariable* v = var_record(item.variable);
  if (v == nullptr) return 20;
  const int64_t count = stored_elements(*v, item);
  const int32_t first = item.whole ? 0 : item.element;
  const uint64_t dims = item.whole ? static_cast<uint64_t>(v->dimension_count) : 0;
  switch (v->type) {
    case kVarInt:
    case kVarReal: return 24 + 4 * dims + 8 * static_cast<uint64_t>(count);
    case kVarString: {
      uint64_t texts = 0;
      for (int64_t k = 0; k < count; ++k)
        texts += 4 + element_text(item.variable, static_cast<int32_t>(first + k)).size();
      return 24 + 4 * dims + texts;
    }
    default: return 20;
  }
}

int save_serialize(int slot, const SaveItem& item, uint64_t measured) {
  SavePendingSlot& pending = save_pending[slot - 1];
  pending.buffer.reset();
  pending.capacity = pending.used = 0;
  std::vector<uint8_t> raw;
  try {
    const uint64_t raw_size = measured - kItemHeaderSize;
    // The record keeps its raw size in 32 bits.
    if (measured < kItemHeaderSize || raw_size > UINT32_MAX) {
      msg_box_fmt(nullptr, kCompressError, {});
      return -1;
    }
    raw.reserve(static_cast<size_t>(raw_size));
    if (item.is_layer) {
      uint8_t block[kSaveLayerBlockSize];
      int32_t width = 0, height = 0;
      const uint8_t* pixels = nullptr;
      save_layer_access.describe(item.layer, block, &width, &height, &pixels);
      const uint64_t pixel_bytes =
          uint64_t{4} * static_cast<uint32_t>(std::max(width, 0)) * static_cast<uint32_t>(std::max(height, 0));
      put32(raw, kSaveLayerBlockSize);
      put32(raw, static_cast<uint32_t>(pixel_bytes));
      put_bytes(raw, block, sizeof block);
      // A layer that has no pixels yet stores its size's worth of zeros, so
      // the item reads back as a layer of that size.
      if (pixels)
        put_bytes(raw, pixels, static_cast<size_t>(pixel_bytes));
      else
        raw.resize(raw.size() + static_cast<size_t>(pixel_bytes), 0);
    } else {
      variable_payload(*var_record(item.variable), item, &raw);
    }
  } catch (const std::bad_alloc&) {
    msg_raise_at(kMsgNoMemory, 1);
    return -1;
  }
  // The record: slot number, kind, 1, 0, 0, compressed size, raw size, stream.
  const uLong bound = compressBound(static_cast<uLong>(raw.size()));
  const size_t capacity = kSaveRecordHeaderSize + bound;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
  uLongf compressed = bound;
  if (buffer == nullptr ||
      compress2(buffer.get() + kSaveRecordHeaderSize, &compressed, raw.data(), static_cast<uLong>(raw.size()), 1) !=
          Z_OK ||
      compressed > UINT32_MAX) {
    // Nothing half-made is kept: the slot stays empty.
    msg_box_fmt(nullptr, kCompressError, {});
    return -1;
  }
  uint8_t* h = buffer.get();
  write_le32(h, static_cast<uint32_t>(slot));
  h[4] = item.is_layer ? kSaveKindLayer : kSaveKindVariable;
  h[5] = 1;
  h[6] = h[7] = 0;
  write_le32(h + 8, static_cast<uint32_t>(compressed));
  write_le32(h + 12, static_cast<uint32_t>(raw.size()));
  pending.buffer = std::move(buffer);
  pending.capacity = capacity;
  pending.used = kSaveRecordHeaderSize + compressed;
  return 0;
}

void save_free_buffer_slots(int index) {
  auto empty = [](SavePendingSlot& s) {
    s.buffer.reset();
    s.capacity = s.used = 0;
  };
  if (index == -1) {
    for (SavePendingSlot& s : save_pending) empty(s);
  } else if (index >= 0 && index < kSaveSlots && save_pending[index].used) {
    empty(save_pending[index]);
  }
}

// The save folder is made whole, every missing level with it: in the
// player's folders it lies several levels deep.
int save_make_folder(const std::string& host_folder) { return plat_make_folders(host_folder); }

std::string save_folder() {
  // Until the settings give one, the save folder of the game folder.
  if (save_path.empty()) return plat_fs_base_folder() + "save/";
  return save_path.back() == '/' ? save_path : save_path + '/';
}

int save_file_name(uint8_t command, const char* name, std::string* out) {
  std::string n = name ? name : "";
  util_ascii_lower_sjis(n);
  for (char& c : n)
    if (c == '/') c = '\\';
  if (n.size() > kNameLimit) {
    msg_raise_at_fmt(kMsgNameTooLong, 1, {vm_command_name(command), n});
    return -1;
  }
  // A trail byte 0x5C belongs to its character and is no separator.
  const char* end = n.data() + n.size();
  for (const char* p = n.data(); p < end;) {
    const size_t k = sjis_char_length(p, end);
    if (k == 1 && *p == '\\') {
      msg_raise_at_fmt(kMsgSeparator, 1, {vm_command_name(command), n});
      return -1;
    }
    p += k;
  }
  if (!util_ends_with_nocase(n.c_str(), ".sd")) n += ".sd";
  *out = std::move(n);
  return 0;
}

// ---- files ----

SaveSource save_source_memory(const std::span<const uint8_t>* bytes) {
  SaveSource s;
  s.length = static_cast<int64_t>(bytes->size());
  s.context = bytes;
  s.read_at = memory_read_at;
  return s;
}

SaveSource save_source_file(const int* fd, int64_t length) {
  SaveSource s;
  s.length = length < 0 ? 0 : length;
  s.context = fd;
  s.read_at = file_read_at;
  return s;
}

int save_load_slot(uint8_t command, const SaveSource& file, int slot, const SaveItem& target) {
  Header h;
  if (int32_t refused = read_header(file, &h)) {
    msg_raise_at(refused, 1);
    return -1;
  }
  const uint32_t offset = h.offsets[slot - 1];
  if (offset == 0) {
    // Fatal, as every message of this command, although the command goes on.
    msg_raise_at_fmt(kMsgEmptySlot, 1, {vm_command_name(command), args_argument_name(command, kArgSlot)});
    return 0;
  }
  // The record, its stream and its raw size are checked against the file
  // before anything is allocated.
  uint8_t record[kSaveRecordHeaderSize];
  if (!record_header_fits(file, offset) || !read_exact(file, record, sizeof record, offset)) {
    msg_box_fmt(nullptr, kLoadError, {});
    return -1;
  }
  const uint8_t kind = record[4];
  const uint64_t stream_size = read_le32(record + 8);
  const uint64_t raw_size = read_le32(record + 12);
  if (stream_size > static_cast<uint64_t>(file.length) - offset - kSaveRecordHeaderSize ||
      raw_size > stream_size * kMaxInflateRatio) {
    msg_box_fmt(nullptr, kLoadError, {});
    return -1;
  }
  uint8_t* stream = load_stream_buffer.get(stream_size);
  uint8_t* raw = load_raw_buffer.get(raw_size);
  if (!stream || !raw) {
    msg_box_fmt(nullptr, kLoadNoMemory, {});
    return -1;
  }
  if (!read_exact(file, stream, stream_size, offset + kSaveRecordHeaderSize) ||
      util_inflate(raw, raw_size, stream, stream_size) != inflate_ok) {
    msg_box_fmt(nullptr, kLoadError, {});
    return -1;
  }
  const std::span<const uint8_t> payload(raw, raw_size);
  if (target.is_layer) {
    if (kind != kSaveKindLayer) {
      msg_raise_at(kMsgNotALayerItem, 1);
      return -1;
    }
    return load_layer(payload, target);
  }
  if (kind == kSaveKindLayer) {
    msg_raise_at(kMsgLayerIntoVariable, 1);
    return -1;
  }
  return load_variable(command, payload, target);
}

int save_plan_write(const SaveSource* existing, SaveWritePlan* plan) {
  plan->pieces.clear();
  std::fill(std::begin(plan->offsets), std::end(plan->offsets), 0u);
  uint64_t position = kSaveHeaderSize;
  uint32_t appended = 0;
  // Pending slots not yet placed go behind the rest in slot order. A record
  // that would start beyond what the 32-bit offsets reach makes the file
  // too large.
  auto append_pending = [&](const bool* placed) {
    for (int s = 1; s <= kSaveSlots; ++s) {
      if (!save_pending[s - 1].used || placed[s - 1]) continue;
      if (position > UINT32_MAX) return EFBIG;
      plan->pieces.push_back({s, 0, static_cast<int64_t>(save_pending[s - 1].used)});
      plan->offsets[s - 1] = static_cast<uint32_t>(position);
      position += save_pending[s - 1].used;
      ++appended;
    }
    return 0;
  };
  bool placed[kSaveSlots] = {};
  if (existing == nullptr) {
    const int error = append_pending(placed);
    plan->record_count = appended;
    return error;
  }
  const SaveSource& f = *existing;
  Header h;
  if (int32_t refused = read_header(f, &h)) {
    msg_raise_at(refused, 1);
    return -1;
  }
  // Every offset must point at a record inside the file.
  bool rewrite = false;
  for (int k = 0; k < kSaveSlots; ++k) {
    if (h.offsets[k] != 0 && !record_header_fits(f, h.offsets[k])) {
      msg_raise_at(kMsgNotSaveData, 1);
      return -1;
    }
    rewrite = rewrite || (h.offsets[k] != 0 && save_pending[k].used);
  }
  if (!rewrite) {
    // Append: the old records stay where they are, the pending ones follow.
    std::copy(std::begin(h.offsets), std::end(h.offsets), plan->offsets);
    if (f.length > static_cast<int64_t>(kSaveHeaderSize))
      plan->pieces.push_back(
          {0, static_cast<int64_t>(kSaveHeaderSize), f.length - static_cast<int64_t>(kSaveHeaderSize)});
    position = static_cast<uint64_t>(f.length);
    const int error = append_pending(placed);
    plan->record_count = h.record_count + appended;
    return error;
  }
  // Rewrite: the old records in their order, a pending slot's record
  // replaced in place, then the other pending slots.
  bool seen[kSaveSlots] = {};
  uint64_t old_position = kSaveHeaderSize;
  for (uint32_t i = 0; i < h.record_count; ++i) {
    uint8_t record[kSaveRecordHeaderSize];
    if (!read_exact(f, record, sizeof record, static_cast<int64_t>(old_position))) {
      msg_raise_at(kMsgNotSaveData, 1);
      return -1;
    }
    const int32_t s = static_cast<int32_t>(read_le32(record));
    const uint64_t length = kSaveRecordHeaderSize + uint64_t{read_le32(record + 8)};
    if (s < 1 || s > kSaveSlots || seen[s - 1] || old_position + length > static_cast<uint64_t>(f.length)) {
      msg_raise_at(kMsgNotSaveData, 1);
      return -1;
    }
    if (position > UINT32_MAX) return EFBIG;
    seen[s - 1] = true;
    plan->offsets[s - 1] = static_cast<uint32_t>(position);
    if (save_pending[s - 1].used) {
      plan->pieces.push_back({s, 0, static_cast<int64_t>(save_pending[s - 1].used)});
      placed[s - 1] = true;
      position += save_pending[s - 1].used;
    } else {
      plan->pieces.push_back({0, static_cast<int64_t>(old_position), static_cast<int64_t>(length)});
      position += length;
    }
    old_position += length;
  }
  const int error = append_pending(placed);
  plan->record_count = h.record_count + appended;
  return error;
}

// ---- commands ----

int save_write_pending(const std::string& name) {
  const std::string folder = save_folder();
  std::string path = plat_fs_find(name, folder);
  auto refuse = [&](int error) {
    const int shown = shown_error_number(error);
    msg_raise_at_fmt(kMsgCannotWrite, 1,
                     {vm_command_name(kCodeSave), plat_utf8_to_sjis(folder) + name, shown, error_number_texts[shown]});
    return -1;
  };
  SaveWritePlan plan;
  if (path.empty()) {
    if (int error = save_make_folder(folder)) return refuse(error);
    path = plat_fs_path_for_create(name, folder);
    if (path.empty()) return refuse(EINVAL);
    int error = save_plan_write(nullptr, &plan);
    if (error == 0) error = write_planned(path, plan, -1);
    return error ? refuse(error) : 0;
  }
  if (plat_fs_kind(name, folder) == plat_fs_folder) return refuse(EISDIR);
  const int fd = plat_file_open_read(path);
  if (fd < 0) return refuse(errno ? errno : EIO);
  const SaveSource old = save_source_file(&fd, plat_file_length(fd));
  int result = save_plan_write(&old, &plan);
  // With nothing pending the file already holds what it should.
  if (result == 0 && any_pending()) result = write_planned(path, plan, fd);
  plat_file_close(fd);
  return result > 0 ? refuse(result) : result;
}

int save_load_file(uint8_t command, const std::string& name, int slot, const SaveItem& target) {
  const int fd = plat_file_open_read(plat_fs_find(name, save_folder()));
  if (fd < 0) {
    msg_raise_at_fmt(kMsgNoFile, 1, {vm_command_name(command), args_argument_name(command, kArgFile), name});
    return -1;
  }
  const int result = save_load_slot(command, save_source_file(&fd, plat_file_length(fd)), slot, target);
  plat_file_close(fd);
  return result;
}

namespace {

const char* text_argument(int id) {
  const int p = args_present(id);
  return p > 0 && command_args.text[p] ? command_args.text[p] : "";
}

// The slot argument: 1..1024, else -1 after the range message (also when
// it is missing).
int slot_argument(uint8_t command) {
  const int p = args_present(kArgSlot);
  const int64_t s = p > 0 ? command_args.value[p] : 0;
  if (s >= 1 && s <= kSaveSlots) return static_cast<int>(s);
  msg_raise_at_fmt(kMsgOutOfRange, 1,
                   {vm_command_name(command), args_argument_name(command, kArgSlot), s, 1, kSaveSlots});
  return -1;
}

// The item of the layer or variable argument: 1 found, 0 neither given, -1
// after 101250 (a layer path that names no layer).
int item_argument(uint8_t command, SaveItem* item) {
  if (args_present(kArgLayer)) {
    const char* path = text_argument(kArgLayer);
    ObjectNode* node = save_layer_access.find ? save_layer_access.find(path) : nullptr;
    if (node == nullptr) {
      msg_raise_at_fmt(kMsgNoLayer, 1, {vm_command_name(command), path});
      return -1;
    }
    item->is_layer = true;
    item->layer = node;
    return 1;
  }
  if (!args_present(kArgVariable)) return 0;
  const ArgVarRef ref = args_var_ref(kArgVariable);
  item->variable = ref.number;
  item->element = ref.element;
  item->whole = ref.whole;
  return 1;
}

}  // namespace

int cmd_save_data() {
  if (args_evaluate(kCodeSave) != 0) return -1;
  SaveItem item;
  const int has_item = item_argument(kCodeSave, &item);
  if (has_item < 0) return -1;
  std::string name;
  const bool has_name = args_present(kArgFile) != 0;
  if (has_name && save_file_name(kCodeSave, text_argument(kArgFile), &name) != 0) return -1;
  if (args_present(kArgSlot)) {
    const int s = slot_argument(kCodeSave);
    if (s < 0) return -1;
    if (save_pending[s - 1].used) {
      msg_raise_at_fmt(kMsgSlotPending, 1, {vm_command_name(kCodeSave), args_argument_name(kCodeSave, kArgSlot), s});
      return -1;
    }
    // Nothing to queue: no stale reference stands in for a missing variable.
    if (has_item == 0 || (!item.is_layer && var_record(item.variable) == nullptr)) {
      msg_raise_at(kMsgNoVariable, 1);
      return -1;
    }
    if (save_serialize(s, item, save_measure(item)) != 0) return -1;
  }
  if (!has_name) return 0;
  if (save_write_pending(name) != 0) return -1;
  save_free_buffer_slots(-1);
  return 0;
}

int cmd_load_saved() {
  if (args_evaluate(kCodeLoad) != 0) return -1;
  SaveItem target;
  const int has_target = item_argument(kCodeLoad, &target);
  if (has_target < 0) return -1;
  // A load names its file: without one it is reported as a missing file.
  if (!args_present(kArgFile)) {
    msg_raise_at_fmt(kMsgNoFile, 1, {vm_command_name(kCodeLoad), args_argument_name(kCodeLoad, kArgFile), ""});
    return -1;
  }
  std::string name;
  if (save_file_name(kCodeLoad, text_argument(kArgFile), &name) != 0) return -1;
  const int s = slot_argument(kCodeLoad);
  if (s < 0) return -1;
  if (has_target == 0 || (!target.is_layer && var_record(target.variable) == nullptr)) {
    msg_raise_at(kMsgNoVariable, 1);
    return -1;
  }
  return save_load_file(kCodeLoad, name, s, target);
}

int cmd_save_discard() {
  if (args_evaluate(kCodeDiscard) != 0) return -1;
  save_free_buffer_slots(-1);
  return 0;
}
